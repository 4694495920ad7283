// eficompress: compresses a file into the UEFI compression format.
#include "base/guards.h"
#include "base/pool.h"
#include "compress_files.h"
#include "debug_command.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "support/uefi_compression.h"

namespace {

constexpr const CHAR16 *Name = u"eficompress";

SHELL_STATUS CompressFailure(EFI_STATUS Status) { return CodecFailure(DebugToken::CannotCompress, Status); }

}  // namespace

SHELL_STATUS EFIAPI EficompressCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CompressFiles files;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!StartCompressCommand(Name, &files, &status)) return status;
  // The open does not empty an existing target, so its old contents stay until the compressed
  // bytes are ready. A target created here is deleted by the destructor if a later step returns
  // early.
  if (EFI_ERROR(OpenCompressTarget(&files))) {
    DebugKit::Print(DebugToken::CannotOpenFile, Name, files.target_typed);
    return SHELL_NOT_FOUND;
  }

  PoolPtr<UINT8> source;
  UINT32 sourceSize = 0;
  EFI_STATUS result = ReadWholeFile(files.source, &source, &sourceSize);
  // Lack of memory and a source too large for 32-bit sizes are reported as compression failures;
  // other errors are reported as read errors on the source.
  if (result == EFI_OUT_OF_RESOURCES || result == EFI_BAD_BUFFER_SIZE) return CompressFailure(result);
  if (EFI_ERROR(result)) {
    DebugKit::Print(DebugToken::ReadError, Name, files.source_typed);
    return SHELL_DEVICE_ERROR;
  }

  UINT64 size = 0;
  // The first call has no buffer and asks for the size needed, so "too small" is the expected
  // answer. Any other success is turned into a device error, because the failure message needs an
  // error status.
  result = UefiCompress(source.Get(), sourceSize, nullptr, &size);
  if (result != EFI_BUFFER_TOO_SMALL) return CompressFailure(EFI_ERROR(result) ? result : EFI_DEVICE_ERROR);
  PoolPtr<UINT8> compressed(static_cast<UINT8 *>(AllocatePool(static_cast<UINTN>(size))));
  if (!compressed) return CompressFailure(EFI_OUT_OF_RESOURCES);
  // The size is passed again and may be updated, so the write below uses its value after this
  // call.
  result = UefiCompress(source.Get(), sourceSize, compressed.Get(), &size);
  if (EFI_ERROR(result)) return CompressFailure(result);

  if (EFI_ERROR(ReplaceTargetContents(&files, compressed.Get(), static_cast<UINTN>(size)))) {
    DebugKit::Print(DebugToken::WriteError, Name, files.target_typed);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}
