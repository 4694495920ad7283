// Saving the buffer. An existing file is replaced only once the new contents are
// complete: they are written beside it first, then take its place (by a rename, or
// where the file system refuses renames, by writing them again under its name).
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "support/print.h"

namespace {

constexpr UINT64 CreateMode = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

class FileWriter : public TextWriter {
 public:
  explicit FileWriter(SHELL_FILE_HANDLE Handle) : handle_(Handle) {}
  EFI_STATUS Write(const VOID *Data, UINTN Size) override {
    const UINT8 *bytes = static_cast<const UINT8 *>(Data);
    while (Size > 0) {
      UINTN piece = Size;
      EFI_STATUS status = ClientWriteFile(handle_, &piece, bytes);
      if (EFI_ERROR(status)) return status;
      if (piece == 0 || piece > Size) return EFI_DEVICE_ERROR;
      bytes += piece;
      Size -= piece;
    }
    return EFI_SUCCESS;
  }

 private:
  SHELL_FILE_HANDLE handle_;
};

const CHAR16 *LastPart(const CHAR16 *Name) {
  const CHAR16 *part = Name;
  for (const CHAR16 *at = Name; *at != 0; ++at)
    if (*at == u'\\' || *at == u':') part = at + 1;
  return part;
}

VOID DeleteByName(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  if (!EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0)))
    ClientDeleteFile(&handle);
}

// Creates Name and writes the buffer into it. Whatever fails, no part-written file stays.
EFI_STATUS WriteNewFile(const CHAR16 *Name, UINT64 Attributes, FileFiller Fill) {
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &handle, CreateMode, Attributes)) || handle == nullptr) {
    SetStatusText(u"Create File Failed");
    return EFI_LOAD_ERROR;
  }
  FileWriter writer(handle);
  EFI_STATUS status = Fill(writer);
  if (!EFI_ERROR(status) && gClient.FileOps.Flush != nullptr) status = gClient.FileOps.Flush(handle);
  if (EFI_ERROR(status)) {
    ClientDeleteFile(&handle);
    return status == EFI_OUT_OF_RESOURCES ? status : EFI_LOAD_ERROR;
  }
  if (EFI_ERROR(ClientCloseFile(&handle))) {
    DeleteByName(Name);
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

// The complete file Written takes the name Name, in the same directory.
EFI_STATUS RenameOver(const CHAR16 *Written, const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Written, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  if (EFI_ERROR(status)) return status;
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
  const CHAR16 *part = LastPart(Name);
  UINTN nameSize = StrSize(part);
  PoolPtr<EFI_FILE_INFO> renamed(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(SIZE_OF_EFI_FILE_INFO + nameSize)));
  if (!info || !renamed) {
    ClientCloseFile(&handle);
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(renamed.Get(), info.Get(), SIZE_OF_EFI_FILE_INFO);
  renamed->Size = SIZE_OF_EFI_FILE_INFO + nameSize;
  CopyMem(renamed->FileName, part, nameSize);
  status = ClientSetFileInfo(handle, renamed.Get());
  EFI_STATUS closed = ClientCloseFile(&handle);
  return EFI_ERROR(status) ? status : closed;
}

// A name beside Name that no file has.
CHAR16 *SideName(const CHAR16 *Name) {
  for (UINT32 number = 0; number < 100; ++number) {
    CHAR16 *side = AppendFormatted(Name, number == 0 ? u".~sv" : u".~sv%d", number);
    if (side == nullptr) return nullptr;
    if (ProbeExactName(side) == EFI_NOT_FOUND) return side;
    FreePool(side);
  }
  return nullptr;
}

// Puts the buffer in place of the existing file Name.
EFI_STATUS ReplaceFile(const CHAR16 *Name, UINT64 Attributes, FileFiller Fill) {
  PoolPtr<CHAR16> side(SideName(Name));
  if (!side) {
    SetStatusText(u"Create File Failed");
    return EFI_LOAD_ERROR;
  }
  EFI_STATUS status = WriteNewFile(side.Get(), Attributes, Fill);
  if (EFI_ERROR(status)) return status;
  // The new contents are complete: now the old file may go.
  SHELL_FILE_HANDLE old = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &old, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0)) ||
      ClientDeleteFile(&old) != EFI_SUCCESS) {
    DeleteByName(side.Get());
    SetStatusText(u"Write File Failed");
    return EFI_LOAD_ERROR;
  }
  if (!EFI_ERROR(RenameOver(side.Get(), Name))) return EFI_SUCCESS;
  // No rename here: the contents are written again under the name; the file beside
  // keeps them until that has worked.
  status = WriteNewFile(Name, Attributes, Fill);
  if (EFI_ERROR(status)) {
    SetStatusText(u"Write File Failed");
    return status;
  }
  DeleteByName(side.Get());
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS WriteFileSafely(const CHAR16 *Name, UINT64 Attributes, BOOLEAN Exists, FileFiller Fill) {
  return Exists ? ReplaceFile(Name, Attributes, Fill) : WriteNewFile(Name, Attributes, Fill);
}

EFI_STATUS SaveTextFile(const CHAR16 *Name) {
  const BOOLEAN own = gFileBuffer.FileName != nullptr && StriCmp(Name, gFileBuffer.FileName) == 0;
  if (own) {
    if (!gFileBuffer.Modified) return EFI_SUCCESS;
    if (gFileBuffer.ReadOnly) {
      SetStatusText(u"Read Only File Can Not Be Saved");
      return EFI_SUCCESS;
    }
  }
  UINT64 attributes = 0;
  BOOLEAN exists = FALSE;
  SHELL_FILE_HANDLE handle = nullptr;
  if (!EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0)) && handle != nullptr) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
    ClientCloseFile(&handle);
    if (!info) {
      SetStatusText(u"Write File Failed");
      return EFI_LOAD_ERROR;
    }
    if (info->Attribute & EFI_FILE_DIRECTORY) {
      SetStatusText(u"Directory Can Not Be Saved");
      return EFI_LOAD_ERROR;
    }
    attributes = info->Attribute & ~EFI_FILE_READ_ONLY;
    exists = TRUE;
  }
  EFI_STATUS status = WriteFileSafely(Name, attributes, exists, WriteTextLines);
  if (EFI_ERROR(status)) return status;
  gFileBuffer.Modified = FALSE;
  CHAR16 message[48];
  FormatTextBuffer(message, sizeof message, u"%ld Lines Wrote", gFileBuffer.LineCount);
  SetStatusText(message);
  if (!own || StrCmp(Name, gFileBuffer.FileName) != 0) {
    CHAR16 *copy = StrDuplicate(Name);
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    FreePool(gFileBuffer.FileName);
    gFileBuffer.FileName = copy;
  }
  gFileBuffer.ReadOnly = FALSE;
  return EFI_SUCCESS;
}
