// HII strings and formats printed with colour escapes, and the command's standard output.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"
#include "shell/legacy_shell.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// Prints text in which %N, %E, %H, %B and %V switch the console colour. The escapes are first
// shielded from the print engine, the format is expanded into a pool buffer, and the result is
// then written run by run with the attribute changed in between. The Print functions differ in
// where their text comes from and share RenderColourEscapes, which writes through WriteToStdOut.
// Colours go to the console while text goes to standard output, so a redirected file receives no
// escapes.
constexpr UINTN RenderBufferSize = 16000;
// 16000 bytes make 8000 characters, the NUL included.
constexpr UINTN RenderBufferCount = RenderBufferSize / sizeof(CHAR16);

BOOLEAN IsColourLetter(CHAR16 Char) {
  return Char == u'N' || Char == u'E' || Char == u'H' || Char == u'B' || Char == u'V';
}

// Doubles the '%' of every colour escape so that the print engine passes it through. Text
// that does not fit is cut (the output of a call is bounded anyway).
VOID ProtectColourEscapes(const CHAR16 *Format, CHAR16 *Protected) {
  UINTN out = 0;
  for (const CHAR16 *in = Format; *in != 0; ++in) {
    // Reading in[1] is in bounds, since at worst it is the NUL. "%H%d%N" becomes "%%H%d%%N", and
    // formatting turns each "%%" back into one '%'.
    BOOLEAN escape = in[0] == u'%' && IsColourLetter(in[1]);
    // Keeps a place for the NUL and never splits a doubled escape: at out = 7998 a plain character
    // still fits, but an escape would need 7998 + 2 and ends the copy.
    if (out + (escape ? 2 : 1) >= RenderBufferCount) break;
    if (escape) Protected[out++] = u'%';
    Protected[out++] = *in;
  }
  Protected[out] = 0;
}

// Writes Length characters of Text (a run inside the caller's buffer).
EFI_STATUS WriteRun(CHAR16 *Text, UINTN Length) {
  if (Length == 0) return EFI_SUCCESS;
  // WriteToStdOut needs a terminated string, so a NUL is put into the buffer for the call. The
  // character is put back even when the write fails.
  CHAR16 saved = Text[Length];
  Text[Length] = 0;
  EFI_STATUS status = WriteToStdOut(Text);
  Text[Length] = saved;
  return status;
}

UINTN ColourAttribute(CHAR16 Letter, UINTN Original) {
  // Bits 4 to 6 hold the background, which every colour keeps: with original 0x1F, 'E' gives 0x10
  // | 0x0E = 0x1E. 'N' falls to the default and restores the original whole.
  UINTN background = Original & 0x70;
  switch (Letter) {
    case u'E': return EFI_YELLOW | background;
    case u'H': return EFI_WHITE | background;
    case u'B': return EFI_LIGHTBLUE | background;
    case u'V': return EFI_LIGHTGREEN | background;
    default: return Original;
  }
}

}  // namespace

