// The platform's performance measurement protocols: gauges started and ended by handle,
// token and module, read back one entry at a time.
#pragma once
#include "efi/system_table.h"

// Describes two tables that log named time spans, the second adding a caller-chosen Identifier to
// each record. A span is opened by a start call and closed by the end call with the same handle,
// token and module. Readers then walk the log by passing LogEntryKey 0, 1, 2 and so on until the
// call fails.
#define PERFORMANCE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x76b6bdfa, 0x2acd, 0x4462, 0x9e, 0x3f, 0xcb, 0x58, 0xc9, 0x69, 0xd9, 0x37)
inline constexpr EFI_GUID gPerformanceProtocolGuid = PERFORMANCE_PROTOCOL_GUID;
#define PERFORMANCE_EX_PROTOCOL_GUID \
  EFI_GUID_INIT(0x1ea81bec, 0xf01a, 0x4d98, 0xa2, 0x01, 0x4a, 0x61, 0xce, 0x2f, 0xc0, 0x22)
inline constexpr EFI_GUID gPerformanceExProtocolGuid = PERFORMANCE_EX_PROTOCOL_GUID;

// Counts the terminating null, so 31 characters of a token or module name fit.
#define PERFORMANCE_STRING_SIZE 32

struct GAUGE_DATA_ENTRY {
  EFI_PHYSICAL_ADDRESS Handle;
  CHAR8 Token[PERFORMANCE_STRING_SIZE];
  CHAR8 Module[PERFORMANCE_STRING_SIZE];
  UINT64 StartTimeStamp;
  UINT64 EndTimeStamp;
};
static_assert(sizeof(GAUGE_DATA_ENTRY) == 88 && offsetof(GAUGE_DATA_ENTRY, Token) == 8 &&
              offsetof(GAUGE_DATA_ENTRY, StartTimeStamp) == 72);

// The first 88 bytes match GAUGE_DATA_ENTRY, but the UINT32 and its tail padding make this 96
// bytes, so arrays of the two types step differently.
struct GAUGE_DATA_ENTRY_EX {
  EFI_PHYSICAL_ADDRESS Handle;
  CHAR8 Token[PERFORMANCE_STRING_SIZE];
  CHAR8 Module[PERFORMANCE_STRING_SIZE];
  UINT64 StartTimeStamp;
  UINT64 EndTimeStamp;
  UINT32 Identifier;
};
static_assert(offsetof(GAUGE_DATA_ENTRY_EX, Identifier) == 88 && sizeof(GAUGE_DATA_ENTRY_EX) == 96);

struct PERFORMANCE_PROTOCOL {
  EFI_STATUS(EFIAPI *StartGauge)(const VOID *Handle, const CHAR8 *Token, const CHAR8 *Module, UINT64 TimeStamp);
  EFI_STATUS(EFIAPI *EndGauge)(const VOID *Handle, const CHAR8 *Token, const CHAR8 *Module, UINT64 TimeStamp);
  EFI_STATUS(EFIAPI *GetGauge)(UINTN LogEntryKey, GAUGE_DATA_ENTRY **GaugeDataEntry);
};
static_assert(sizeof(PERFORMANCE_PROTOCOL) == 24);

struct PERFORMANCE_EX_PROTOCOL {
  EFI_STATUS(EFIAPI *StartGaugeEx)(const VOID *Handle, const CHAR8 *Token, const CHAR8 *Module, UINT64 TimeStamp,
                                   UINT32 Identifier);
  EFI_STATUS(EFIAPI *EndGaugeEx)(const VOID *Handle, const CHAR8 *Token, const CHAR8 *Module, UINT64 TimeStamp,
                                 UINT32 Identifier);
  EFI_STATUS(EFIAPI *GetGaugeEx)(UINTN LogEntryKey, GAUGE_DATA_ENTRY_EX **GaugeDataEntryEx);
};
static_assert(sizeof(PERFORMANCE_EX_PROTOCOL) == 24);
