// A file standing in for the console input during an input redirection (and for
// "-noconsolein"): each key is the next character of the file.
#include "base/container_of.h"
#include "base/globals.h"
#include "base/pool.h"
#include "shell/console_files.h"
#include "support/file.h"

struct FileBackedTextIn {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL TextIn;
  EFI_FILE_PROTOCOL *File;
  EFI_HANDLE Handle;
  UINT64 Remaining;  // bytes of the file not read yet
  UINT64 BytesPerKey;  // 1 through the 8-bit wrapper, 2 for UCS-2
};

namespace {

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI InReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  if (This == nullptr || Key == nullptr) return EFI_INVALID_PARAMETER;
  FileBackedTextIn *record = ContainerOf(This, &FileBackedTextIn::TextIn);
  if (record->Remaining == 0) return EFI_NOT_READY;
  // A lone trailing byte of a UCS-2 file is not a key.
  if (record->Remaining < record->BytesPerKey) {
    record->Remaining = 0;
    return EFI_NOT_READY;
  }
  record->Remaining -= record->BytesPerKey;
  Key->ScanCode = SCAN_NULL;
  Key->UnicodeChar = 0;
  UINTN size = sizeof(CHAR16);
  return ReadFile(record->File, &size, &Key->UnicodeChar);
}

// Waiting for a key never blocks: the next key (or EFI_NOT_READY) is always there.
VOID EFIAPI SignalItself(EFI_EVENT Event, VOID *) { gBS->SignalEvent(Event); }

// The bytes from the position to the end; 0 for a file that cannot tell (the NUL device,
// a variable file).
UINT64 BytesLeft(EFI_FILE_PROTOCOL *File) {
  UINT64 size = 0;
  UINT64 position = 0;
  if (EFI_ERROR(GetFileSize(File, &size)) || EFI_ERROR(GetFilePosition(File, &position))) return 0;
  return size > position ? size - position : 0;
}

}  // namespace

FileBackedTextIn *CreateFileBackedTextIn(EFI_FILE_PROTOCOL *File, BOOLEAN Unicode, EFI_HANDLE *Handle) {
  if (File == nullptr || Handle == nullptr) return nullptr;
  FileBackedTextIn *record = AllocateZeroPoolOf<FileBackedTextIn>();
  if (record == nullptr) return nullptr;
  record->TextIn.Reset = InReset;
  record->TextIn.ReadKeyStroke = InReadKeyStroke;
  record->File = File;
  record->Remaining = BytesLeft(File);
  record->BytesPerKey = Unicode ? sizeof(CHAR16) : 1;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalItself, nullptr, &record->TextIn.WaitForKey))) {
    FreePool(record);
    return nullptr;
  }
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->InstallProtocolInterface(&handle, &gEfiSimpleTextInProtocolGuid, EFI_NATIVE_INTERFACE,
                                              &record->TextIn))) {
    gBS->CloseEvent(record->TextIn.WaitForKey);
    FreePool(record);
    return nullptr;
  }
  record->Handle = handle;
  *Handle = handle;
  return record;
}

EFI_SIMPLE_TEXT_INPUT_PROTOCOL *TextInOf(FileBackedTextIn *Record) {
  return Record != nullptr ? &Record->TextIn : nullptr;
}

FileBackedTextIn *AsFileBackedTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *TextIn) {
  if (TextIn == nullptr || TextIn->ReadKeyStroke != InReadKeyStroke) return nullptr;
  return ContainerOf(TextIn, &FileBackedTextIn::TextIn);
}

EFI_STATUS FreeFileBackedTextIn(FileBackedTextIn *Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS closed = gBS->CloseEvent(Record->TextIn.WaitForKey);
  EFI_STATUS status = gBS->UninstallProtocolInterface(Record->Handle, &gEfiSimpleTextInProtocolGuid, &Record->TextIn);
  if (EFI_ERROR(status)) return EFI_ERROR(closed) ? closed : status;
  FreePool(Record);
  return EFI_ERROR(closed) ? closed : status;
}
