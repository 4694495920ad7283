// The start every built-in command shares, and its words as typed.
#include "shell/command_kit.h"

#include "base/guards.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

// Brings a built-in command to the point where it can run: the client library is bound afresh,
// command support is set up, and StartCommand then also parses the flags. StartCommand calls
// BindCommand itself, so a command needs only one of them. When either returns false, *Status
// already holds the result to return; on true it is left untouched.
bool BindCommand(SHELL_STATUS *Status) {
  EFI_STATUS status = RebindClientLibrary();
  if (!EFI_ERROR(status)) status = InitCommandSupport();
  if (EFI_ERROR(status)) {
    *Status = CommandStatusOf(status);
    return false;
  }
  return true;
}

UINTN CommandWordCount() {
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = gClient.ShellParameters;
  return parameters != nullptr ? parameters->Argc : 0;
}

const CHAR16 *CommandWord(UINTN Index) {
  // Without Shell parameters the count is 0, so this check also guards the dereference below.
  if (Index >= CommandWordCount()) return nullptr;
  return gClient.ShellParameters->Argv[Index];
}

bool StartCommand(const CommandStart &Start, EFI_HII_HANDLE Strings, UINT16 UnknownFlagToken, CommandArgs &Args,
                  SHELL_STATUS *Status) {
  if (!BindCommand(Status)) return false;
  CHAR16 *received = nullptr;
  EFI_STATUS status = ParseCommandArgs(Start.Flags, Args.Receive(), &received, Start.SignedNumbers);
  // Owns the text from here on, so each return below frees it.
  PoolPtr<CHAR16> problem(received);
  if (status == EFI_VOLUME_CORRUPTED && problem) {
    PrintHiiAt(AtCursor, AtCursor, nullptr, UnknownFlagToken, Strings, Start.Name, problem.Get());
    *Status = SHELL_INVALID_PARAMETER;
    return false;
  }
  // Any other parse failure (no memory) is reported as what it is, not as success.
  if (EFI_ERROR(status)) {
    *Status = CommandStatusOf(status);
    return false;
  }
  return true;
}
