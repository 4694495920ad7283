// The banner lines of the front page: product, processor and its speed, firmware version
// and memory size from the SMBIOS tables, and the configuration database's test-key line.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/protocol/pcd.h"
#include "forms/form_text.h"
#include "front_page.h"
#include "smbios_walk.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

constexpr EFI_GUID kPcdTokenProtocolGuid = PCD_TOKEN_PROTOCOL_GUID;
constexpr UINTN kTestKeyToken = 1;
constexpr EFI_STRING_ID kTestKeyWarning = 18;
constexpr EFI_STRING_ID kMissingString = 20;

PcdTokenProtocol *gPcdToken = nullptr;
// Set after the first lookup even if that found nothing, so a platform without the protocol is
// searched once only.
bool gPcdLooked = false;

// Assembles values byte by byte, lowest byte first, because SMBIOS fields need not be aligned: the
// bytes 34 12 give 0x1234.
UINT16 Read16(const UINT8 *At) { return static_cast<UINT16>(At[0] | At[1] << 8); }
UINT32 Read32(const UINT8 *At) { return Read16(At) | static_cast<UINT32>(Read16(At + 2)) << 16; }
UINT64 Read64(const UINT8 *At) { return Read32(At) | static_cast<UINT64>(Read32(At + 4)) << 32; }

// Stores a banner text in every language, after the line's own adjustment.
VOID SetBannerString(EFI_HII_HANDLE FrontPage, EFI_STRING_ID Id, UINTN Line, BOOLEAN Left, const CHAR16 *Text) {
  PoolPtr<CHAR16> adjusted(AdjustBannerLine(FrontPage, Line, Left, Text ? Text : u""));
  if (adjusted) SetStringInAllLanguages(FrontPage, Id, adjusted.Get());
}

// The stored text passed through the adjustment.
VOID KeepBannerString(EFI_HII_HANDLE FrontPage, EFI_STRING_ID Id, UINTN Line, BOOLEAN Left) {
  // Even an unchanged text is written back, which gives every language of the page the text found
  // by this lookup.
  PoolPtr<CHAR16> stored(LookupHiiText(FrontPage, Id, nullptr));
  SetBannerString(FrontPage, Id, Line, Left, stored.Get());
}

// Size in MiB of a memory array mapped address range, 0 when the structure is too short.
UINT64 MappedRangeMiB(const SmbiosStructure &S) {
  if (S.Length < 0x0F) return 0;
  const UINT32 start = Read32(S.Bytes + 4);
  // This start value marks the extended form, whose 64-bit addresses count bytes; the 32-bit ones
  // count KiB. Hence the shift by 20 here and by 10 below.
  if (start == 0xFFFFFFFF) {
    if (S.Length < 0x1F) return 0;
    const UINT64 xstart = Read64(S.Bytes + 15), xend = Read64(S.Bytes + 23);
    return xend >= xstart ? (xend - xstart + 1) >> 20 : 0;
  }
  const UINT32 end = Read32(S.Bytes + 8);
  // The end address is inclusive, so one is added, in 64 bits to keep a full range from wrapping.
  // Start 0 and end 0x3FFFFF give 0x400000 KiB, or 4096 MiB.
  return end >= start ? (static_cast<UINT64>(end) - start + 1) >> 10 : 0;
}

}  // namespace

VOID FormatProcessorSpeed(UINT16 MegaHertz, CHAR16 *Buffer, UINTN BufferSize) {
  // Hundredths are cut off, not rounded, and padded to two digits: 2400 gives "2.40 GHz" and 2098
  // gives "2.09 GHz".
  FormatTextBuffer(Buffer, BufferSize, u"%d.%02d GHz", MegaHertz / 1000, (MegaHertz % 1000) / 10);
}

CHAR16 *AdjustBannerLine(EFI_HII_HANDLE FrontPage, UINTN Line, BOOLEAN LeftAligned, const CHAR16 *Text) {
  if (Line == 5 && LeftAligned) {
    if (!gPcdLooked) {
      VOID *interface = nullptr;
      if (gBS->LocateProtocol(&kPcdTokenProtocolGuid, nullptr, &interface) == EFI_SUCCESS)
        gPcdToken = static_cast<PcdTokenProtocol *>(interface);
      gPcdLooked = true;
    }
    // Without the protocol, the flag or the warning string, the function falls through to a copy
    // of the given text, so the caller can free the result the same way each time.
    if (gPcdToken && gPcdToken->GetBoolByNumber(kTestKeyToken)) {
      CHAR16 *warning = LookupHiiText(FrontPage, kTestKeyWarning, nullptr);
      if (warning) return warning;
    }
  }
  return StrDuplicate(Text);
}

VOID UpdateFrontPageBanner(EFI_HII_HANDLE FrontPage) {
  KeepBannerString(FrontPage, 14, 4, TRUE);
  KeepBannerString(FrontPage, 15, 4, FALSE);
  KeepBannerString(FrontPage, 16, 5, TRUE);
  KeepBannerString(FrontPage, 17, 5, FALSE);

  const UINT8 *table = nullptr;
  UINTN size = 0;
  // Without SMBIOS data the stored texts stay. The memory string, 6, is not touched on this path.
  if (!OpenSmbiosTable(&table, &size)) {
    KeepBannerString(FrontPage, 3, 1, TRUE);
    KeepBannerString(FrontPage, 4, 2, TRUE);
    KeepBannerString(FrontPage, 5, 2, FALSE);
    KeepBannerString(FrontPage, 7, 3, TRUE);
    return;
  }
  PoolPtr<CHAR16> missing(LookupHiiText(FrontPage, kMissingString, nullptr));
  const CHAR16 *missingText = missing ? missing.Get() : u"Missing String";
  bool processorShown = false;
  UINT64 memoryMiB = 0;
  SmbiosStructure s{};
  for (UINTN offset = 0; NextSmbiosStructure(table, size, &offset, &s);) {
    switch (s.Bytes[0]) {
      case 0:
        SetBannerString(FrontPage, 7, 3, TRUE, u"17.10");
        break;
      case 1:
        if (s.Length > 5) {
          PoolPtr<CHAR16> product(GetSmbiosString(s, s.Bytes[5], missingText));
          SetBannerString(FrontPage, 3, 1, TRUE, product.Get());
        }
        break;
      // Length 0x19 covers byte 24, the last one read, whose bit 0x40 says the socket is
      // populated. Empty sockets are passed over without setting processorShown.
      case 4:
        // Only the first populated socket is shown.
        if (processorShown || s.Length < 0x19 || !(s.Bytes[24] & 0x40)) break;
        processorShown = true;
        {
          PoolPtr<CHAR16> version(GetSmbiosString(s, s.Bytes[16], missingText));
          SetBannerString(FrontPage, 4, 2, TRUE, version.Get());
          CHAR16 speed[32];
          FormatProcessorSpeed(Read16(s.Bytes + 22), speed, sizeof speed);
          SetBannerString(FrontPage, 5, 2, FALSE, speed);
        }
        break;
      case 19:
        // A machine can describe its memory in several ranges, so the total is only known, and
        // shown, after the walk.
        memoryMiB += MappedRangeMiB(s);
        break;
      default:
        break;
    }
  }
  CHAR16 memory[40];
  FormatTextBuffer(memory, sizeof memory, u"%ld MB RAM", memoryMiB);
  SetBannerString(FrontPage, 6, 3, FALSE, memory);
}
