// The menu commands: go to line, save, exit, cut and paste, open, file type, help.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editor_strings.h"
#include "editors/widgets.h"
#include "efi/protocol/file.h"
#include "efi/protocol/simple_text_output.h"
#include "main_editor.h"
#include "shell/client_files.h"
#include "shell/hii_print.h"
#include "shell/number_text.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

constexpr CHAR16 SaveQuestion[] = u"File modified. Save (Yes/No/Cancel) ? ";
constexpr UINTN HelpWidth = 60;
constexpr CHAR16 CtrlW = 23;

VOID ReadOnlyRefused() { SetStatusText(u"Read Only File Can Not Be Modified"); }

// Saves under the buffer's own name after the question; *Go is TRUE when the caller
// goes on (saved, or not wanted), FALSE on cancel.
EFI_STATUS OfferSave(BOOLEAN *Go) {
  *Go = TRUE;
  if (!gFileBuffer.Modified) return EFI_SUCCESS;
  CHAR16 answer = AskKey(SaveQuestion, u"ync", u'c');
  if (answer == u'c') {
    *Go = FALSE;
    return EFI_SUCCESS;
  }
  if (answer == u'n') return EFI_SUCCESS;
  EFI_STATUS status = SaveTextFile(gFileBuffer.FileName);
  // A failed save also stops the caller, so an exit or open does not go on to drop the unsaved
  // text.
  if (EFI_ERROR(status)) *Go = FALSE;
  return status;
}

// TRUE means the file must not be overwritten. That covers a failed open and missing file
// information as well as the read-only attribute, and *Problem then holds the message to show. On
// FALSE *Problem is left alone.
BOOLEAN IsReadOnlyFile(const CHAR16 *Name, const CHAR16 **Problem) {
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0)) || handle == nullptr) {
    *Problem = u"Open Failed";
    return TRUE;
  }
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
  ClientCloseFile(&handle);
  if (!info) {
    *Problem = u"Access Denied";
    return TRUE;
  }
  if (info->Attribute & EFI_FILE_READ_ONLY) {
    *Problem = u"Access Denied - Read Only";
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// The first step that fails skips the rest and gives the status; the status bar is marked for
// repainting either way. The answer is read through InputAnswer, which the next prompt reuses, so
// a caller that asks again must copy it first.
EFI_STATUS AskLine(const CHAR16 *Prompt, UINTN Limit) {
  EFI_STATUS status = SetInputPrompt(Prompt);
  if (!EFI_ERROR(status)) status = SetInputLimit(Limit);
  if (!EFI_ERROR(status)) status = ReadInputLine(gEditor.Rows, gEditor.Columns);
  StatusBarWantRefresh();
  return status;
}

// Keys must be lower case, since the answer is lowered before the lookup. An empty answer or a key
// not listed asks again. Escape is also the result when memory runs out, so callers pass the
// choice that changes nothing.
CHAR16 AskKey(const CHAR16 *Prompt, const CHAR16 *Keys, CHAR16 Escape) {
  for (;;) {
    EFI_STATUS status = AskLine(Prompt, 1);
    if (status == EFI_NOT_READY) return Escape;
    if (status == EFI_OUT_OF_RESOURCES) return Escape;
    CHAR16 answer = CharToLower(InputAnswer()[0]);
    if (answer != 0 && StrChr(Keys, answer) != nullptr) return answer;
  }
}

EFI_STATUS GoToLineCommand() {
  EFI_STATUS status = AskLine(u"Go To Line: ", 6);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status) || InputAnswer()[0] == 0) return EFI_SUCCESS;
  UINT64 line = TextToNumberOrMax(InputAnswer());
  // Lines count from 1, so 0 is refused like a number beyond LineCount.
  if (line < 1 || line > gFileBuffer.LineCount) {
    SetStatusText(u"No Such Line");
    return EFI_SUCCESS;
  }
  MoveCursorTo(line, 1);
  return EFI_SUCCESS;
}

