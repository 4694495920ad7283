// dmpstore's load and save files; see the header.
#include "dmpstore_file.h"

#include "base/memory.h"
#include "base/string.h"
#include "debug_command.h"
#include "efi/file_info.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "support/print.h"

namespace {

constexpr const CHAR16 *Name = u"dmpstore";
// Appended to the target's name for the file a save is written to first.
constexpr const CHAR16 *NewFileSuffix = u".dmpstore-new";
constexpr UINT64 ReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
// UEFI's Open takes the create bit only together with read and write.
constexpr UINT64 Create = ReadWrite | EFI_FILE_MODE_CREATE;

bool IsDirectory(const EFI_FILE_INFO *Info) { return (Info->Attribute & EFI_FILE_DIRECTORY) != 0; }

// The last part of a file name: after its last '\' or ':'.
const CHAR16 *LeafOf(const CHAR16 *File) {
  // For fs0:\logs\vars.bin, leaf moves past the ':', then past each '\', and ends at vars.bin. A
  // name with neither separator is returned whole.
  const CHAR16 *leaf = File;
  for (const CHAR16 *at = File; *at != u'\0'; ++at)
    if (*at == u'\\' || *at == u':') leaf = at + 1;
  return leaf;
}

// Writes from the handle's current position, then flushes when the shell offers a flush, so Commit
// learns of a failure before it touches the old target. A zero Size skips the write but not the
// flush.
EFI_STATUS WriteWhole(SHELL_FILE_HANDLE Handle, const UINT8 *Bytes, UINTN Size) {
  UINTN written = Size;
  EFI_STATUS status = Size == 0 ? EFI_SUCCESS : ClientWriteFile(Handle, &written, Bytes);
  // A write can succeed yet take fewer bytes; a cut-off file must not replace a whole one.
  if (!EFI_ERROR(status) && written != Size) status = EFI_DEVICE_ERROR;
  if (!EFI_ERROR(status) && gClient.FileOps.Flush != nullptr) status = gClient.FileOps.Flush(Handle);
  return status;
}

}  // namespace

// A warning counts as success, since EFI_ERROR is false for it. EFI_VOLUME_FULL, for one, has no
// status of its own here and becomes SHELL_NOT_READY.
SHELL_STATUS VariableFailureStatus(EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) return SHELL_SUCCESS;
  if (Status == EFI_DEVICE_ERROR) return SHELL_DEVICE_ERROR;
  if (Status == EFI_SECURITY_VIOLATION) return SHELL_SECURITY_VIOLATION;
  return SHELL_NOT_READY;
}

DmpstoreFile::~DmpstoreFile() {
  if (handle_ == nullptr) return;
  // This is how Commit can return on a failure without removing the new file itself. A load file
  // is just closed, and so is a new file that keep_new_ protects.
  if (saving_ && !keep_new_)
    ClientDeleteFile(&handle_);
  else
    ClientCloseFile(&handle_);
}

SHELL_STATUS DmpstoreFile::OpenForLoad(const CHAR16 *File) {
  name_ = File;
  if (EFI_ERROR(ClientOpenByName(File, &handle_, EFI_FILE_MODE_READ, 0))) {
    handle_ = nullptr;
    DebugKit::Print(DebugToken::CannotOpenFile, Name, File);
    return SHELL_INVALID_PARAMETER;
  }
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle_));
  if (!info) {
    DebugKit::Print(DebugToken::CannotOpenFile, Name, File);
    return SHELL_DEVICE_ERROR;
  }
  if (IsDirectory(info.Get())) {
    DebugKit::Print(DebugToken::FileIsDirectory, Name, File);
    return SHELL_INVALID_PARAMETER;
  }
  DebugKit::Print(DebugToken::LoadingFrom, File);
  return SHELL_SUCCESS;
}

SHELL_STATUS DmpstoreFile::ReadAll(PoolPtr<UINT8> *Bytes, UINTN *Size) {
  UINT64 size = 0;
  if (EFI_ERROR(ClientGetFileSize(handle_, &size))) return SHELL_DEVICE_ERROR;
  if (size >= ~static_cast<UINTN>(0)) return SHELL_OUT_OF_RESOURCES;
  // An empty file still gets one byte, so a null buffer can only mean that memory ran out.
  Bytes->Reset(static_cast<UINT8 *>(AllocatePool(size == 0 ? 1 : static_cast<UINTN>(size))));
  if (!*Bytes) return SHELL_OUT_OF_RESOURCES;
  UINTN done = 0;
  // A read may return less than asked, so the loop goes on from done: 5000 bytes may come as 4096
  // and then 904. A read of zero bytes means the file ends before its stated size; without that
  // test the loop would not finish.
  while (done < size) {
    UINTN chunk = static_cast<UINTN>(size) - done;
    if (EFI_ERROR(ClientReadFile(handle_, &chunk, Bytes->Get() + done))) return SHELL_DEVICE_ERROR;
    if (chunk == 0) return SHELL_VOLUME_CORRUPTED;
    done += chunk;
  }
  *Size = done;
  return SHELL_SUCCESS;
}

