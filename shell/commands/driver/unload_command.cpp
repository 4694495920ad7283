// unload: unloads an image, after asking unless "-n" is given.
#include "base/guards.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/protocol/loaded_image.h"
#include "shell/protocol_names.h"

namespace {

const ArgSpec UnloadFlags[] = {
    {u"-n", ArgSwitch}, {u"-v", ArgSwitch}, {u"-verbose", ArgSwitch}, {nullptr, ArgTableEnd}};

}  // namespace

// Takes exactly one handle and can show its loaded-image details before asking. The exit status
// comes from the prompt or from UnloadImage, whichever ran last.
SHELL_STATUS EFIAPI UnloadCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"unload", UnloadFlags}, args, &status)) return status;
  if (args.Count() == 0) {
    DriverKit::Print(DrvToken::TooFewArguments, u"unload");
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 1) {
    DriverKit::Print(DrvToken::TooManyArguments, u"unload");
    return SHELL_INVALID_PARAMETER;
  }
  EFI_HANDLE handle = HandleFromText(args.At(1));
  if (handle == nullptr) {
    DriverKit::Print(DrvToken::HandleNotFound, u"unload", args.At(1));
    return SHELL_INVALID_PARAMETER;
  }
  // Comes before the prompt, so the user sees the details before deciding. A missing dump does not
  // stop the command.
  if (args.Has(u"-v") || args.Has(u"-verbose")) {
    PoolPtr<CHAR16> dump(DumpProtocolOnHandle(handle, &gEfiLoadedImageProtocolGuid, TRUE));
    if (dump) PrintFormatAt(AtCursor, AtCursor, u"%s", dump.Get());
  }
  // These two messages show the handle's own value, all 64 bits of it.
  UINT64 value = reinterpret_cast<UINT64>(handle);
  EFI_STATUS result = EFI_SUCCESS;
  BOOLEAN unload = args.Has(u"-n");
  if (!unload) {
    DriverKit::Print(DrvToken::UnloadPrompt, value);
    VOID *answer = nullptr;
    // An error from the prompt becomes the exit status, while an answer of no leaves result as
    // success.
    result = AskUser(AskYesNo, nullptr, &answer);
    // Only a clear yes unloads; a failed prompt or a missing answer counts as no.
    unload = !EFI_ERROR(result) && answer != nullptr && *static_cast<AskAnswer *>(answer) == AnswerYes;
    FreePool(answer);
  }
  if (unload) {
    result = gBS->UnloadImage(handle);
    DriverKit::Print(DrvToken::HandleResult, u"Unload", value, result);
  }
  return DriverModelStatusOf(result);
}
