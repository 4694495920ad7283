// devices: one line for each controller that drivers manage.
#include "base/guards.h"
#include "driver_command.h"
#include "efi/protocol/driver_configuration.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "handle_relations_view.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"

namespace {

// Prints a row for each named handle that has a parent, a managing driver or a child.
// DevicesCommandMain checks the arguments, prints the heading in table or SFO form, then walks a
// null-ended handle array. Three relation sets gathered per handle decide whether it is shown, its
// type letter and its counts.
const ArgSpec DevicesFlags[] = {{u"-sfo", ArgSwitch}, {u"-l", ArgValue}, {nullptr, ArgTableEnd}};

}  // namespace

SHELL_STATUS EFIAPI DevicesCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"devices", DevicesFlags}, args, &status)) return status;
  if (args.Count() > 0) {
    DriverKit::Print(DrvToken::TooManyArguments, u"devices");
    return SHELL_INVALID_PARAMETER;
  }
  if (LanguageFlagLacksValue(args, u"devices")) return SHELL_INVALID_PARAMETER;
  PoolPtr<CHAR8> language(LanguageFromText(args.Value(u"-l")));
  BOOLEAN sfo = args.Has(u"-sfo");
  if (sfo)
    PrintHiiAt(AtCursor, AtCursor, language.Get(), DrvToken::SfoHeader, gDriverHiiHandle, u"devices");
  else
    PrintHiiAt(AtCursor, AtCursor, language.Get(), DrvToken::DevicesHeading, gDriverHiiHandle);

  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(nullptr));
  // Without a list only the heading appears, and the command still succeeds.
  if (!handles) return SHELL_SUCCESS;
  for (EFI_HANDLE *walk = handles.Get(); *walk != nullptr; ++walk) {
    EFI_HANDLE handle = *walk;
    PoolPtr<CHAR16> name(
        DeviceNameOf(handle, EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH, language.Get()));
    HandleSet children, parents, drivers;
    ChildrenOf(handle, children);
    ParentsOf(handle, parents);
    ManagingDriversOf(handle, drivers);
    // A handle outside the driver model has three empty sets and gets no row, nor does one without
    // a name.
    if (name && (parents.Count > 0 || drivers.Count > 0 || children.Count > 0)) {
      // The parent test comes first: a handle without parents is R even with five children. One
      // parent and two children give B, one parent and no child D.
      CHAR16 type = parents.Count == 0 ? u'R' : children.Count > 0 ? u'B' : u'D';
      BOOLEAN configurable = FALSE;
      BOOLEAN diagnosable = FALSE;
      for (UINTN i = 0; i < drivers.Count; ++i) {
        // Both marks are looked up on the managing drivers' handles, not on the device's own, and
        // one driver that qualifies is enough.
        if (HandleHasProtocol(drivers[i], gEfiDriverConfigurationProtocolGuid)) configurable = TRUE;
        if (HandleHasProtocol(drivers[i], gEfiDriverDiagnosticsProtocolGuid) ||
            HandleHasProtocol(drivers[i], gEfiDriverDiagnostics2ProtocolGuid))
          diagnosable = TRUE;
      }
      CHAR16 yes = sfo ? u'Y' : u'X';
      CHAR16 no = sfo ? u'N' : u'-';
      PrintHiiAt(AtCursor, AtCursor, language.Get(), sfo ? DrvToken::DevicesSfoLine : DrvToken::DevicesLine,
                 gDriverHiiHandle, HandleNumber(handle), static_cast<UINTN>(type),
                 static_cast<UINTN>(configurable ? yes : no), static_cast<UINTN>(diagnosable ? yes : no),
                 static_cast<UINT32>(parents.Count), static_cast<UINT32>(drivers.Count),
                 static_cast<UINT32>(children.Count), name.Get());
    }
    // Outside the row's condition, so a break also works during a long run of skipped handles.
    if (ClientBreakRequested()) return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}