// An empty answer means the buffer's own name. A name that is not found is written at once; an
// existing file under another name must pass the read-only check and get a yes first.
EFI_STATUS SaveFileCommand() {
  PoolPtr<CHAR16> prompt(AppendFormatted(nullptr, u"File to Save: [%s]", gFileBuffer.FileName));
  if (!prompt) return EFI_OUT_OF_RESOURCES;
  // Index 46 plus the four characters of "...]" makes 50 characters, and the 5 includes the
  // terminator. As only prompts of 50 or more are cut, the write stays inside the string.
  if (StrLen(prompt.Get()) > 49) StrCpy(prompt.Get() + 46, 5, u"...]");
  EFI_STATUS status = AskLine(prompt.Get(), 100);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status)) return EFI_SUCCESS;
  PoolPtr<CHAR16> name(StrDuplicate(InputAnswer()[0] != 0 ? InputAnswer() : gFileBuffer.FileName));
  if (!name) return EFI_OUT_OF_RESOURCES;
  if (!IsValidEditName(name.Get())) {
    SetStatusText(u"Invalid File Name");
    return EFI_SUCCESS;
  }
  // The buffer's own name matches in any case and needs no overwrite question; the buffer's
  // ReadOnly flag decides.
  if (StriCmp(name.Get(), gFileBuffer.FileName) == 0) {
    if (gFileBuffer.ReadOnly) {
      SetStatusText(u"Access Denied");
      return EFI_SUCCESS;
    }
    gFileBuffer.Modified = TRUE;
    return SaveTextFile(name.Get());
  }
  if (ProbeExactName(name.Get()) == EFI_NOT_FOUND) {
    gFileBuffer.Modified = TRUE;
    return SaveTextFile(name.Get());
  }
  const CHAR16 *problem = nullptr;
  if (IsReadOnlyFile(name.Get(), &problem)) {
    SetStatusText(problem);
    return EFI_SUCCESS;
  }
  if (AskKey(u"File exists. Overwrite (Yes/No/Cancel) ? ", u"ync", u'c') != u'y') return EFI_SUCCESS;
  gFileBuffer.Modified = TRUE;
  return SaveTextFile(name.Get());
}

EFI_STATUS ExitCommand() {
  BOOLEAN go = TRUE;
  EFI_STATUS status = OfferSave(&go);
  if (go) gEditor.Exit = TRUE;
  return status;
}

