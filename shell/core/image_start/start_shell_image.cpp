// Starting an image with its own Shell-parameters instance.
#include "applied_environment.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/shell_parameters.h"
#include "shell/command_line.h"
#include "shell/console_files.h"
#include "shell/environment_store.h"
#include "shell/image_start.h"
#include "shell/shell_info.h"
#include "shell/shell_strings.h"

namespace {

// A loaded image that is unloaded again unless it was started.
class LoadedChild {
 public:
  LoadedChild() = default;
  LoadedChild(const LoadedChild &) = delete;
  LoadedChild &operator=(const LoadedChild &) = delete;
  ~LoadedChild() {
    if (handle_ != nullptr) gBS->UnloadImage(handle_);
  }
  EFI_HANDLE *Receive() { return &handle_; }
  EFI_HANDLE Get() const { return handle_; }
  // Runs the image; the firmware takes it away when it ends. It may have set shell
  // variables behind the cache (a nested shell does): listings and expansion read them
  // as stored from now on.
  EFI_STATUS Start() {
    EFI_HANDLE handle = handle_;
    handle_ = nullptr;
    EFI_STATUS status = gBS->StartImage(handle, nullptr, nullptr);
    ReloadEnvCache();
    return status;
  }

 private:
  EFI_HANDLE handle_ = nullptr;
};

// The argument vector of the child, freed with it.
class ChildArguments {
 public:
  ChildArguments() = default;
  ChildArguments(const ChildArguments &) = delete;
  ChildArguments &operator=(const ChildArguments &) = delete;
  ~ChildArguments() { FreeArgumentVector(argv_, argc_); }

  EFI_STATUS Split(const CHAR16 *Line) { return SplitCommandLine(Line, TRUE, &argv_, &argc_); }
  // Argv[0] becomes Path (a pool string this takes over).
  EFI_STATUS SetFirst(CHAR16 *Path) {
    if (argc_ == 0) {
      argv_ = AllocateZeroPoolOf<CHAR16 *>(1);
      if (argv_ == nullptr) {
        FreePool(Path);
        return EFI_OUT_OF_RESOURCES;
      }
      argc_ = 1;
    } else {
      FreePool(argv_[0]);
    }
    argv_[0] = Path;
    return EFI_SUCCESS;
  }
  CHAR16 **Argv() const { return argv_; }
  UINTN Argc() const { return argc_; }

 private:
  CHAR16 **argv_ = nullptr;
  UINTN argc_ = 0;
};

// An internal command sees "^#" as '#'; an image gets the line with those carets dropped.
VOID DropCaretsBeforeHashes(CHAR16 *Line) {
  CHAR16 *out = Line;
  for (const CHAR16 *walker = Line; *walker != u'\0'; ++walker) {
    if (*walker == u'^' && walker[1] == u'#') continue;
    *out++ = *walker;
  }
  *out = u'\0';
}

// The standard handles the shell's command has now (redirected or piped ones included).
VOID TakeStandardHandles(EFI_SHELL_PARAMETERS_PROTOCOL &Child) {
  const EFI_SHELL_PARAMETERS_PROTOCOL *own = gShellInfo.ShellParameters;
  Child.StdIn = own != nullptr ? own->StdIn : &ConsoleInFile;
  Child.StdOut = own != nullptr ? own->StdOut : &ConsoleOutFile;
  Child.StdErr = own != nullptr ? own->StdErr : &ConsoleErrFile;
}

}  // namespace

EFI_STATUS StartShellImage(EFI_HANDLE *ParentImageHandle, const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                           const CHAR16 *CommandLine, CHAR16 **Environment, EFI_STATUS *StartStatus) {
  if (ParentImageHandle == nullptr || DevicePath == nullptr || CommandLine == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<CHAR16> line(StrDuplicate(CommandLine));
  if (!line) return EFI_OUT_OF_RESOURCES;
  DropCaretsBeforeHashes(line.Get());

  LoadedChild child;
  EFI_STATUS status = gBS->LoadImage(FALSE, *ParentImageHandle, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(DevicePath),
                                     nullptr, 0, child.Receive());
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  status = gBS->OpenProtocol(child.Get(), &gEfiLoadedImageProtocolGuid, &interface, gImageHandle, nullptr,
                             EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  auto *loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  if (loaded->ImageCodeType != EfiLoaderCode) {
    PrintShellString(ShellToken::NotAnApplication);
    return EFI_UNSUPPORTED;
  }
  loaded->LoadOptions = line.Get();
  loaded->LoadOptionsSize = static_cast<UINT32>(StrSize(line.Get()));

  AppliedEnvironment environment;
  // Without a snapshot the environment stays as it is (it could not be put back).
  if (Environment != nullptr) environment.Apply(Environment);

  ChildArguments arguments;
  status = arguments.Split(line.Get());
  if (EFI_ERROR(status)) return status;
  EFI_SHELL_PROTOCOL *shell = gShellInfo.ShellProtocol;
  if (CHAR16 *path = shell != nullptr ? shell->GetFilePathFromDevicePath(DevicePath) : nullptr) {
    status = arguments.SetFirst(path);
    if (EFI_ERROR(status)) return status;
  }
  EFI_SHELL_PARAMETERS_PROTOCOL parameters{};
  parameters.Argv = arguments.Argv();
  parameters.Argc = arguments.Argc();
  TakeStandardHandles(parameters);

  EFI_HANDLE handle = child.Get();
  status = gBS->InstallProtocolInterface(&handle, &gEfiShellParametersProtocolGuid, EFI_NATIVE_INTERFACE, &parameters);
  if (EFI_ERROR(status)) return status;
  EFI_STATUS exit_status = child.Start();
  if (StartStatus != nullptr) *StartStatus = exit_status;
  // The handle usually goes with the image; where it stays, it must not keep the instance.
  gBS->UninstallProtocolInterface(handle, &gEfiShellParametersProtocolGuid, &parameters);
  return EFI_SUCCESS;
}
