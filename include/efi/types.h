// Base UEFI types shared by every image and by the hosted platform.
// Only fixed-width types: the firmware target is LLP64, the host LP64.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define EFIAPI
#define IN
#define OUT
#define OPTIONAL
#define CONST const

// One byte wide as the ABI needs, but it does not normalise like bool: a value of 2 is true in a
// condition yet differs from TRUE.
typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
// Fixed at 64 bits rather than built on long, which is 32 bits on LLP64 and 64 on LP64.
typedef int64_t INTN;
typedef uint64_t UINTN;
typedef char CHAR8;
// Matches u"" literals. wchar_t would not do, being 4 bytes on common LP64 hosts.
typedef char16_t CHAR16;
typedef void VOID;

static_assert(sizeof(void *) == 8, "64-bit targets only");
static_assert(sizeof(CHAR16) == 2);

#ifndef TRUE
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#endif

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_LBA;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// Bytewise comparison covers the whole value because EFI_GUID has no padding: 4 + 2 + 2 + 8 = 16.
inline bool operator==(const EFI_GUID &a, const EFI_GUID &b) {
  const UINT8 *x = reinterpret_cast<const UINT8 *>(&a);
  const UINT8 *y = reinterpret_cast<const UINT8 *>(&b);
  for (int i = 0; i < 16; ++i)
    if (x[i] != y[i]) return false;
  return true;
}
inline bool operator!=(const EFI_GUID &a, const EFI_GUID &b) { return !(a == b); }

// Sized for the longest hardware address; Ethernet uses the first 6 bytes.
struct EFI_MAC_ADDRESS {
  UINT8 Addr[32];
};
struct EFI_IPv4_ADDRESS {
  UINT8 Addr[4];
};
struct EFI_IPv6_ADDRESS {
  UINT8 Addr[16];
};
// The UINT32 member raises the alignment to 4, whereas the plain address structs can sit at any
// offset.
union EFI_IP_ADDRESS {
  UINT32 Addr[4];
  EFI_IPv4_ADDRESS v4;
  EFI_IPv6_ADDRESS v6;
};
static_assert(sizeof(EFI_MAC_ADDRESS) == 32 && sizeof(EFI_IP_ADDRESS) == 16);

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  // Minutes, with local time = UTC - TimeZone, so UTC-8 is 480; EFI_UNSPECIFIED_TIMEZONE marks
  // plain local time.
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16 && offsetof(EFI_TIME, Nanosecond) == 8 &&
              offsetof(EFI_TIME, TimeZone) == 12 && offsetof(EFI_TIME, Daylight) == 14);
#define EFI_UNSPECIFIED_TIMEZONE 0x07FF
#define EFI_TIME_ADJUST_DAYLIGHT 0x01
#define EFI_TIME_IN_DAYLIGHT 0x02

struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};
static_assert(sizeof(EFI_TIME_CAPABILITIES) == 12 && offsetof(EFI_TIME_CAPABILITIES, SetsToZero) == 8);

#define TPL_APPLICATION ((EFI_TPL)4)
#define TPL_CALLBACK ((EFI_TPL)8)
#define TPL_NOTIFY ((EFI_TPL)16)
#define TPL_HIGH_LEVEL ((EFI_TPL)31)

// HeaderSize covers the whole table, not just this header. CRC32 is computed over that many bytes
// with the field itself set to 0.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

#define EFI_PAGE_SIZE 4096
#define EFI_PAGE_SHIFT 12
// Rounds up without adding first, so sizes near the maximum do not wrap: 4096 gives 1, 4097 gives
// 2, 0 gives 0. The argument is evaluated twice, so it must have no side effects.
#define EFI_SIZE_TO_PAGES(s) (((s) >> EFI_PAGE_SHIFT) + (((s) & (EFI_PAGE_SIZE - 1)) ? 1 : 0))
// Widens before shifting, so 0x100000 pages gives 4 GiB rather than overflowing 32 bits.
#define EFI_PAGES_TO_SIZE(p) ((UINTN)(p) << EFI_PAGE_SHIFT)

// Build a GUID constant from the registry form AAAAAAAA-BBBB-CCCC-DDEE-FFGGHHIIJJKK.
#define EFI_GUID_INIT(a, b, c, d0, d1, d2, d3, d4, d5, d6, d7) \
  EFI_GUID { a, b, c, { d0, d1, d2, d3, d4, d5, d6, d7 } }
