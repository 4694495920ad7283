// The stand-ins for shell modules that are not built yet (see shell/pending_modules.h):
// each reports that it cannot do the work, finds nothing or changes nothing.
#include "shell/pending_modules.h"

#include "base/string.h"
#include "shell/shell_strings.h"

namespace {

// The redirection operators, each between blanks.
constexpr const CHAR16 *RedirectionOperators[] = {
    u" 2>>v ", u" 1>>v ", u" >>v ", u" >v ",  u" 1>>a ", u" 1>> ", u" >> ", u" >>a ", u" 1>a ", u" >a ",
    u" 2>> ",  u" 2>v ",  u" 1>v ", u" 2>a ", u" 2> ",   u" 1> ",  u" > ",  u" < ",   u" <a ",  u" <v ",
};

// Whether Line holds an operator outside double quotes (a quote after '^' is ordinary).
bool HoldsRedirection(const CHAR16 *Line) {
  bool quoted = false;
  for (const CHAR16 *walker = Line; *walker != u'\0'; ++walker) {
    if (*walker == u'"' && (walker == Line || walker[-1] != u'^')) quoted = !quoted;
    if (quoted) continue;
    for (const CHAR16 *op : RedirectionOperators) {
      if (StrnCmp(walker, op, StrLen(op)) == 0) return true;
    }
  }
  return false;
}

}  // namespace

EFI_STATUS SetUpRedirections(CHAR16 *Line) {
  if (!HoldsRedirection(Line)) return EFI_SUCCESS;
  PrintShellString(ShellToken::CannotRedirect);
  return EFI_UNSUPPORTED;
}
EFI_STATUS RunPipe(const CHAR16 *, SHELL_FILE_HANDLE) {
  PrintShellString(ShellToken::CommandErrorStatus, EFI_UNSUPPORTED);
  return EFI_UNSUPPORTED;
}
SHELL_FILE_HANDLE NewestPipeInput() { return nullptr; }
BOOLEAN IsCurrentPipeFile(SHELL_FILE_HANDLE) { return FALSE; }

EFI_STATUS InstallConsoleLogger() { return EFI_SUCCESS; }
VOID RemoveConsoleLogger() {}
VOID ResetConsoleLoggerForLine() {}

EFI_STATUS GetCommandHelpText(const CHAR16 *, const CHAR16 *, const CHAR16 *, CHAR16 **) { return EFI_UNSUPPORTED; }

EFI_STATUS LookupProtocolName(const EFI_GUID *, CHAR16 **) { return EFI_UNSUPPORTED; }
EFI_STATUS LookupGuidByName(const CHAR16 *, EFI_GUID *) { return EFI_UNSUPPORTED; }
