// The input bar: a prompt and a typed answer on the bottom row. The only widget that
// waits for keys.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"

namespace {

// Both strings are owned here and replaced by the setters below; gAnswer has room for gLimit
// characters and a terminator.
CHAR16 *gPrompt = nullptr;
CHAR16 *gAnswer = nullptr;
UINTN gLimit = 0;

constexpr UINT16 ScanEscape = 0x17;

VOID ReadKey(EFI_INPUT_KEY *Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  for (;;) {
    UINTN index = 0;
    gBS->WaitForEvent(1, &in->WaitForKey, &index);
    // The event may fire without a key to read; the loop then waits again.
    if (!EFI_ERROR(in->ReadKeyStroke(in, Key))) return;
  }
}

// The answer's end, after the prompt: its last characters when it is longer than the room.
VOID RedrawAnswer(UINTN Row, UINTN Columns) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  out->EnableCursor(out, FALSE);
  UINTN start = StrLen(gPrompt);
  // One column is held back so the bottom-right cell is never written. With 80 columns and an
  // 11-character prompt the room is 68, and an answer of 70 shows from index 2.
  UINTN room = Columns > start + 1 ? Columns - start - 1 : 0;
  UINTN length = StrLen(gAnswer);
  const CHAR16 *shown = length > room ? gAnswer + (length - room) : gAnswer;
  UINTN shownLength = length > room ? room : length;
  PoolPtr<CHAR16> line(AllocateZeroPoolOf<CHAR16>(room + 1));
  if (line) {
    // Blanks fill the rest of the room, wiping a character that backspace removed.
    for (UINTN i = 0; i < room; ++i) line[i] = i < shownLength ? shown[i] : u' ';
    PutTextAt(start, Row - 1, line.Get());
  }
  out->EnableCursor(out, TRUE);
  out->SetCursorPosition(out, start + shownLength, Row - 1);
}

}  // namespace

VOID InputBarInit() {
  gPrompt = nullptr;
  gAnswer = nullptr;
  gLimit = 0;
}

EFI_STATUS SetInputPrompt(const CHAR16 *Prompt) {
  FreePool(gPrompt);
  UINTN length = StrLen(Prompt);
  // Two extra characters: the blank that replaces the copied terminator, and the zero after it.
  gPrompt = AllocateZeroPoolOf<CHAR16>(length + 2);
  if (gPrompt == nullptr) return EFI_OUT_OF_RESOURCES;
  StrCpy(gPrompt, length + 2, Prompt);
  gPrompt[length] = u' ';
  return EFI_SUCCESS;
}

EFI_STATUS SetInputLimit(UINTN Limit) {
  // Ends the life of the last answer, so a pointer from InputAnswer must not be used after this.
  FreePool(gAnswer);
  gLimit = Limit;
  gAnswer = AllocateZeroPoolOf<CHAR16>(Limit + 1);
  return gAnswer == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

const CHAR16 *InputAnswer() { return gAnswer != nullptr ? gAnswer : u""; }

EFI_STATUS ReadInputLine(UINTN Row, UINTN Columns) {
  // SetInputLimit must have succeeded first.
  if (gAnswer == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  // Colours and cursor are noted here and put back on the way out.
  UINTN attribute = static_cast<UINTN>(out->Mode->Attribute);
  UINTN column = static_cast<UINTN>(out->Mode->CursorColumn);
  UINTN row = static_cast<UINTN>(out->Mode->CursorRow);
  out->SetAttribute(out, InverseAttribute(attribute));
  ClearScreenRow(Row, Columns, Row);
  PutTextAt(0, Row - 1, gPrompt != nullptr ? gPrompt : u"");
  // A prompt containing "Yes/No" takes a single character: the first one accepted ends the input
  // without Enter and is not shown.
  const BOOLEAN oneKey = gPrompt != nullptr && StrStr(gPrompt, u"Yes/No") != nullptr;
  if (oneKey) {
    out->SetCursorPosition(out, column, row);
    out->SetAttribute(out, attribute);
  }
  UINTN length = 0;
  gAnswer[0] = 0;
  EFI_STATUS result = EFI_SUCCESS;
  for (;;) {
    EFI_INPUT_KEY key{};
    ReadKey(&key);
    // Comes before the scan-code test below, which would otherwise skip Escape with the other
    // special keys.
    if (key.ScanCode == ScanEscape) {
      length = 0;
      result = EFI_NOT_READY;
      break;
    }
    if (key.ScanCode != 0) continue;
    CHAR16 c = key.UnicodeChar;
    if (c == u'\n' || c == u'\r') break;
    if (c == 8) {
      if (length == 0) continue;
      gAnswer[--length] = 0;
      if (!oneKey) RedrawAnswer(Row, Columns);
      continue;
    }
    if (c < 32 || c > 127) continue;
    // A full answer ignores further characters, but Enter, backspace and Escape still work.
    if (length >= gLimit) continue;
    gAnswer[length++] = c;
    gAnswer[length] = 0;
    if (oneKey) break;
    RedrawAnswer(Row, Columns);
  }
  // After Escape length is 0, so this drops whatever was typed.
  gAnswer[length] = 0;
  out->SetCursorPosition(out, column, row);
  out->SetAttribute(out, attribute);
  return result;
}

VOID InputBarCleanup() {
  FreePool(gPrompt);
  FreePool(gAnswer);
  // Clears the freed pointers, so a later setter does not free them twice.
  InputBarInit();
}
