// The console dumps: text output modes, graphics output modes and EDID data.
#include "efi/protocol/edid.h"
#include "efi/protocol/graphics_output.h"
#include "efi/protocol/simple_text_output.h"
#include "protocol_dumps.h"

namespace {

// Describes a console's text modes, its graphics modes and the EDID data of a display. Each dump
// opens its protocol on the handle, builds the text in a DumpText and hands the finished pool
// string to the caller, or null when there is nothing to show. The graphics and EDID dumps have a
// terse form of one word, whereas the text output dump is silent unless verbose. The two EDID
// dumps differ only in the GUID, word and string tokens they pass to one shared routine.
const CHAR16 *PixelFormatName(EFI_GRAPHICS_PIXEL_FORMAT Format) {
  switch (Format) {
    case PixelRedGreenBlueReserved8BitPerColor:
      return u"PixelRedGreenBlueReserved8BitPerColor";
    case PixelBlueGreenRedReserved8BitPerColor:
      return u"PixelBlueGreenRedReserved8BitPerColor";
    case PixelBitMask:
      return u"PixelBitMask";
    case PixelBltOnly:
      return u"PixelBltOnly";
    default:
      return u"PixelFormatMax";
  }
}

// SizeToken heads the size line and DataToken the hex dump below it. The terse word depends only
// on the protocol being present, not on whether it holds data.
CHAR16 *DumpEdid(EFI_HANDLE Handle, BOOLEAN Verbose, const EFI_GUID &Protocol, const CHAR16 *Word, UINT16 SizeToken,
                 UINT16 DataToken) {
  auto *edid = OpenForDump<EFI_EDID_PROTOCOL>(Handle, Protocol);
  if (edid == nullptr) return nullptr;
  if (!Verbose) return CopyDumpWord(Word);
  DumpText text;
  text.String(SizeToken, edid->SizeOfEdid);
  // An EDID of size zero or without a buffer ends after the size line, so HexDump never gets a
  // null pointer here.
  if (edid->SizeOfEdid != 0 && edid->Edid != nullptr) text.String(DataToken).HexDump(4, edid->SizeOfEdid, edid->Edid);
  return text.Take();
}

}  // namespace

CHAR16 *DumpSimpleTextOut(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *console = OpenForDump<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(Handle, gEfiSimpleTextOutProtocolGuid);
  if (console == nullptr || console->Mode == nullptr) return nullptr;
  DumpText text;
  text.String(DumpToken::TextOutAddress, static_cast<UINT64>(reinterpret_cast<UINTN>(console)),
              static_cast<UINT32>(console->Mode->Attribute));
  // The counter is signed to match MaxMode, so a zero or negative maximum gives no rows.
  for (INT32 mode = 0; mode < console->Mode->MaxMode && !text.Failed(); ++mode) {
    UINTN columns = 0;
    UINTN rows = 0;
    // A mode number that the console cannot query keeps its row and shows -1 for both sizes, so
    // gaps in the numbering stay visible.
    INT32 shown_columns = -1;
    INT32 shown_rows = -1;
    if (!EFI_ERROR(console->QueryMode(console, static_cast<UINTN>(mode), &columns, &rows))) {
      shown_columns = static_cast<INT32>(columns);
      shown_rows = static_cast<INT32>(rows);
    }
    // The star marks the mode in use; the other rows get a space, which keeps the columns aligned.
    UINTN marker = mode == console->Mode->Mode ? u'*' : u' ';
    text.String(DumpToken::TextOutMode, marker, mode, shown_columns, shown_rows);
  }
  return text.Take();
}

CHAR16 *DumpGraphicsOutput(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto *graphics = OpenForDump<EFI_GRAPHICS_OUTPUT_PROTOCOL>(Handle, gEfiGraphicsOutputProtocolGuid);
  if (graphics == nullptr) return nullptr;
  if (!Verbose) return CopyDumpWord(u"GraphicsOutput");
  const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *mode = graphics->Mode;
  // Checked after the terse return, so a handle without current mode data still yields the word
  // when not verbose.
  if (mode == nullptr || mode->Info == nullptr) return nullptr;
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info = *mode->Info;
  DumpText text;
  // The arguments are variadic: their order and widths must match the format string behind the
  // token, which is why the UINTN sizes are widened to UINT64.
  text.String(DumpToken::GraphicsMode, mode->MaxMode, mode->Mode, mode->FrameBufferBase,
              static_cast<UINT64>(mode->FrameBufferSize), static_cast<UINT64>(mode->SizeOfInfo), info.Version,
              info.HorizontalResolution, info.VerticalResolution, PixelFormatName(info.PixelFormat),
              info.PixelsPerScanLine, info.PixelInformation.RedMask, info.PixelInformation.GreenMask,
              info.PixelInformation.BlueMask);
  text.String(DumpToken::GraphicsResolutionList);
  for (UINT32 number = 0; number < mode->MaxMode && !text.Failed(); ++number) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *resolution = nullptr;
    // A mode that cannot be queried is left out, and the remaining modes are still listed.
    if (EFI_ERROR(graphics->QueryMode(graphics, number, &size, &resolution)) || resolution == nullptr) continue;
    text.String(DumpToken::GraphicsResolution, number, resolution->HorizontalResolution,
                resolution->VerticalResolution);
    // QueryMode allocates this buffer for the caller. It is freed once its numbers have been
    // formatted into the text.
    FreePool(resolution);
  }
  return text.Take();
}

CHAR16 *DumpEdidDiscovered(EFI_HANDLE Handle, BOOLEAN Verbose) {
  return DumpEdid(Handle, Verbose, gEfiEdidDiscoveredProtocolGuid, u"EDIDDiscovered", DumpToken::EdidDiscoveredSize,
                  DumpToken::EdidDiscoveredData);
}

CHAR16 *DumpEdidActive(EFI_HANDLE Handle, BOOLEAN Verbose) {
  return DumpEdid(Handle, Verbose, gEfiEdidActiveProtocolGuid, u"EDIDActive", DumpToken::EdidActiveSize,
                  DumpToken::EdidActiveData);
}
