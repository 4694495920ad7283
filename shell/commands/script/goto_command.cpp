// goto: the script goes on at a label (":name"), searched forward past nested loops and
// then from the top.
#include "base/guards.h"
#include "base/pool.h"
#include "script_commands.h"
#include "shell/arg_parse.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "support/print.h"
#include "tag_matching.h"

namespace {

// Moves the running script to the line of a label. The script is looked up before the words are
// parsed, so outside a script the command ends without reading its arguments. Exactly one word is
// accepted, and a failure in the search or before it comes back through result.
constexpr TagSearch ToLabel{FALSE, FALSE, TRUE};

}  // namespace

SHELL_STATUS EFIAPI GotoCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!BindCommand(&result)) return result;
  ScriptRecord *script = RunningScriptOrComplain(u"Goto");
  if (script == nullptr) return SHELL_UNSUPPORTED;

  CommandArgs args;
  if (!ScriptKit::Start({u"goto"}, args, &result)) return result;
  const CHAR16 *label = args.At(1);
  if (args.At(2) != nullptr) {
    ScriptKit::Print(ScriptToken::TooManyArguments, u"goto");
    result = SHELL_INVALID_PARAMETER;
  } else if (label == nullptr) {
    ScriptKit::Print(ScriptToken::TooFewArguments, u"goto");
    result = SHELL_INVALID_PARAMETER;
  } else {
    // The label is given without its colon: "goto end" searches for ":end". The text must outlive
    // the search, because the failure message prints it too.
    PoolPtr<CHAR16> target(AppendFormatted(nullptr, u":%s", label));
    if (!target) {
      result = SHELL_OUT_OF_RESOURCES;
    } else if (!MoveToMatchingTag(NextScriptLine, u"endfor", u"for", target.Get(), *script, ToLabel)) {
      ScriptKit::Print(ScriptToken::NoMatchingTag, target.Get(), u"Goto",
                        static_cast<UINT32>(CurrentLineNumberOf(*script)));
      result = SHELL_NOT_FOUND;
    }
  }
  return result;
}
