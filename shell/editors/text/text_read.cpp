// Reading a file into the buffer, and the buffer's start and end.
#include "base/guards.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "support/print.h"

namespace {

// A new name is accepted only when it can be created: made and removed at once.
EFI_STATUS ProbeNewFile(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status =
      ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(status)) {
    // Sorts the failure into one of three messages; the caller gets the status unchanged.
    if (status == EFI_WRITE_PROTECTED || status == EFI_ACCESS_DENIED || status == EFI_NO_MEDIA ||
        status == EFI_MEDIA_CHANGED) {
      SetStatusText(u"Access Denied");
    } else if (status == EFI_VOLUME_CORRUPTED || status == EFI_VOLUME_FULL || status == EFI_DEVICE_ERROR) {
      SetStatusText(u"Disk Error");
    } else {
      SetStatusText(u"Invalid File Name or Current-working-directory");
    }
    return status;
  }
  status = ClientDeleteFile(&handle);
  // A delete can report failure as a warning, which EFI_ERROR does not catch, so anything but
  // EFI_SUCCESS counts and a warning is turned into an error.
  if (status != EFI_SUCCESS) {
    SetStatusText(u"Access Denied");
    return EFI_ERROR(status) ? status : EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS TakeName(const CHAR16 *Name) {
  // Also covers a Name that is the buffer's own string, which then needs no copy.
  if (gFileBuffer.FileName != nullptr && StrCmp(gFileBuffer.FileName, Name) == 0) return EFI_SUCCESS;
  CHAR16 *copy = StrDuplicate(Name);
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  FreePool(gFileBuffer.FileName);
  gFileBuffer.FileName = copy;
  return EFI_SUCCESS;
}

// Reads all of an open file of Size bytes.
EFI_STATUS ReadWhole(SHELL_FILE_HANDLE Handle, UINT8 *Data, UINT64 Size) {
  UINT64 done = 0;
  while (done < Size) {
    // Holds the bytes wanted before the call and the bytes read after it; short reads go round
    // again.
    UINTN piece = static_cast<UINTN>(Size - done);
    EFI_STATUS status = ClientReadFile(Handle, &piece, Data + done);
    if (EFI_ERROR(status)) return status;
    // The file ended before its stated size; without this the loop would never finish.
    if (piece == 0) return EFI_END_OF_FILE;
    done += piece;
  }
  return EFI_SUCCESS;
}

// The load of an open file's contents; the name is taken once the data is in.
EFI_STATUS LoadOpenFile(const CHAR16 *Name, SHELL_FILE_HANDLE Handle) {
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(Handle));
  if (!info) {
    SetStatusText(u"Disk Error");
    return EFI_LOAD_ERROR;
  }
  if (info->Attribute & EFI_FILE_DIRECTORY) {
    SetStatusText(u"Directory Can Not Be Edited");
    return EFI_INVALID_PARAMETER;
  }
  const UINT64 size = info->FileSize;
  // An empty file still gets one byte, so a null pointer means only that memory ran out.
  PoolPtr<UINT8> data(static_cast<UINT8 *>(AllocatePool(size > 0 ? static_cast<UINTN>(size) : 1)));
  if (!data) return EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(ReadWhole(Handle, data.Get(), size))) {
    SetStatusText(u"Read File Failed");
    return EFI_LOAD_ERROR;
  }
  // The split makes the same check, but by then the old lines are gone. Made here, it leaves the
  // buffer as it was.
  if (size > 1 && data[0] == 0xFF && data[1] == 0xFE && size % 2 != 0) {
    SetStatusText(u"File Format Wrong");
    return EFI_LOAD_ERROR;
  }
  // The last step that can fail before the old lines are freed. From here on the buffer belongs to
  // the new file, even if the split stops early.
  if (EFI_ERROR(TakeName(Name))) return EFI_OUT_OF_RESOURCES;
  gFileBuffer.ReadOnly = (info->Attribute & EFI_FILE_READ_ONLY) != 0;
  FreeAllLines();
  gFileBuffer.Modified = FALSE;
  UINT32 type = FileTypeAscii;
  EFI_STATUS status = SplitTextIntoLines(data.Get(), static_cast<UINTN>(size), &type);
  gFileBuffer.FileType = type;
  return status;
}

}  // namespace

// An existing file is loaded; a missing one must pass the probe and then starts as an empty buffer
// under that name. Both paths meet at the reset of the positions, and the first line becomes
// current.
EFI_STATUS ReadTextFile(const CHAR16 *Name, BOOLEAN Quiet) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0);
  if (status == EFI_NOT_FOUND) {
    status = ProbeNewFile(Name);
    if (EFI_ERROR(status)) return status;
    if (EFI_ERROR(TakeName(Name))) return EFI_OUT_OF_RESOURCES;
    // FileType is left alone, so a new file keeps the type the buffer had before.
    FreeAllLines();
    gFileBuffer.Modified = FALSE;
    gFileBuffer.ReadOnly = FALSE;
  } else if (EFI_ERROR(status) || handle == nullptr) {
    SetStatusText(u"Disk Error");
    return EFI_LOAD_ERROR;
  } else {
    status = LoadOpenFile(Name, handle);
    ClientCloseFile(&handle);
    // Memory may have run out before or after the old lines were freed. Either way CurrentLine
    // must point into the list, so what is there is kept and an empty line is tried if there is
    // none.
    if (status == EFI_OUT_OF_RESOURCES) {
      if (gFileBuffer.FirstLine == nullptr) AppendNewLine();
      gFileBuffer.CurrentLine = gFileBuffer.FirstLine;
      return status;
    }
    if (EFI_ERROR(status)) return status;
  }
  gFileBuffer.Display = {2, 1};
  gFileBuffer.File = {1, 1};
  gFileBuffer.Mouse = {2, 1};
  gFileBuffer.LowVisible = {1, 1};
  if (!Quiet) {
    CHAR16 message[48];
    // Counted before the empty line is added below, so an empty file reports 0 lines.
    FormatTextBuffer(message, sizeof message, u"%ld Lines Read", gFileBuffer.LineCount);
    SetStatusText(message);
  }
  if (gFileBuffer.FirstLine == nullptr && AppendNewLine() == nullptr) return EFI_OUT_OF_RESOURCES;
  gFileBuffer.CurrentLine = gFileBuffer.FirstLine;
  gFileBuffer.Modified = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS FileBufferInit() {
  // Overwrites the pointers without freeing them, so a buffer in use must go through
  // FileBufferCleanup first.
  gFileBuffer = FileBuffer{};
  gFileBuffer.FileType = FileTypeUnicode;
  gFileBuffer.Display = {2, 1};
  gFileBuffer.File = {1, 1};
  gFileBuffer.Mouse = {2, 1};
  gFileBuffer.LowVisible = {1, 1};
  gFileBuffer.Insert = TRUE;
  gFileBuffer.ListHead = AllocateZeroPoolOf<LIST_ENTRY>();
  if (gFileBuffer.ListHead == nullptr) return EFI_OUT_OF_RESOURCES;
  InitializeListHead(gFileBuffer.ListHead);
  gFileBuffer.FileName = MakeNewFileName(u"txt");
  return gFileBuffer.FileName == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS FileBufferCleanup() {
  // The lines go before the list head, because the walk over them starts there.
  FreeAllLines();
  FreePool(gFileBuffer.ListHead);
  FreePool(gFileBuffer.FileName);
  gFileBuffer = FileBuffer{};
  return EFI_SUCCESS;
}
