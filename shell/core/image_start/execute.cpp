// EFI_SHELL_PROTOCOL.Execute: a command line run for an outside caller, in a nested copy
// of the shell or, when this shell allows it, in this shell.
#include "applied_environment.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/image_start.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "support/device_path.h"

namespace {

// The ending blank lets the command line follow directly: "ls" becomes "Shell.efi -exit ls".
constexpr CHAR16 NestedShellPrefix[] = u"Shell.efi -exit ";

// "-nonest" lets lines run here only while "nonesting" still reads "True" (any case).
bool RunsInThisShell() {
  if (!HasStartOption(StartOption::NoNest)) return false;
  UINTN size = 0;
  // A size of 0 makes an existing variable answer EFI_BUFFER_TOO_SMALL and report its size. Any
  // other answer, a missing variable included, means the nested shell.
  if (gRT->GetVariable(u"nonesting", &gShellVariableGuid, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return false;
  // The extra zeroed character ends the text even when the variable was stored without a NUL.
  PoolPtr<CHAR16> value(static_cast<CHAR16 *>(AllocateZeroPool(size + sizeof(CHAR16))));
  if (!value) return false;
  if (EFI_ERROR(gRT->GetVariable(u"nonesting", &gShellVariableGuid, nullptr, &size, value.Get()))) return false;
  return CompareCommandNames(value.Get(), u"True") == 0;
}

EFI_STATUS ExecuteNested(EFI_HANDLE *ParentImageHandle, const CHAR16 *CommandLine, CHAR16 **Environment,
                         EFI_STATUS *StatusCode) {
  if (ParentImageHandle == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> shell_path(AppendDevicePath(gShellInfo.OwnDevicePath, gShellInfo.OwnFilePath));
  const UINTN count = StrLen(NestedShellPrefix) + StrLen(CommandLine) + 1;
  PoolPtr<CHAR16> line(AllocateZeroPoolOf<CHAR16>(count));
  // Both allocations are tested together; PoolPtr frees whichever one succeeded.
  if (!shell_path || !line) return EFI_OUT_OF_RESOURCES;
  StrCpy(line.Get(), count, NestedShellPrefix);
  StrCat(line.Get(), count, CommandLine);
  // StartShellImage works on its own copy of the line and returns after the child has ended, so
  // both pool blocks can go then.
  return StartShellImage(ParentImageHandle, shell_path.Get(), line.Get(), Environment, StatusCode);
}

EFI_STATUS ExecuteHere(const CHAR16 *CommandLine, CHAR16 **Environment, EFI_STATUS *StatusCode) {
  // Declared outside the if so that its destructor puts the old variables back after
  // ProcessCommandLine returns. Inside the block they would be back before the command ran.
  AppliedEnvironment environment;
  if (Environment != nullptr) {
    EFI_STATUS status = environment.Apply(Environment);
    // Without a snapshot the command is not run at all, whereas StartShellImage goes on with the
    // environment unchanged.
    if (EFI_ERROR(status)) return status;
  }
  return ProcessCommandLine(CommandLine, StatusCode);
}

}  // namespace

EFI_STATUS EFIAPI ShellExecute(EFI_HANDLE *ParentImageHandle, const CHAR16 *CommandLine, CHAR16 **Environment,
                               EFI_STATUS *StatusCode) {
  if (CommandLine == nullptr) return EFI_INVALID_PARAMETER;
  // Asked anew on each call, so a change to the variable takes effect at the next one.
  // ParentImageHandle is not used on this path and may be null.
  if (RunsInThisShell()) return ExecuteHere(CommandLine, Environment, StatusCode);
  return ExecuteNested(ParentImageHandle, CommandLine, Environment, StatusCode);
}
