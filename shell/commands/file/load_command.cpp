// load: loads and starts driver images and, unless "-nc" is given, connects every
// controller so the new drivers can bind. An image that is not a driver is unloaded.
#include "base/globals.h"
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "efi/memory.h"
#include "efi/protocol/file.h"
#include "efi/protocol/loaded_image.h"
#include "file_commands.h"
#include "file_paths.h"
#include "shell/client_library.h"

namespace {

// Loads and starts each file matched by the arguments as a driver, using the boot services.
// LoadCommandMain reads the flags and walks the matches, and LoadDriverImage takes one file from
// its device path through loading, the driver check, the start and the message. Unless switched
// off, connecting follows each successful start, before the next file is loaded. A failure does
// not stop the walk; it is remembered and decides the command's status at the end.
constexpr const CHAR16 *CommandName = u"load";

const ArgSpec LoadFlags[] = {{u"-nc", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// Drivers are told apart by the memory type of their code; an application's is loader code.
// *Loaded is only to be used after TRUE.
BOOLEAN IsDriver(EFI_HANDLE Image, EFI_LOADED_IMAGE_PROTOCOL **Loaded) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Image, &gEfiLoadedImageProtocolGuid, &interface)) || interface == nullptr) {
    return FALSE;
  }
  *Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  return (*Loaded)->ImageCodeType == EfiBootServicesCode || (*Loaded)->ImageCodeType == EfiRuntimeServicesCode;
}

VOID ConnectAllControllers() {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) return;
  // Every handle is tried, including those that are no controllers, so single failures are
  // expected and ignored. The final TRUE connects the controllers below each one as well.
  for (UINTN index = 0; index < count; ++index) gBS->ConnectController(handles[index], nullptr, nullptr, TRUE);
  FreePool(handles);
}

EFI_STATUS LoadDriverImage(const CHAR16 *FileName, BOOLEAN Connect) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(gClient.Shell->GetDevicePathFromFilePath(FileName));
  if (!path) return EFI_INVALID_PARAMETER;
  // Must start as null: after a failed load this is how the code tells whether there is an image
  // to unload.
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = gBS->LoadImage(FALSE, gImageHandle, path.Get(), nullptr, 0, &image);
  if (EFI_ERROR(status)) {
    // An image refused by the security check is loaded all the same and must be unloaded.
    if (image != nullptr) gBS->UnloadImage(image);
    FileKit::Print(FileToken::NotAnImage, FileName);
    return status;
  }
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  if (!IsDriver(image, &loaded)) {
    FileKit::Print(FileToken::NotADriver, FileName);
    // Ending an image that was never started unloads it.
    gBS->Exit(image, EFI_INVALID_PARAMETER, 0, nullptr);
    return EFI_INVALID_PARAMETER;
  }
  status = gBS->StartImage(image, nullptr, nullptr);
  // The firmware unloads a driver whose entry point returns an error, so loaded must not be read
  // on this path.
  if (EFI_ERROR(status)) {
    FileKit::Print(FileToken::ImageStartError, FileName, status);
    return status;
  }
  // The message shows the base in 32 bits, as its format has it.
  const UINT32 base = static_cast<UINT32>(reinterpret_cast<UINTN>(loaded->ImageBase));
  // A base of 0x17E400000 is therefore shown as 7E400000.
  FileKit::Print(FileToken::ImageLoaded, FileName, base, status);
  if (Connect) ConnectAllControllers();
  return EFI_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI LoadCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, LoadFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  if (args.Count() == 0) {
    FileKit::Print(FileToken::TooFewArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN connect = !args.Has(u"-nc");
  BOOLEAN missing = FALSE;
  BOOLEAN failed = FALSE;
  for (UINTN position = 1; position <= args.Count(); ++position) {
    const CHAR16 *name = args.At(position);
    EFI_SHELL_FILE_INFO *files = nullptr;
    if (EFI_ERROR(OpenMatchedFiles(name, EFI_FILE_MODE_READ, &files))) {
      FileKit::Print(FileToken::FileNotFound, CommandName, name);
      missing = TRUE;
      continue;
    }
    for (EFI_SHELL_FILE_INFO &file : FileInfoList(&files->Link)) {
      // A wildcard can match these two entries in a directory, and neither is an image.
      if (IsDotOrDotDot(file.FileName)) continue;
      if (EFI_ERROR(LoadDriverImage(file.FullName, connect))) failed = TRUE;
    }
    CloseMatchedFiles(&files);
  }
  // A missing file outranks a failed load: with one of each, the command returns SHELL_NOT_FOUND.
  if (missing) return SHELL_NOT_FOUND;
  return failed ? SHELL_DEVICE_ERROR : SHELL_SUCCESS;
}
