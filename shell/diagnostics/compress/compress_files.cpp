/*
 * Checks, opens, reads and replaces the files of the two compression commands, with the state of a
 * run kept in one CompressFiles object. StartCompressCommand comes first and fills in the
 * arguments, the source path and the source handle. OpenCompressTarget then notes whether the
 * target is new, and must succeed before ReplaceTargetContents writes through its handle and marks
 * the contents as written. The destructor uses those two marks to delete a new target that was not
 * filled and to close any other, so the commands can return early without their own clean-up.
 */
#include "compress_files.h"

#include "base/pool.h"
#include "debug_command.h"
#include "efi/file_info.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"

CompressFiles::~CompressFiles() {
  if (source != nullptr) ClientCloseFile(&source);
  if (target == nullptr) return;
  // A target that existed before the command is closed even when writing failed; only one made by
  // this command is deleted.
  if (target_created && !target_written)
    ClientDeleteFile(&target);
  else
    ClientCloseFile(&target);
}

namespace {

SHELL_STATUS CheckCompressFiles(const CHAR16 *Name, CompressFiles *Files) {
  const CommandArgs &Args = Files->args;
  if (Args.Count() < 2) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (Args.Count() > 2) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  Files->source_typed = Args.At(1);
  Files->target_typed = Args.At(2);
  // The search finds plain files only: a directory is named as such, not as missing.
  if (CheckDirectoryName(Files->source_typed) == EFI_SUCCESS) {
    DebugKit::Print(DebugToken::DirectoryNotPermitted, Name, Files->source_typed);
    return SHELL_INVALID_PARAMETER;
  }
  // The path found here is what gets opened, while messages keep the typed name.
  Files->source_path.Reset(SearchFileOnPath(Files->source_typed));
  if (!Files->source_path) {
    DebugKit::Print(DebugToken::FileNotFound, Name, Files->source_typed);
    return SHELL_NOT_FOUND;
  }
  if (CheckDirectoryName(Files->target_typed) == EFI_SUCCESS) {
    DebugKit::Print(DebugToken::DirectoryNotPermitted, Name, Files->target_typed);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

}  // namespace

BOOLEAN StartCompressCommand(const CHAR16 *Name, CompressFiles *Files, SHELL_STATUS *Status) {
  if (!DebugKit::Start({Name}, Files->args, Status)) return FALSE;
  *Status = CheckCompressFiles(Name, Files);
  if (*Status != SHELL_SUCCESS) return FALSE;
  if (EFI_ERROR(ClientOpenByName(Files->source_path.Get(), &Files->source, EFI_FILE_MODE_READ, 0))) {
    // Null tells the destructor that there is no source to close.
    Files->source = nullptr;
    DebugKit::Print(DebugToken::CannotOpenFile, Name, Files->source_typed);
    *Status = SHELL_NOT_FOUND;
    return FALSE;
  }
  return TRUE;
}

SHELL_STATUS CodecFailure(UINT16 Token, EFI_STATUS Status) {
  DebugKit::Print(Token, Status);
  return Status == EFI_OUT_OF_RESOURCES ? SHELL_OUT_OF_RESOURCES : SHELL_DEVICE_ERROR;
}

EFI_STATUS OpenCompressTarget(CompressFiles *Files) {
  // The probe must come before the open, because the open creates a missing file and the name
  // would then exist in both cases.
  Files->target_created = ProbeExactName(Files->target_typed) != EFI_SUCCESS;
  EFI_STATUS status = ClientOpenByName(Files->target_typed, &Files->target,
                                       EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(status)) Files->target = nullptr;
  return status;
}

EFI_STATUS ReadWholeFile(SHELL_FILE_HANDLE File, PoolPtr<UINT8> *Bytes, UINT32 *Size) {
  UINT64 size = 0;
  EFI_STATUS status = ClientGetFileSize(File, &size);
  if (EFI_ERROR(status)) return status;
  // The size is handed on as a UINT32, so a larger file is refused before anything is allocated.
  if (size > 0xFFFFFFFFULL) return EFI_BAD_BUFFER_SIZE;
  // One byte more than needed, so an empty file has a buffer too.
  Bytes->Reset(static_cast<UINT8 *>(AllocatePool(static_cast<UINTN>(size) + 1)));
  if (!*Bytes) return EFI_OUT_OF_RESOURCES;
  UINTN read = static_cast<UINTN>(size);
  status = size == 0 ? EFI_SUCCESS : ClientReadFile(File, &read, Bytes->Get());
  // The read count comes back in the variable that carried the request, so fewer bytes than asked
  // for show up here even when the status is a success.
  if (!EFI_ERROR(status) && read != size) status = EFI_DEVICE_ERROR;
  *Size = static_cast<UINT32>(size);
  return status;
}

EFI_STATUS ReplaceTargetContents(CompressFiles *Files, const UINT8 *Bytes, UINTN Size) {
  EFI_STATUS status = ClientSetFilePosition(Files->target, 0);
  if (EFI_ERROR(status)) return status;
  UINTN written = Size;
  if (Size != 0) status = ClientWriteFile(Files->target, &written, Bytes);
  // A write that stored fewer bytes without an error is treated as a full volume.
  if (!EFI_ERROR(status) && written != Size) status = EFI_VOLUME_FULL;
  if (EFI_ERROR(status)) return status;
  // Set before the tail is cut: if the cut fails, the destructor keeps a new target, since its
  // contents have arrived.
  Files->target_written = TRUE;
  // Some file systems (U-Boot's FAT) end the file where a write from its start ends; the
  // others keep an older file's tail until it is cut off.
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(Files->target));
  if (!info) return EFI_DEVICE_ERROR;
  // Writing 300 bytes over a file of 1000 may still report 1000, and the size is then set to 300.
  // If 300 is reported already, nothing is left to cut.
  if (info->FileSize == Size) return EFI_SUCCESS;
  info->FileSize = Size;
  return ClientSetFileInfo(Files->target, info.Get());
}
