// setsize: sets the size of files, creating those that do not exist.
#include "base/guards.h"
#include "debug_command.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/number_text.h"

namespace {

// Gives every file named from the second argument on the size in the first, by rewriting the
// FileSize of its file information. Files are handled one at a time and the first failure ends the
// command, so files before it keep their new size.
constexpr const CHAR16 *Name = u"setsize";

}  // namespace

SHELL_STATUS EFIAPI SetsizeCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name}, args, &status)) return status;
  if (args.Count() < 2) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 size = 0;
  if (!TextIsNumber(args.At(1), FALSE) || EFI_ERROR(TextToUint64(args.At(1), &size, FALSE, FALSE))) {
    DebugKit::Print(DebugToken::NoValidSize, Name);
    return SHELL_INVALID_PARAMETER;
  }
  for (UINT64 at = 2; at <= args.Count(); ++at) {
    const CHAR16 *file = args.At(at);
    SHELL_FILE_HANDLE handle = nullptr;
    EFI_STATUS opened = ClientOpenByName(file, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
    // Creation is tried only after a plain open has failed, whatever the reason for that failure.
    if (EFI_ERROR(opened))
      opened = ClientOpenByName(file, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
    if (EFI_ERROR(opened)) {
      if (at == 2) {
        DebugKit::Print(DebugToken::FileNotSpecified, Name);
      } else {
        DebugKit::Print(DebugToken::CannotOpenFile, Name, file);
      }
      return SHELL_INVALID_PARAMETER;
    }
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
    // Stands as the result when no file information could be read, which then ends in the
    // SizeNotChanged message.
    EFI_STATUS changed = EFI_NOT_FOUND;
    if (info) {
      // The record just read goes back with this one field altered, so times and attributes keep
      // their values.
      info->FileSize = size;
      changed = ClientSetFileInfo(handle, info.Get());
    }
    // Closed before the result is examined, so the error returns below leave no handle open.
    ClientCloseFile(&handle);
    if (changed == EFI_VOLUME_FULL) {
      DebugKit::Print(DebugToken::VolumeFull, Name);
      return SHELL_VOLUME_FULL;
    }
    if (EFI_ERROR(changed)) {
      DebugKit::Print(DebugToken::SizeNotChanged, Name, file);
      return SHELL_INVALID_PARAMETER;
    }
    DebugKit::Print(DebugToken::SizeChanged, file);
  }
  return SHELL_SUCCESS;
}
