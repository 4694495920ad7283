// The files of eficompress and efidecompress: the two names checked, the source read
// whole, and the target replaced by the new contents.
#pragma once
#include "base/guards.h"
#include "efi/shell_types.h"
#include "shell/command_kit.h"

// The arguments, the source and the target of the command, as typed and as found.
struct CompressFiles {
  CommandArgs args;
  const CHAR16 *source_typed = nullptr;
  const CHAR16 *target_typed = nullptr;
  PoolPtr<CHAR16> source_path;  // along "path"
  SHELL_FILE_HANDLE source = nullptr;
  SHELL_FILE_HANDLE target = nullptr;
  BOOLEAN target_created = FALSE;  // by this command: deleted unless the contents arrived
  BOOLEAN target_written = FALSE;
  CompressFiles() = default;
  CompressFiles(const CompressFiles &) = delete;
  CompressFiles &operator=(const CompressFiles &) = delete;
  ~CompressFiles();
};

// The start of both commands: no flags, exactly two arguments, a source found along
// "path", neither name a directory, the source opened for reading. FALSE, with *Status
// after the message, when the command must end.
BOOLEAN StartCompressCommand(const CHAR16 *Name, CompressFiles *Files, SHELL_STATUS *Status);

// Prints the "Unable to compress" or "Unable to decompress" message Token with Status;
// 9 for EFI_OUT_OF_RESOURCES, else 7.
SHELL_STATUS CodecFailure(UINT16 Token, EFI_STATUS Status);

// Opens (or creates) the target for writing; the open's status.
EFI_STATUS OpenCompressTarget(CompressFiles *Files);

// The whole of an open file in a pool buffer. EFI_OUT_OF_RESOURCES without memory,
// EFI_BAD_BUFFER_SIZE for 4 GiB or more (the format's sizes are 32 bits), else the read's
// status (a short read is a device error).
EFI_STATUS ReadWholeFile(SHELL_FILE_HANDLE File, PoolPtr<UINT8> *Bytes, UINT32 *Size);

// Writes Bytes from the start of the target and cuts off what an older, longer file had
// beyond them.
EFI_STATUS ReplaceTargetContents(CompressFiles *Files, const UINT8 *Bytes, UINTN Size);
