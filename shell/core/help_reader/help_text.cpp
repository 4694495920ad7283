// The help-text reader's entry: the registration's page, a dynamic command's, then the
// ".man" file, then the ".efi" image.
#include "base/guards.h"
#include "help_pages.h"
#include "shell/command_registration.h"
#include "shell/help_reader.h"
#include "support/hii.h"

namespace {

// The page text of a registered or dynamic command, a pool string; null when it has none.
CHAR16 *RegisteredPageText(const CHAR16 *Command) {
  if (CommandEntry *entry = FindCommandEntry(Command)) {
    if (CHAR16 *text = LookupHiiText(entry->HiiHandle, entry->HelpToken, nullptr)) return text;
  }
  if (EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *dynamic = DynamicCommandByName(Command)) {
    if (dynamic->GetHelp != nullptr) return dynamic->GetHelp(dynamic, "en");
  }
  return nullptr;
}

}  // namespace

EFI_STATUS GetCommandHelpText(const CHAR16 *ManFileName, const CHAR16 *Command, const CHAR16 *Sections,
                              CHAR16 **HelpText) {
  if (ManFileName == nullptr || Command == nullptr || HelpText == nullptr) return EFI_INVALID_PARAMETER;
  *HelpText = nullptr;

  PoolPtr<CHAR16> page(RegisteredPageText(Command));
  if (page) {
    const CHAR16 *body = page.Get();
    EFI_STATUS status = FindHelpTitle(&body, Command);
    if (EFI_ERROR(status)) return status;
    CHAR16 *result = nullptr;
    UINTN capacity = 0;
    status = ExtractHelpSections(body, Sections, &result, &capacity);
    if (EFI_ERROR(status)) {
      FreePool(result);
      return status;
    }
    *HelpText = result;
    return EFI_SUCCESS;
  }

  EFI_STATUS status = ReadHelpFromManFile(ManFileName, Command, Sections, HelpText);
  if (!EFI_ERROR(status)) return status;
  return ReadHelpFromImage(ManFileName, Command, Sections, HelpText);
}
