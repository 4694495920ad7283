// set: lists, shows, defines ("-v": volatile, else kept across restarts) and deletes
// ("-d") shell environment variables through the Shell protocol.
#include "base/string.h"
#include "file_commands.h"
#include "shell/client_library.h"

namespace {

// Chooses between listing, showing, defining and deleting from the flags and the number of plain
// arguments, then passes the work to gClient.Shell. Deletion is settled first, an empty argument
// list goes to ListVariables, and one or two arguments are left for showing or defining. No
// variable is cached here.
constexpr const CHAR16 *CommandName = u"set";

const ArgSpec SetFlags[] = {{u"-d", ArgValue}, {u"-v", ArgSwitch}, {nullptr, ArgTableEnd}};

SHELL_STATUS ListVariables() {
  const CHAR16 *names = gClient.Shell->GetEnv(nullptr);
  // GetEnv(nullptr) gives the names back to back, each ending in a null, with an empty name
  // closing the list. A step of StrLen + 1 therefore lands on the next name: from "path" it moves
  // 5 characters.
  for (const CHAR16 *name = names; name != nullptr && *name != 0; name += StrLen(name) + 1) {
    FileKit::Print(FileToken::VariableLine, name, gClient.Shell->GetEnv(name));
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI SetCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, SetFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  const UINTN count = args.Count();
  const BOOLEAN volatile_variable = args.Has(u"-v");
  // The name after "-d" is that flag's value and is not counted: "set -d foo" has count 0, while
  // "set -d foo bar" has count 1 and is refused.
  if (count > 2 || (count > 0 && args.Has(u"-d"))) {
    FileKit::Print(FileToken::TooManyArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Has(u"-d")) {
    const CHAR16 *name = args.Value(u"-d");
    if (name == nullptr) {
      FileKit::Print(FileToken::MissingFlagValue, CommandName, u"-d");
      return SHELL_INVALID_PARAMETER;
    }
    if (EFI_ERROR(gClient.Shell->SetEnv(name, u"", volatile_variable))) {
      FileKit::Print(FileToken::VariableNotDeleted, CommandName, name);
      return SHELL_DEVICE_ERROR;
    }
    return SHELL_SUCCESS;
  }
  if (count == 0) return ListVariables();

  const CHAR16 *name = args.At(1);
  if (count == 2) {
    EFI_STATUS result = gClient.Shell->SetEnv(name, args.At(2), volatile_variable);
    if (EFI_ERROR(result)) {
      FileKit::Print(FileToken::VariableNotSet, CommandName, name);
      return CommandStatusOf(result);
    }
    return SHELL_SUCCESS;
  }
  // An undefined name is reported, and the command still returns SHELL_SUCCESS.
  const CHAR16 *value = ClientGetEnv(name);
  if (value == nullptr) {
    FileKit::Print(FileToken::VariableNotDefined, CommandName, name);
  } else {
    FileKit::Print(FileToken::VariableLine, name, value);
  }
  return SHELL_SUCCESS;
}
