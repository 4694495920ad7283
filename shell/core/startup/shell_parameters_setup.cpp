// The shell's own Shell-parameters instance: its arguments come from the image's load
// options followed by the "ShellOpt" variable.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/loaded_image.h"
#include "shell/command_line.h"
#include "shell/console_files.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "startup/startup_steps.h"

namespace {

// "ShellOpt" as a pool text, or null when it is absent or unusable. It is taken only
// when no operating system can have written it (no runtime access).
CHAR16 *ReadShellOptions() {
  UINT32 attributes = 0;
  UINTN size = 0;
  // A size query: with no buffer and size 0, an existing variable answers EFI_BUFFER_TOO_SMALL and
  // reports its size, so any other status means there is nothing to read.
  EFI_STATUS status = gRT->GetVariable(u"ShellOpt", &gShellVariableGuid, &attributes, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size == 0 || size > MaxStringLength * sizeof(CHAR16)) return nullptr;
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0) return nullptr;
  // The stored value need not end in a null or have an even size. Two spare zeroed characters
  // cover both: 5 bytes fill half of character 2, and character 3 is still zero.
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool(size + sizeof(CHAR16) * 2)));
  if (!text) return nullptr;
  UINTN read_size = size;
  if (EFI_ERROR(gRT->GetVariable(u"ShellOpt", &gShellVariableGuid, &attributes, &read_size, text.Get())) ||
      read_size > size)
    return nullptr;
  return text.Release();
}

// The load options, then a blank and the options of "ShellOpt", always terminated.
CHAR16 *JoinCommandLine(const EFI_LOADED_IMAGE_PROTOCOL *Image, const CHAR16 *ShellOptions) {
  const CHAR16 *options = Image != nullptr ? static_cast<const CHAR16 *>(Image->LoadOptions) : nullptr;
  // LoadOptionsSize counts bytes, and the options may lack a terminator, so the length search is
  // bounded by the size in characters.
  UINTN options_length = options != nullptr ? StrnLen(options, Image->LoadOptionsSize / sizeof(CHAR16)) : 0;
  UINTN extra_length = StrLen(ShellOptions);
  if (options_length == 0 && extra_length == 0) return nullptr;
  // For "shell.efi" and "-nomap" this is 9 + 1 + 6 + 1 = 17: the blank lands at index 9, the extra
  // options start at 10, and the zeroed last character ends the line.
  UINTN count = options_length + 1 + extra_length + 1;
  CHAR16 *line = AllocateZeroPoolOf<CHAR16>(count);
  if (line == nullptr) return nullptr;
  CopyMem(line, options, options_length * sizeof(CHAR16));
  if (extra_length != 0) {
    line[options_length] = u' ';
    CopyMem(line + options_length + 1, ShellOptions, extra_length * sizeof(CHAR16));
  }
  return line;
}

}  // namespace

EFI_STATUS InstallShellParameters() {
  VOID *parent = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(gImageHandle, &gEfiShellParametersProtocolGuid, &parent, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      parent == nullptr) {
    // No parameters protocol on the shell's own image means that no other shell supplied one, so
    // there is no parent instance to inherit from or restore.
    gShellInfo.RootShell = TRUE;
  } else {
    gShellInfo.ParentParameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(parent);
  }

  auto *parameters = AllocateZeroPoolOf<EFI_SHELL_PARAMETERS_PROTOCOL>();
  if (parameters == nullptr) return EFI_OUT_OF_RESOURCES;
  // Recorded before the steps that can fail, so RemoveShellParameters finds the allocation and
  // frees it after an early return too.
  gShellInfo.ShellParameters = parameters;
  VOID *image = nullptr;
  gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, &image);

  PoolPtr<CHAR16> shell_options(ReadShellOptions());
  PoolPtr<CHAR16> line(JoinCommandLine(static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(image), shell_options.Get()));
  // Without a line, Argv stays null and Argc 0 from the zeroed allocation.
  if (line) {
    EFI_STATUS status = SplitCommandLine(line.Get(), TRUE, &parameters->Argv, &parameters->Argc);
    if (EFI_ERROR(status)) return status;
  }
  if (gShellInfo.RootShell) {
    parameters->StdIn = &ConsoleInFile;
    parameters->StdOut = &ConsoleOutFile;
    parameters->StdErr = &ConsoleErrFile;
    EFI_HANDLE handle = gImageHandle;
    return gBS->InstallProtocolInterface(&handle, &gEfiShellParametersProtocolGuid, EFI_NATIVE_INTERFACE, parameters);
  }
  // A nested shell shares its parent's streams, so redirection set up by the parent also applies
  // here.
  parameters->StdIn = gShellInfo.ParentParameters->StdIn;
  parameters->StdOut = gShellInfo.ParentParameters->StdOut;
  parameters->StdErr = gShellInfo.ParentParameters->StdErr;
  // A handle holds one interface per protocol GUID, so the parent's instance is swapped for this
  // one and kept in ParentParameters for the way back.
  return gBS->ReinstallProtocolInterface(gImageHandle, &gEfiShellParametersProtocolGuid, gShellInfo.ParentParameters,
                                         parameters);
}

VOID RemoveShellParameters() {
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = gShellInfo.ShellParameters;
  if (parameters == nullptr) return;
  if (gShellInfo.RootShell) {
    gBS->UninstallProtocolInterface(gImageHandle, &gEfiShellParametersProtocolGuid, parameters);
  } else {
    gBS->ReinstallProtocolInterface(gImageHandle, &gEfiShellParametersProtocolGuid, parameters,
                                    gShellInfo.ParentParameters);
  }
  // Freed only after the handle has been given back its former state, since the instance is
  // reachable through the protocol until then.
  FreeArgumentVector(parameters->Argv, parameters->Argc);
  FreePool(parameters);
  gShellInfo.ShellParameters = nullptr;
}
