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

constexpr TagSearch ToLabel{FALSE, FALSE, TRUE};

}  // namespace

SHELL_STATUS EFIAPI GotoCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  RebindClientLibrary();
  if (EFI_ERROR(InitCommandSupport())) return SHELL_DEVICE_ERROR;
  ScriptRecord *script = RunningScriptOrComplain(u"Goto");
  if (script == nullptr) return SHELL_UNSUPPORTED;

  LIST_ENTRY *args = nullptr;
  CHAR16 *problem = nullptr;
  EFI_STATUS status = ParseCommandArgs(EmptyArgTable, &args, &problem, FALSE);
  if (EFI_ERROR(status)) {
    if (status == EFI_VOLUME_CORRUPTED && problem != nullptr) {
      PrintScriptString(ScriptToken::UnknownFlag, u"goto", problem);
      FreePool(problem);
      return SHELL_INVALID_PARAMETER;
    }
    return ShellStatusOf(status);
  }
  SHELL_STATUS result = SHELL_SUCCESS;
  const CHAR16 *label = GetPositionalArg(args, 1);
  if (GetPositionalArg(args, 2) != nullptr) {
    PrintScriptString(ScriptToken::TooManyArguments, u"goto");
    result = SHELL_INVALID_PARAMETER;
  } else if (label == nullptr) {
    PrintScriptString(ScriptToken::TooFewArguments, u"goto");
    result = SHELL_INVALID_PARAMETER;
  } else {
    PoolPtr<CHAR16> target(AppendFormatted(nullptr, u":%s", label));
    if (!target) {
      result = SHELL_OUT_OF_RESOURCES;
    } else if (!MoveToMatchingTag(NextScriptLine, u"endfor", u"for", target.Get(), *script, ToLabel)) {
      PrintScriptString(ScriptToken::NoMatchingTag, target.Get(), u"Goto",
                        static_cast<UINT32>(CurrentLineNumberOf(*script)));
      result = SHELL_NOT_FOUND;
    }
  }
  FreeParsedArgs(args);
  return result;
}
