// getmtc: the platform's next monotonic count.
#include "base/globals.h"
#include "misc_command.h"

// Refuses positional arguments, then prints the count from boot services; a security violation
// keeps its own shell status and other errors become a device error.
SHELL_STATUS EFIAPI GetmtcCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"getmtc"}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  if (args.Count() > 0) {
    MiscKit::Print(MiscToken::TooManyArguments, u"getmtc");
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 count = 0;
  // Each successful call advances the counter, so two runs print different values.
  EFI_STATUS result = gBS->GetNextMonotonicCount(&count);
  if (result == EFI_SECURITY_VIOLATION) return SHELL_SECURITY_VIOLATION;
  if (EFI_ERROR(result)) return SHELL_DEVICE_ERROR;
  MiscKit::Print(MiscToken::MonotonicCount, count);
  return SHELL_SUCCESS;
}
