// openinfo: who has opened each protocol of a handle, and how.
#include "base/guards.h"
#include "driver_command.h"
#include "open_attribute_names.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "shell/protocol_names.h"


// Walks two levels: the protocols installed on the handle, then the open records of each. Exactly
// one handle is accepted. The arrays from the boot services are freed by hand, so every way out
// has to release those it still holds.
SHELL_STATUS EFIAPI OpeninfoCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DriverKit::Start({u"openinfo"}, args, &status)) return status;
  if (args.Count() == 0) {
    DriverKit::Print(DrvToken::TooFewArguments, u"openinfo");
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 1) {
    DriverKit::Print(DrvToken::TooManyArguments, u"openinfo");
    return SHELL_INVALID_PARAMETER;
  }
  EFI_HANDLE handle = HandleFromText(args.At(1));
  if (handle == nullptr) {
    DriverKit::Print(DrvToken::HandleNotFound, u"openinfo", args.At(1));
    return SHELL_INVALID_PARAMETER;
  }
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  EFI_STATUS result = gBS->ProtocolsPerHandle(handle, &guids, &count);
  if (!EFI_ERROR(result)) {
    DriverKit::Print(DrvToken::OpeninfoHandle, HandleNumber(handle), handle);
    for (UINTN i = 0; i < count; ++i) {
      PoolPtr<CHAR16> name(LookupProtocolName(guids[i], nullptr));
      // A protocol without a known name is left out together with its open records.
      if (!name) continue;
      PrintFormatAt(AtCursor, AtCursor, u"%H%s%N\r\n", name.Get());
      EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
      UINTN entryCount = 0;
      result = gBS->OpenProtocolInformation(handle, guids[i], &entries, &entryCount);
      if (EFI_ERROR(result)) continue;
      for (UINTN e = 0; e < entryCount; ++e) {
        const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &entry = entries[e];
        const CHAR16 *driver = GetDriverDisplayName(entry.AgentHandle, nullptr);
        UINT32 controller = HandleNumber(entry.ControllerHandle);
        // Handle number 0 means the record has no controller to show, so the message without that
        // column is used.
        if (controller != 0)
          DriverKit::Print(DrvToken::OpeninfoEntry, HandleNumber(entry.AgentHandle), controller, entry.OpenCount,
                           OpenAttributeName(entry.Attributes), driver);
        else
          DriverKit::Print(DrvToken::OpeninfoEntryNoController, HandleNumber(entry.AgentHandle), entry.OpenCount,
                           OpenAttributeName(entry.Attributes), driver);
        // Checked after each record, so a long list can be stopped. Both arrays are still held
        // here, while name frees itself.
        if (ClientBreakRequested()) {
          gBS->FreePool(entries);
          gBS->FreePool(guids);
          return SHELL_ABORTED;
        }
      }
      gBS->FreePool(entries);
    }
    // Frees only the array; the GUIDs it points to belong to the firmware.
    gBS->FreePool(guids);
  }
  if (EFI_ERROR(result)) {
    DriverKit::Print(DrvToken::HandleNotFound, u"openinfo", args.At(1));
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}
