// The menu commands: go to offset, save, exit, selection, cut and paste, open, help.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"
#include "efi/protocol/file.h"
#include "efi/protocol/simple_text_output.h"
#include "hex_editor.h"
#include "hex_strings.h"
#include "shell/client_files.h"
#include "shell/hii_print.h"
#include "shell/number_text.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// Runs the editor's menu commands, each a prompt or check followed by a change to gHex or a load
// or save. Questions pass through HexAskLine, which leaves the typed text in InputAnswer, and
// HexAskKey repeats it until one of the accepted keys is given. Exit and open first call
// OfferSave, so a modified buffer is given up only on the user's word. The selection is held as
// 1-based offsets, which cut turns into a range to delete and a new clipboard. Escape at a prompt
// ends a command without an error.
constexpr CHAR16 ModifiedQuestion[] = u"Buffer modified. Save (Yes/No/Cancel) ? ";
constexpr UINTN HelpWidth = 60;
// A Ctrl letter arrives as its place in the alphabet, and W is the 23rd.
constexpr CHAR16 CtrlW = 23;

// Asked before the buffer goes: *Go is FALSE on cancel or a failed save.
EFI_STATUS OfferSave(BOOLEAN *Go) {
  *Go = TRUE;
  if (!gHex.Modified) return EFI_SUCCESS;
  CHAR16 answer = HexAskKey(ModifiedQuestion, u"ync", u'c');
  // Escape gives the same answer as c, and cancelling counts as success, so callers must look at
  // *Go and not at the status.
  if (answer == u'c') {
    *Go = FALSE;
    return EFI_SUCCESS;
  }
  // Modified stays set here; the caller goes ahead and the edits are dropped.
  if (answer == u'n') return EFI_SUCCESS;
  EFI_STATUS status = gHex.Kind == HexKindFile ? SaveHexFile(gHex.FileName) : SaveHexFixed();
  if (EFI_ERROR(status)) *Go = FALSE;
  gHexEditor.RedrawScreen = TRUE;
  return status;
}

// True at the append position, where the cursor stands on no byte that a selection could include.
BOOLEAN PastTheData() { return HexCursorOffset() >= gHex.Size; }

}  // namespace

// Each step runs only if the one before it succeeded, but the status bar is marked for refresh on
// failure too.
EFI_STATUS HexAskLine(const CHAR16 *Prompt, UINTN Limit) {
  EFI_STATUS status = SetInputPrompt(Prompt);
  if (!EFI_ERROR(status)) status = SetInputLimit(Limit);
  if (!EFI_ERROR(status)) status = ReadInputLine(gHexEditor.Rows, gHexEditor.Columns);
  StatusBarWantRefresh();
  return status;
}

CHAR16 HexAskKey(const CHAR16 *Prompt, const CHAR16 *Keys, CHAR16 EscapeAnswer) {
  for (;;) {
    EFI_STATUS status = HexAskLine(Prompt, 1);
    // Running out of memory is answered like Escape, so a caller that passes c cancels instead of
    // looping.
    if (status == EFI_NOT_READY || status == EFI_OUT_OF_RESOURCES) return EscapeAnswer;
    CHAR16 answer = CharToLower(InputAnswer()[0]);
    // An empty answer is 0, which is also the terminator of Keys, so it is ruled out before the
    // search.
    if (answer != 0 && StrChr(Keys, answer) != nullptr) return answer;
  }
}

EFI_STATUS HexGoToOffsetCommand() {
  for (;;) {
    EFI_STATUS status = HexAskLine(u"Go To Offset: ", 8);
    if (status == EFI_OUT_OF_RESOURCES) return status;
    if (EFI_ERROR(status)) return EFI_SUCCESS;
    if (InputAnswer()[0] != 0) break;
  }
  UINT64 offset = 0;
  // The text is read as hexadecimal. An offset equal to Size is refused, so this command can't
  // reach the append position.
  if (EFI_ERROR(TextToUint64(InputAnswer(), &offset, TRUE, FALSE)) || offset >= gHex.Size) {
    SetStatusText(u"Invalid Offset");
    return EFI_SUCCESS;
  }
  HexMoveCursor(offset / HexLineBytes + 1, (offset & 15) + 1, FALSE);
  return EFI_SUCCESS;
}