SHELL_STATUS DmpstoreFile::PrepareSave(const CHAR16 *File) {
  // Only the pointer is kept, and Commit opens and renames by it later, so the caller's string
  // must stay alive until then.
  name_ = File;
  saving_ = TRUE;
  SHELL_FILE_HANDLE old = nullptr;
  // Tried for writing first, then for reading: a target that opens only for reading exists but
  // cannot be replaced, and a directory that refuses writing can still be reported as one. When
  // both opens fail, the target is taken as new.
  BOOLEAN writable = !EFI_ERROR(ClientOpenByName(File, &old, ReadWrite, 0));
  if (writable || !EFI_ERROR(ClientOpenByName(File, &old, EFI_FILE_MODE_READ, 0))) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(old));
    ClientCloseFile(&old);
    if (info && IsDirectory(info.Get())) {
      DebugKit::Print(DebugToken::FileIsDirectory, Name, File);
      return SHELL_INVALID_PARAMETER;
    }
    if (!info || !writable) {
      DebugKit::Print(DebugToken::CannotOpenFile, Name, File);
      return SHELL_INVALID_PARAMETER;
    }
    target_exists_ = TRUE;
  }
  new_name_.Reset(AppendFormatted(File, u"%s", NewFileSuffix));
  if (!new_name_) {
    DebugKit::Print(DebugToken::NoMemory, Name);
    return SHELL_OUT_OF_RESOURCES;
  }
  // A file left by an earlier save that failed half-way starts empty again.
  if (!EFI_ERROR(ClientOpenByName(new_name_.Get(), &handle_, Create, 0))) ClientDeleteFile(&handle_);
  handle_ = nullptr;
  if (EFI_ERROR(ClientOpenByName(new_name_.Get(), &handle_, Create, 0))) {
    handle_ = nullptr;
    DebugKit::Print(DebugToken::CannotOpenFile, Name, File);
    return SHELL_INVALID_PARAMETER;
  }
  DebugKit::Print(DebugToken::SavingTo, File);
  return SHELL_SUCCESS;
}

SHELL_STATUS DmpstoreFile::Commit(const UINT8 *Bytes, UINTN Size) {
  EFI_STATUS status = WriteWhole(handle_, Bytes, Size);
  if (EFI_ERROR(status)) return VariableFailureStatus(status);
  // The old target is deleted only once the new file is fully written, and before the rename,
  // because a file cannot take a name already in use.
  if (target_exists_) {
    SHELL_FILE_HANDLE old = nullptr;
    status = ClientOpenByName(name_, &old, ReadWrite, 0);
    if (!EFI_ERROR(status)) status = ClientDeleteFile(&old);
    // Compared with EFI_SUCCESS because UEFI's Delete reports a file it could not remove with a
    // warning, which EFI_ERROR would let pass.
    if (status != EFI_SUCCESS) {
      DebugKit::Print(DebugToken::CannotDeleteFile, Name, name_);
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (EFI_ERROR(RenameIntoPlace())) return CopyIntoPlace(Bytes, Size);
  ClientCloseFile(&handle_);
  return SHELL_SUCCESS;
}

EFI_STATUS DmpstoreFile::RenameIntoPlace() {
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle_));
  if (!info) return EFI_DEVICE_ERROR;
  const CHAR16 *leaf = LeafOf(name_);
  UINTN nameSize = StrSize(leaf);
  PoolPtr<EFI_FILE_INFO> renamed(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(SIZE_OF_EFI_FILE_INFO + nameSize)));
  if (!renamed) return EFI_OUT_OF_RESOURCES;
  // Only the fixed part is copied, so the times and attributes carry over without the old name.
  // Size must then cover the new name with its terminator.
  CopyMem(renamed.Get(), info.Get(), SIZE_OF_EFI_FILE_INFO);
  renamed->Size = SIZE_OF_EFI_FILE_INFO + nameSize;
  CopyMem(renamed->FileName, leaf, nameSize);
  return ClientSetFileInfo(handle_, renamed.Get());
}

// Where the file system renames nothing (U-Boot's FAT): the records are written to the
// target itself, and the new file goes once they are all there.
SHELL_STATUS DmpstoreFile::CopyIntoPlace(const UINT8 *Bytes, UINTN Size) {
  SHELL_FILE_HANDLE target = nullptr;
  EFI_STATUS status = ClientOpenByName(name_, &target, Create, 0);
  if (EFI_ERROR(status)) {
    // Commit has already deleted an existing target, so the new file must survive the destructor.
    // With no earlier target nothing was lost, and the new file goes.
    keep_new_ = target_exists_;
    return VariableFailureStatus(status);
  }
  status = WriteWhole(target, Bytes, Size);
  if (EFI_ERROR(status)) {
    ClientDeleteFile(&target);
    keep_new_ = target_exists_;
    return VariableFailureStatus(status);
  }
  ClientCloseFile(&target);
  ClientDeleteFile(&handle_);
  return SHELL_SUCCESS;
}
