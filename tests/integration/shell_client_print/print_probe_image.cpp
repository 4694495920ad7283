// Test image: runs the client library's output side on the hosted console with a standard
// output that records, for every write, the console attribute in force and the text. It
// prints the record and the answers of questions as "name=value" lines for the test.
#include <stdarg.h>

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_text_output.h"
#include "efi_test/probe_print.h"
#include "shell/client_library.h"
#include "shell/console_files.h"
#include "shell/hii_print.h"
#include "support/print.h"

namespace {

// What the recording output received: "[attribute]text" for every write.
CHAR16 *gRecord;

EFI_STATUS EFIAPI RecordWrite(EFI_FILE_PROTOCOL *, UINTN *BufferSize, const VOID *Buffer) {
  UINTN count = *BufferSize / sizeof(CHAR16);
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool((count + 1) * sizeof(CHAR16))));
  CopyMem(text.Get(), Buffer, count * sizeof(CHAR16));
  CHAR16 *grown = AppendFormatted(gRecord, u"[%02x]%s", gST->ConOut->Mode->Attribute, text.Get());
  FreePool(gRecord);
  gRecord = grown;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellWriteFile(SHELL_FILE_HANDLE File, UINTN *BufferSize, const VOID *Buffer) {
  EFI_FILE_PROTOCOL *file = static_cast<EFI_FILE_PROTOCOL *>(File);
  return file->Write(file, BufferSize, Buffer);
}

using efi_test::Show;

// Shows what was recorded since the last call, CR and LF spelled out, and starts afresh.
VOID ShowRecord(const CHAR16 *Name) {
  Show(u"%s=", Name);
  for (const CHAR16 *c = gRecord; c != nullptr && *c != 0; ++c) {
    if (*c == u'\r') Show(u"<CR>");
    else if (*c == u'\n') Show(u"<LF>");
    else Show(u"%c", static_cast<UINTN>(*c));
  }
  Show(u"\r\n");
  FreePool(gRecord);
  gRecord = nullptr;
}

VOID Colours() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  out->SetAttribute(out, 0x17);
  PrintFormatAt(AtCursor, AtCursor, u"%Hbold%N plain");
  ShowRecord(u"colour.bold");
  Show(u"colour.after=%02x\r\n", out->Mode->Attribute);
  PrintFormatAt(AtCursor, AtCursor, u"%Ee%Bb%Vv%Nn");
  ShowRecord(u"colour.all");
  // The escapes apply to the formatted text: through an argument, "^%", a lone '%' and an
  // unknown letter reach them as they stand.
  PrintFormatAt(AtCursor, AtCursor, u"%s", u"50^%");
  ShowRecord(u"colour.caret");
  PrintFormatAt(AtCursor, AtCursor, u"%s", u"100%");
  ShowRecord(u"colour.lone");
  PrintFormatAt(AtCursor, AtCursor, u"%s", u"%Q");
  ShowRecord(u"colour.other");
  PrintFormatAt(AtCursor, AtCursor, u"[%s]", u"%Ein%N");
  ShowRecord(u"colour.argument");
  PrintFormatAt(AtCursor, AtCursor, u"100%%");
  ShowRecord(u"colour.percent");
  PrintFormatAt(AtCursor, AtCursor, u"%%H%d", 7);
  ShowRecord(u"colour.doubled");
  out->SetAttribute(out, 0x07);
  out->SetCursorPosition(out, 3, 20);
  PrintFormatAt(5, AtCursor, u"x");
  INT32 column = out->Mode->CursorColumn;
  INT32 row = out->Mode->CursorRow;
  Show(u"\r\ncursor.unplaced=%d,%d\r\n", column, row);
  out->SetCursorPosition(out, 0, 21);
  PrintFormatAt(7, 22, u"y");
  column = out->Mode->CursorColumn;
  row = out->Mode->CursorRow;
  Show(u"\r\ncursor.placed=%d,%d\r\n", column, row);
  FreePool(gRecord);
  gRecord = nullptr;
  Show(u"format.null=%r\r\n", PrintFormatAt(AtCursor, AtCursor, nullptr));
}

VOID HexDump() {
  PrintHexDump(2, 0x100, 20, "ABCDEFGHIJKLMNOPQRST");
  ShowRecord(u"hexdump");
  const UINT8 bytes[] = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0xFF};
  PrintHexDump(0, 0xFFFFFFF0, sizeof(bytes), bytes);
  ShowRecord(u"hexdump.edges");
  PrintHexDump(0, 0, 0, bytes);
  ShowRecord(u"hexdump.empty");
}

// Answers as numbers, a free text as itself; "none" when nothing was handed back.
VOID Ask(const CHAR16 *Name, AskKind Kind, const CHAR16 *Prompt) {
  VOID *answer = nullptr;
  EFI_STATUS status = AskUser(Kind, Prompt, &answer);
  if (answer == nullptr) Show(u"%s=%r none ", Name, status);
  else if (Kind == AskFreeText) Show(u"%s=%r %s ", Name, status, static_cast<CHAR16 *>(answer));
  else Show(u"%s=%r %d ", Name, status, *static_cast<UINT32 *>(answer));
  FreePool(answer);
  ShowRecord(u"echoed");
}

VOID Questions() {
  Ask(u"ask.yesno", AskYesNo, nullptr);                  // keys x, n
  Ask(u"ask.yesnocancel", AskYesNoCancel, u"Sure? ");    // key C
  Ask(u"ask.quit", AskQuitContinue, nullptr);            // key q
  Ask(u"ask.continue", AskQuitContinue, nullptr);        // key z
  Ask(u"ask.all", AskYesNoAllCancel, nullptr);           // keys Tab, a
  Ask(u"ask.enter", AskEnterKey, nullptr);               // keys a, Enter
  Ask(u"ask.any", AskAnyKey, nullptr);                   // key k
  Ask(u"ask.text", AskFreeText, u"Name: ");              // keys a, b, Enter
  Ask(u"ask.empty", AskFreeText, nullptr);               // Enter
  Ask(u"ask.unknown", static_cast<AskKind>(7), nullptr);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI PrintProbeMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  EFI_FILE_PROTOCOL recorder = NullDeviceFile;
  recorder.Write = RecordWrite;
  EFI_SHELL_PROTOCOL shell{};
  shell.WriteFile = ShellWriteFile;
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{nullptr, 0, nullptr, &recorder, nullptr};
  gClient.Shell = &shell;
  gClient.ShellParameters = &parameters;

  Colours();
  HexDump();
  Questions();
  gClient = ClientBinding{};
  return EFI_SUCCESS;
}
