// efidecompress: expands a file in the UEFI compression format through the platform's
// Decompress protocol.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "compress_files.h"
#include "debug_command.h"
#include "efi/protocol/decompress.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"

namespace {

constexpr const CHAR16 *Name = u"efidecompress";

SHELL_STATUS DecompressFailure(EFI_STATUS Status) { return CodecFailure(DebugToken::CannotDecompress, Status); }

}  // namespace

SHELL_STATUS EFIAPI EfidecompressCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CompressFiles files;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!StartCompressCommand(Name, &files, &status)) return status;

  PoolPtr<UINT8> source;
  UINT32 sourceSize = 0;
  EFI_STATUS result = ReadWholeFile(files.source, &source, &sourceSize);
  // Two messages appear here: the first names the source, the second carries the status. The
  // result is 9 for lack of memory and 7 for a source that is too large.
  if (result == EFI_OUT_OF_RESOURCES || result == EFI_BAD_BUFFER_SIZE) {
    DebugKit::Print(DebugToken::NotCompressed, files.source_typed);
    return DecompressFailure(result);
  }
  if (EFI_ERROR(result)) {
    DebugKit::Print(DebugToken::ReadError, Name, files.source_typed);
    return SHELL_DEVICE_ERROR;
  }

  // Without the protocol nothing can be expanded, so no target is made.
  EFI_DECOMPRESS_PROTOCOL *decompress = nullptr;
  result = gBS->LocateProtocol(const_cast<EFI_GUID *>(&gEfiDecompressProtocolGuid), nullptr,
                               reinterpret_cast<VOID **>(&decompress));
  if (EFI_ERROR(result) || decompress == nullptr) {
    // The message shows EFI_NOT_FOUND whatever the look-up returned, in line with the command's
    // own status.
    DebugKit::Print(DebugToken::CannotDecompress, EFI_NOT_FOUND);
    return SHELL_NOT_FOUND;
  }

  UINT32 expandedSize = 0, scratchSize = 0;
  // Reads the sizes from the header of the compressed data without expanding it; both buffers
  // below are allocated from them.
  result = decompress->GetInfo(decompress, source.Get(), sourceSize, &expandedSize, &scratchSize);
  // An expanded size of 0 counts as not compressed even when the call succeeded. There is no error
  // status to print then, so the command ends with a device error after the one message.
  if (EFI_ERROR(result) || expandedSize == 0) {
    DebugKit::Print(DebugToken::NotCompressed, files.source_typed);
    if (EFI_ERROR(result)) return DecompressFailure(result);
    return SHELL_DEVICE_ERROR;
  }

  // Opened only after the header was accepted, so a source that is not compressed neither creates
  // a target nor touches an existing one.
  result = OpenCompressTarget(&files);
  if (EFI_ERROR(result)) {
    DebugKit::Print(DebugToken::OpenFailedWith, files.target_typed, result);
    return DecompressFailure(result);
  }

  PoolPtr<UINT8> expanded(static_cast<UINT8 *>(AllocatePool(expandedSize)));
  // A scratch size of 0 still gets one byte, so a null pointer can mean nothing but lack of
  // memory.
  PoolPtr<UINT8> scratch(static_cast<UINT8 *>(AllocatePool(scratchSize == 0 ? 1 : scratchSize)));
  if (!expanded || !scratch) return DecompressFailure(EFI_OUT_OF_RESOURCES);
  // The data is expanded completely in memory first. If it proves corrupt, an existing target
  // keeps its contents and a new one is deleted by the destructor.
  result = decompress->Decompress(decompress, source.Get(), sourceSize, expanded.Get(), expandedSize, scratch.Get(),
                                  scratchSize);
  if (EFI_ERROR(result)) return DecompressFailure(result);

  if (EFI_ERROR(ReplaceTargetContents(&files, expanded.Get(), expandedSize))) {
    DebugKit::Print(DebugToken::WriteError, Name, files.target_typed);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}
