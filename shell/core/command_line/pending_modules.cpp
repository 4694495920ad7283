// The stand-ins for shell modules that are not built yet (see shell/pending_modules.h):
// each reports that it cannot do the work, finds nothing or changes nothing.
#include "shell/pending_modules.h"

#include "base/string.h"
#include "shell/shell_strings.h"

EFI_STATUS InstallConsoleLogger() { return EFI_SUCCESS; }
VOID RemoveConsoleLogger() {}
VOID ResetConsoleLoggerForLine() {}

EFI_STATUS GetCommandHelpText(const CHAR16 *, const CHAR16 *, const CHAR16 *, CHAR16 **) { return EFI_UNSUPPORTED; }

EFI_STATUS LookupProtocolName(const EFI_GUID *, CHAR16 **) { return EFI_UNSUPPORTED; }
EFI_STATUS LookupGuidByName(const CHAR16 *, EFI_GUID *) { return EFI_UNSUPPORTED; }
