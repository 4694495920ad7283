// A boot target for Setupra's tests: prints "BootCurrent" as it finds it and the size of
// its load options, then leaves with EFI_NOT_READY and the exit data "boot target ran",
// so a test sees that the status and the exit data come back to the boot path.
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/global_variable.h"
#include "efi/protocol/loaded_image.h"
#include "support/print.h"

extern "C" EFI_STATUS EFIAPI BootTargetMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  UINT16 current = 0;
  UINTN size = sizeof current;
  EFI_STATUS status = gRT->GetVariable(u"BootCurrent", &gEfiGlobalVariableGuid, nullptr, &size, &current);
  if (EFI_ERROR(status))
    PrintToConsole(u"boot target: no BootCurrent (%r)\r\n", status);
  else
    PrintToConsole(u"boot target: BootCurrent=%04x\r\n", current);
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, &interface)))
    PrintToConsole(u"boot target: %d bytes of load options\r\n",
                   static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface)->LoadOptionsSize);
  static const CHAR16 kMessage[] = u"boot target ran";
  auto *data = static_cast<CHAR16 *>(AllocateCopyPool(sizeof kMessage, kMessage));
  return gBS->Exit(ImageHandle, EFI_NOT_READY, data ? sizeof kMessage : 0, data);
}
