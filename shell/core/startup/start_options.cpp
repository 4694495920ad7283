// The shell's start-up options and the file named on its command line.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/number_text.h"
#include "shell/shell_info.h"
#include "shell/shell_strings.h"
#include "startup/startup_steps.h"

namespace {

struct OptionName {
  const CHAR16 *Name;
  UINT32 Bit;
};

// Compared in this order; the first match wins.
constexpr OptionName Options[] = {
    {u"-startup", StartOption::Startup},         {u"-nostartup", StartOption::NoStartup},
    {u"-noconsoleout", StartOption::NoConsoleOut}, {u"-noconsolein", StartOption::NoConsoleIn},
    {u"-nointerrupt", StartOption::NoInterrupt}, {u"-nomap", StartOption::NoMap},
    {u"-noversion", StartOption::NoVersion},     {u"-nonest", StartOption::NoNest},
    {u"-delay", StartOption::Delay},             {u"-exit", StartOption::Exit},
};

const OptionName *FindOption(const CHAR16 *Argument) {
  for (const OptionName &option : Options) {
    if (CompareCommandNames(Argument, option.Name) == 0) return &option;
  }
  return nullptr;
}

// Appends Argument to *Text, in double quotes when it holds a blank, after a blank unless
// it is the first. FALSE when memory runs out.
bool AppendArgument(CHAR16 **Text, const CHAR16 *Argument) {
  bool quoted = StrChr(Argument, u' ') != nullptr;
  if (*Text != nullptr && AppendGrowString(Text, nullptr, u" ", 0) == nullptr) return false;
  if (quoted && AppendGrowString(Text, nullptr, u"\"", 0) == nullptr) return false;
  if (AppendGrowString(Text, nullptr, Argument, 0) == nullptr) return false;
  if (quoted && AppendGrowString(Text, nullptr, u"\"", 0) == nullptr) return false;
  return true;
}

// Takes a "-delay" value: a number, optionally after one ':'. Only a decimal (or
// "0x"-prefixed) number counts: a word such as abc is the file to run, not a hexadecimal
// delay.
bool TakeDelay(const CHAR16 *Argument) {
  const CHAR16 *digits = Argument[0] == u':' ? Argument + 1 : Argument;
  UINT64 value = 0;
  if (!CheckNumberSyntax(digits, FALSE, FALSE, FALSE) || EFI_ERROR(TextToUint64(digits, &value, FALSE, FALSE)))
    return false;
  gShellInfo.Delay = value;
  return true;
}

}  // namespace

EFI_STATUS ParseStartOptions() {
  gShellInfo.StartOptions = 0;
  gShellInfo.Delay = 5;
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters =
      gClient.ShellParameters != nullptr ? gClient.ShellParameters : gShellInfo.ShellParameters;
  UINTN argc = parameters != nullptr ? parameters->Argc : 0;
  CHAR16 **argv = parameters != nullptr ? parameters->Argv : nullptr;
  for (UINTN i = 0; i < argc; ++i) {
    const CHAR16 *argument = argv[i];
    if (argument == nullptr) continue;
    if (const OptionName *option = FindOption(argument)) {
      gShellInfo.StartOptions |= option->Bit;
      if (option->Bit == StartOption::Delay && i + 1 < argc && argv[i + 1] != nullptr && TakeDelay(argv[i + 1])) ++i;
      continue;
    }
    if (argument[0] == u'-') {
      PrintShellString(ShellToken::ArgumentIncorrect, argument);
      return EFI_INVALID_PARAMETER;
    }
    if (i == 0) continue;  // the shell's own name
    gShellInfo.StartOptions |= StartOption::NoStartup;
    if (!AppendArgument(&gShellInfo.FileToRun, argument)) return EFI_OUT_OF_RESOURCES;
    for (UINTN j = i + 1; j < argc; ++j) {
      if (argv[j] != nullptr && !AppendArgument(&gShellInfo.FileOptions, argv[j])) return EFI_OUT_OF_RESOURCES;
    }
    break;
  }
  if (HasStartOption(StartOption::NoInterrupt)) gShellInfo.Delay = 0;
  return EFI_SUCCESS;
}
