// A file standing in for the console output (or standard error) during a redirection.
#include "base/container_of.h"
#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/console_files.h"

// Gives a file the shape of a text console, so that code printing through the text output protocol
// writes to the file instead. CreateFileBackedTextOut installs the protocol on a handle of its
// own, and strings sent to it go straight to the file's Write. Size queries go to the output it
// stands in for, and the remaining calls have fixed answers. FreeFileBackedTextOut takes the
// protocol off the handle before releasing the record, and leaves the file open for whoever opened
// it.
struct FileBackedTextOut {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut;
  SIMPLE_TEXT_OUTPUT_MODE Mode;  // a copy of the mode of the output it stands in for
  EFI_FILE_PROTOCOL *File;
  EFI_HANDLE Handle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StandsFor;
};

namespace {

FileBackedTextOut *RecordOf(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  return ContainerOf(This, &FileBackedTextOut::TextOut);
}

EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI OutOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  EFI_FILE_PROTOCOL *file = RecordOf(This)->File;
  // The closing NUL is left out: "ab" is written as 4 bytes, so successive strings join up in the
  // file.
  UINTN size = StrLen(String) * sizeof(CHAR16);
  return file->Write(file, &size, String);
}

EFI_STATUS EFIAPI OutTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI OutQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns, UINTN *Rows) {
  // Only the pointer is stored, so the replaced output has to stay valid for as long as this
  // record is in use.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *standsFor = RecordOf(This)->StandsFor;
  if (standsFor == nullptr) return EFI_UNSUPPORTED;
  return standsFor->QueryMode(standsFor, ModeNumber, Columns, Rows);
}

EFI_STATUS EFIAPI OutSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN) { return EFI_UNSUPPORTED; }
// This and the calls below report success without touching the file or Mode, so a program that
// colours or positions its output carries on, and no trace of it lands in the file.
EFI_STATUS EFIAPI OutSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OutClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OutSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN, UINTN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OutEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

}  // namespace

FileBackedTextOut *CreateFileBackedTextOut(EFI_FILE_PROTOCOL *File, EFI_HANDLE *Handle,
                                           EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StandsFor) {
  if (File == nullptr || Handle == nullptr) return nullptr;
  FileBackedTextOut *record = AllocateZeroPoolOf<FileBackedTextOut>();
  if (record == nullptr) return nullptr;
  // The protocol's Mode pointer aims into this same record, so the record must not be copied or
  // moved once it is set up.
  record->TextOut = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{OutReset,        OutOutputString, OutTestString,
                                                    OutQueryMode,    OutSetMode,      OutSetAttribute,
                                                    OutClearScreen,  OutSetCursorPosition, OutEnableCursor,
                                                    &record->Mode};
  // A snapshot: later changes to the other output's mode do not show here. Without a source, Mode
  // stays all zero from the allocation.
  if (StandsFor != nullptr && StandsFor->Mode != nullptr) record->Mode = *StandsFor->Mode;
  record->File = File;
  record->StandsFor = StandsFor;
  // A null handle makes the firmware create a new one instead of adding the protocol to an
  // existing handle.
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->InstallProtocolInterface(&handle, &gEfiSimpleTextOutProtocolGuid, EFI_NATIVE_INTERFACE,
                                              &record->TextOut))) {
    FreePool(record);
    return nullptr;
  }
  record->Handle = handle;
  *Handle = handle;
  return record;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *TextOutOf(FileBackedTextOut *Record) {
  return Record != nullptr ? &Record->TextOut : nullptr;
}

FileBackedTextOut *AsFileBackedTextOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *TextOut) {
  // OutOutputString has internal linkage and is placed only in these records, so its address tells
  // them from other consoles. The test has to come before the step back to the record, which would
  // be meaningless for a foreign protocol.
  if (TextOut == nullptr || TextOut->OutputString != OutOutputString) return nullptr;
  return RecordOf(TextOut);
}

EFI_STATUS FreeFileBackedTextOut(FileBackedTextOut *Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = gBS->UninstallProtocolInterface(Record->Handle, &gEfiSimpleTextOutProtocolGuid, &Record->TextOut);
  // Still installed (someone holds it open): keeping the record is better than leaving
  // the handle database pointing at freed memory.
  if (EFI_ERROR(status)) return status;
  FreePool(Record);
  return status;
}