// Unlinks the current line and hands its record to the clipboard, which then owns it. The line
// that followed takes over its number, so File.Line stays the same.
EFI_STATUS CutLineCommand() {
  FileBuffer &fb = gFileBuffer;
  if (fb.ReadOnly) {
    ReadOnlyRefused();
    // A refused cut also empties the clipboard, so a later paste finds no line.
    FreeLine(gEditor.Clipboard);
    gEditor.Clipboard = nullptr;
    return EFI_SUCCESS;
  }
  LineList lines = Lines();
  EditLine *line = fb.CurrentLine;
  if (lines.Next(*line) == nullptr) {
    if (line->Size == 0) {
      SetStatusText(u"Nothing to Cut");
      return EFI_SUCCESS;
    }
    // The cursor needs a line to stand on afterwards, so the last line gets one added after it
    // before it is cut.
    if (AppendNewLine() == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  EditLine *following = lines.Next(*line);
  LineList::Remove(*line);
  --fb.LineCount;
  if (fb.FirstLine == line) fb.FirstLine = following;
  // Has to be set before MoveCursorTo, which looks lines up by distance from the current one; line
  // is already out of the list.
  fb.CurrentLine = following;
  MoveCursorTo(fb.File.Line, 1);
  fb.Modified = TRUE;
  gEditor.RedrawAllRows = TRUE;
  FreeLine(gEditor.Clipboard);
  gEditor.Clipboard = line;
  return EFI_SUCCESS;
}

EFI_STATUS PasteLineCommand() {
  FileBuffer &fb = gFileBuffer;
  const EditLine *clip = gEditor.Clipboard;
  if (clip == nullptr) {
    SetStatusText(u"No Line to Paste");
    return EFI_SUCCESS;
  }
  if (fb.ReadOnly) {
    ReadOnlyRefused();
    return EFI_SUCCESS;
  }
  EditLine *copy = NewLine(clip->Text, clip->Size, clip->End);
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  LineList lines = Lines();
  if (EditLine *above = lines.Previous(*fb.CurrentLine)) {
    lines.InsertAfter(*above, *copy);
  } else {
    // With no line above, the copy is the new first line and FirstLine has to follow.
    lines.InsertHead(*copy);
    fb.FirstLine = copy;
  }
  ++fb.LineCount;
  fb.CurrentLine = copy;
  MoveCursorTo(fb.File.Line, 1);
  fb.Modified = TRUE;
  gEditor.RedrawAllRows = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS OpenFileCommand() {
  BOOLEAN go = TRUE;
  EFI_STATUS status = OfferSave(&go);
  if (!go) return status;
  gEditor.RedrawScreen = TRUE;
  for (;;) {
    status = AskLine(u"File Name to Open: ", 100);
    if (status == EFI_OUT_OF_RESOURCES) return status;
    if (EFI_ERROR(status)) return EFI_SUCCESS;
    if (InputAnswer()[0] != 0) break;
  }
  // Copied before ReadTextFile runs, so the old file can still be named for reading back when the
  // new one fails.
  PoolPtr<CHAR16> own(StrDuplicate(gFileBuffer.FileName));
  PoolPtr<CHAR16> name(StrDuplicate(InputAnswer()));
  if (!own || !name) return EFI_OUT_OF_RESOURCES;
  if (!IsValidEditName(name.Get())) {
    status = ReadTextFile(own.Get(), TRUE);
    // Set after the reload, so a message from reading cannot replace it.
    SetStatusText(u"Invalid File Name");
    return status == EFI_OUT_OF_RESOURCES ? status : EFI_SUCCESS;
  }
  status = ReadTextFile(name.Get(), FALSE);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status)) {
    // Even when the old file is read back, the result is EFI_LOAD_ERROR, so the caller learns that
    // the open failed.
    if (ReadTextFile(own.Get(), TRUE) == EFI_OUT_OF_RESOURCES) return EFI_OUT_OF_RESOURCES;
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FileTypeCommand() {
  ToggleFileType();
  return EFI_SUCCESS;
}

// Draws the help over the text and holds the editor until Ctrl-W is pressed; other keys are read
// and ignored. RedrawAllRows then has the text drawn again.
EFI_STATUS HelpCommand() {
  CHAR16 padded[HelpWidth + 1];
  for (UINT16 i = 0; i < EditToken::HelpLineCount; ++i) {
    PoolPtr<CHAR16> text(LookupHiiText(gEditHiiHandle, static_cast<EFI_STRING_ID>(EditToken::FirstHelpLine + i), nullptr));
    const CHAR16 *line = text ? text.Get() : u"";
    UINTN at = 0;
    for (; at < HelpWidth && line[at] != 0; ++at) padded[at] = line[at];
    // The padding wipes the text under a short help line; a missing help text becomes a blank row.
    for (; at < HelpWidth; ++at) padded[at] = u' ';
    padded[HelpWidth] = 0;
    PrintFormatAt(0, static_cast<INT32>(i + 1), u"%E%s%N\r\n", padded);
  }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  for (;;) {
    UINTN index = 0;
    gBS->WaitForEvent(1, &in->WaitForKey, &index);
    EFI_INPUT_KEY key{};
    if (!EFI_ERROR(in->ReadKeyStroke(in, &key)) && key.ScanCode == 0 && key.UnicodeChar == CtrlW) break;
  }
  gST->ConOut->SetCursorPosition(gST->ConOut, static_cast<UINTN>(gFileBuffer.Display.Column - 1),
                                 static_cast<UINTN>(gFileBuffer.Display.Row - 1));
  gEditor.RedrawAllRows = TRUE;
  return EFI_SUCCESS;
}