EFI_STATUS WriteToStdOut(const CHAR16 *Text) {
  UINTN size = StrLen(Text) * sizeof(CHAR16);
  if (size == 0) return EFI_SUCCESS;
  // Both protocols are needed, as the function comes from one and the output handle from the
  // other. WriteFile counts bytes, while the older path below counts characters.
  if (gClient.Shell != nullptr && gClient.ShellParameters != nullptr) {
    return gClient.Shell->WriteFile(gClient.ShellParameters->StdOut, &size, Text);
  }
  if (gClient.LegacyInterface != nullptr) {
    return WriteThroughShellInterface(gClient.LegacyInterface, Text, size / sizeof(CHAR16));
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS RenderColourEscapes(INT32 Column, INT32 Row, const CHAR16 *Format, va_list Args) {
  PoolPtr<CHAR16> protectedText(static_cast<CHAR16 *>(AllocateZeroPool(RenderBufferSize)));
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool(RenderBufferSize)));
  if (!protectedText || !text) return EFI_OUT_OF_RESOURCES;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *conOut = gST->ConOut;
  // Read before any colour is set, so that %N and the end of the call return to what the caller
  // had.
  UINTN original = static_cast<UINTN>(conOut->Mode->Attribute);

  ProtectColourEscapes(Format, protectedText.Get());
  FormatTextBufferV(text.Get(), RenderBufferSize, protectedText.Get(), Args);

  EFI_STATUS status = EFI_SUCCESS;
  // The cursor moves only when both coordinates are given; one alone is ignored.
  if (Column != AtCursor && Row != AtCursor) {
    status = conOut->SetCursorPosition(conOut, static_cast<UINTN>(Column), static_cast<UINTN>(Row));
  }

  CHAR16 *walk = text.Get();
  for (;;) {
    CHAR16 *percent = StrChr(walk, u'%');
    UINTN length = percent != nullptr ? static_cast<UINTN>(percent - walk) : StrLen(walk);
    if (percent == nullptr) {
      status = WriteRun(walk, length);
      break;
    }
    // "^%" is a literal percent sign: the caret is not written, so a redirected file
    // does not keep it either.
    BOOLEAN literal = percent != text.Get() && percent[-1] == u'^';
    // "50^%" writes "50" here and "%" below. The caret is always inside this run, because walk
    // starts after a '%' or a colour letter, so length - 1 cannot wrap.
    status = WriteRun(walk, literal ? length - 1 : length);
    if (EFI_ERROR(status)) break;
    // A '%' at the very end also lands here: percent[1] is then the NUL, and walk stops on it.
    if (literal || !IsColourLetter(percent[1])) {
      status = WriteToStdOut(u"%");
      if (EFI_ERROR(status)) break;
      walk = percent + 1;
      continue;
    }
    conOut->SetAttribute(conOut, ColourAttribute(percent[1], original));
    walk = percent + 2;
  }
  // Reached on a write error too, so the console does not keep a colour from a half-printed text.
  conOut->SetAttribute(conOut, original);
  return status;
}

EFI_STATUS PrintFormatAt(INT32 Column, INT32 Row, const CHAR16 *Format, ...) {
  if (Format == nullptr) return EFI_INVALID_PARAMETER;
  va_list args;
  va_start(args, Format);
  EFI_STATUS status = RenderColourEscapes(Column, Row, Format, args);
  va_end(args);
  return status;
}

EFI_STATUS PrintHiiAt(INT32 Column, INT32 Row, const CHAR8 *Language, UINT16 Token, EFI_HII_HANDLE HiiHandle, ...) {
  PoolPtr<CHAR16> format(LookupHiiText(HiiHandle, Token, Language));
  if (!format) return EFI_DEVICE_ERROR;
  va_list args;
  va_start(args, HiiHandle);
  EFI_STATUS status = RenderColourEscapes(Column, Row, format.Get(), args);
  va_end(args);
  return status;
}

// Data is written as it is, past the print engine and the colour scan, so a '%' or '^' in a name
// stays literal and its length is not bound by the render buffer.
EFI_STATUS PrintHiiDataAt(INT32 Column, INT32 Row, UINT16 Token, EFI_HII_HANDLE HiiHandle, const CHAR16 *Data) {
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<CHAR16> text(LookupHiiText(HiiHandle, Token, nullptr));
  if (!text) return EFI_DEVICE_ERROR;
  CHAR16 *conversion = StrStr(text.Get(), u"%s");
  if (conversion == nullptr) return PrintFormatAt(Column, Row, text.Get());
  *conversion = 0;
  const CHAR16 *after = conversion + 2;

  // The colour the text before the name leaves in force.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *conOut = gST->ConOut;
  const UINTN original = static_cast<UINTN>(conOut->Mode->Attribute);
  UINTN colour = original;
  // Must follow the same escape rule as RenderColourEscapes, caret included. For "File %H%s%N" the
  // scan ends with white.
  for (const CHAR16 *at = text.Get(); *at != 0; ++at) {
    if (at[0] == u'%' && IsColourLetter(at[1]) && (at == text.Get() || at[-1] != u'^')) {
      colour = ColourAttribute(at[1], original);
    }
  }
  EFI_STATUS status = PrintFormatAt(Column, Row, text.Get());
  if (EFI_ERROR(status)) return status;
  // Printing the first part has already restored the original attribute, so the colour has to be
  // set again for the data.
  conOut->SetAttribute(conOut, colour);
  status = WriteToStdOut(Data);
  conOut->SetAttribute(conOut, original);
  if (EFI_ERROR(status)) return status;
  return PrintFormatAt(AtCursor, AtCursor, after);
}