EFI_STATUS HexSaveCommand() {
  if (gHex.Kind == HexKindDisk || gHex.Kind == HexKindMemory) {
    // A disk or memory buffer has no other place to be saved to, so without changes there is
    // nothing to write.
    if (!gHex.Modified) return EFI_SUCCESS;
    if (HexAskKey(u"Dangerous to save disk/mem buffer. Save (Yes/No/Cancel) ? ", u"ync", u'c') != u'y')
      return EFI_SUCCESS;
    EFI_STATUS status = SaveHexFixed();
    gHexEditor.RedrawScreen = TRUE;
    if (EFI_ERROR(status)) SetStatusText(u"BufferSave: Problems Writing");
    return status;
  }
  PoolPtr<CHAR16> prompt(AppendFormatted(nullptr, u"File to Save: [%s]", gHex.FileName));
  if (!prompt) return EFI_OUT_OF_RESOURCES;
  // Cuts a long prompt to exactly 50 characters: 46 are kept and "...]" follows. The shortest
  // string that gets here has 50 characters and a terminator, so the five written cells fit.
  if (StrLen(prompt.Get()) > 49) StrCpy(prompt.Get() + 46, 5, u"...]");
  EFI_STATUS status = HexAskLine(prompt.Get(), 100);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status)) return EFI_SUCCESS;
  // An empty answer accepts the name shown in brackets. The copy is needed because the overwrite
  // question below reads a new answer through the same input bar.
  PoolPtr<CHAR16> name(StrDuplicate(InputAnswer()[0] != 0 ? InputAnswer() : gHex.FileName));
  if (!name) return EFI_OUT_OF_RESOURCES;
  if (!IsValidEditName(name.Get())) {
    SetStatusText(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  // Names are compared without regard to case. A probe result other than EFI_NOT_FOUND is treated
  // as an existing file, so doubtful cases still lead to the question.
  if (StriCmp(name.Get(), gHex.FileName) != 0 && ProbeExactName(name.Get()) != EFI_NOT_FOUND) {
    SHELL_FILE_HANDLE handle = nullptr;
    BOOLEAN readOnly = FALSE;
    if (!EFI_ERROR(ClientOpenByName(name.Get(), &handle, EFI_FILE_MODE_READ, 0)) && handle != nullptr) {
      PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
      ClientCloseFile(&handle);
      // A file that could not be opened or described counts as writable here; the save itself then
      // reports the failure.
      readOnly = info && (info->Attribute & EFI_FILE_READ_ONLY) != 0;
    }
    if (readOnly) {
      SetStatusText(u"Access Denied");
      return EFI_SUCCESS;
    }
    if (HexAskKey(u"File exists. Overwrite (Yes/No/Cancel) ? ", u"ync", u'c') != u'y') return EFI_SUCCESS;
  } else if (StriCmp(name.Get(), gHex.FileName) == 0 && gHex.ReadOnly) {
    SetStatusText(u"Access Denied");
    return EFI_SUCCESS;
  }
  // Saving under another name writes even an unchanged buffer.
  if (StriCmp(name.Get(), gHex.FileName) != 0) gHex.Modified = TRUE;
  status = SaveHexFile(name.Get());
  gHexEditor.RedrawScreen = TRUE;
  if (status == EFI_OUT_OF_RESOURCES) return status;
  // Out of memory was returned unchanged above because callers treat it apart; other failures
  // become one code.
  return EFI_ERROR(status) ? EFI_LOAD_ERROR : EFI_SUCCESS;
}

EFI_STATUS HexExitCommand() {
  BOOLEAN go = TRUE;
  EFI_STATUS status = OfferSave(&go);
  // After a cancel or a failed save the flag stays clear and editing goes on.
  if (go) gHexEditor.Exit = TRUE;
  return status;
}

EFI_STATUS HexSelectStartCommand() {
  const UINT64 start = HexCursorOffset() + 1;
  // The end may be set before the start. SelectEnd 0 means unset and sets no bound; otherwise the
  // start may equal the end but not pass it.
  if (PastTheData() || (gHex.SelectEnd != 0 && gHex.SelectEnd < start)) {
    SetStatusText(u"Invalid Block Start");
    return EFI_LOAD_ERROR;
  }
  gHex.SelectStart = start;
  return EFI_SUCCESS;
}

EFI_STATUS HexSelectEndCommand() {
  const UINT64 end = HexCursorOffset() + 1;
  if (PastTheData()) {
    SetStatusText(u"Invalid Block End");
    return EFI_LOAD_ERROR;
  }
  // An unset start is 0, so an end set first passes this test.
  if (end < gHex.SelectStart) {
    SetStatusText(u"Invalid Block End");
    return EFI_SUCCESS;
  }
  gHex.SelectEnd = end;
  return EFI_SUCCESS;
}

EFI_STATUS HexCutCommand() {
  if (gHex.SelectStart == 0 || gHex.SelectEnd == 0) {
    SetStatusText(u"No Block is Selected");
    return EFI_SUCCESS;
  }
  // Both ends are included: start 5 and end 8 give 4 bytes, from offset 4. The select commands
  // keep the start at or before the end, so this doesn't wrap.
  const UINT64 count = gHex.SelectEnd - gHex.SelectStart + 1;
  // Bytes may have been deleted since the block was marked, leaving its end beyond the data.
  if (gHex.SelectEnd > gHex.Size) return EFI_LOAD_ERROR;
  // Allocated before the deletion, so running out of memory leaves both the buffer and the old
  // clipboard as they were.
  UINT8 *cut = static_cast<UINT8 *>(AllocatePool(static_cast<UINTN>(count)));
  if (cut == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = HexDeleteBytes(gHex.SelectStart - 1, count, cut);
  if (EFI_ERROR(status)) {
    FreePool(cut);
    return status;
  }
  // The old clipboard is given up only now that the cut has succeeded; gHex owns the new block
  // from here on.
  FreePool(gHex.Clipboard);
  gHex.Clipboard = cut;
  gHex.ClipboardSize = static_cast<UINTN>(count);
  gHex.Modified = TRUE;
  // The marked bytes are gone, and the old offsets would now select whatever moved into their
  // place.
  gHex.SelectStart = gHex.SelectEnd = 0;
  return EFI_SUCCESS;
}

EFI_STATUS HexPasteCommand() { return HexInsertClipboard(); }

EFI_STATUS HexOpenFileCommand() {
  BOOLEAN go = TRUE;
  EFI_STATUS status = OfferSave(&go);
  if (!go) return status;
  for (;;) {
    status = HexAskLine(u"File Name to Open: ", 100);
    if (status == EFI_OUT_OF_RESOURCES) return status;
    if (EFI_ERROR(status)) return EFI_SUCCESS;
    if (InputAnswer()[0] != 0) break;
  }
  PoolPtr<CHAR16> name(StrDuplicate(InputAnswer()));
  if (!name) return EFI_OUT_OF_RESOURCES;
  if (!IsValidEditName(name.Get())) {
    SetStatusText(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  // Taken before the load, which may change Kind.
  const UINT32 previous = gHex.Kind;
  if (EFI_ERROR(LoadHexFile(name.Get(), FALSE))) {
    // The message of the failure stays; the old buffer comes back from its source.
    PoolPtr<CHAR16> message(StrDuplicate(StatusText()));
    // The reload reads the source again, so edits the user chose not to save don't return.
    HexReloadPrevious(previous);
    if (message) SetStatusText(message.Get());
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HexHelpCommand() {
  CHAR16 padded[HelpWidth + 1];
  for (UINT16 i = 0; i < HexToken::HelpLineCount; ++i) {
    PoolPtr<CHAR16> text(LookupHiiText(gHexHiiHandle, static_cast<EFI_STRING_ID>(HexToken::FirstHelpLine + i), nullptr));
    const CHAR16 *line = text ? text.Get() : u"";
    UINTN at = 0;
    for (; at < HelpWidth && line[at] != 0; ++at) padded[at] = line[at];
    // Padding to the full width overwrites what the row showed before; a string that can't be
    // found gives a blank row.
    for (; at < HelpWidth; ++at) padded[at] = u' ';
    padded[HelpWidth] = 0;
    // ClearScreenRow counts rows from 1 and PrintFormatAt from 0, so i + 2 and i + 1 are the same
    // row; the first help line sits just below the title.
    ClearScreenRow(i + 2u, gHexEditor.Columns, gHexEditor.Rows);
    PrintFormatAt(0, static_cast<INT32>(i + 1), u"%E%s%N", padded);
  }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  for (;;) {
    UINTN index = 0;
    // Blocks until a key is ready, so the loop uses no processor time while the help is open. Keys
    // other than Ctrl-W are read and dropped.
    gBS->WaitForEvent(1, &in->WaitForKey, &index);
    EFI_INPUT_KEY key{};
    if (!EFI_ERROR(in->ReadKeyStroke(in, &key)) && key.ScanCode == 0 && key.UnicodeChar == CtrlW) break;
  }
  gHexEditor.RedrawScreen = TRUE;
  return EFI_SUCCESS;
}
