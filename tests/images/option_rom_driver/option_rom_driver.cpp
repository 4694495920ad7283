// Started from an option ROM image, this driver prints "option ROM driver started from "
// and its LoadedImage file path as text, then stays resident.
#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/loaded_image.h"
#include "support/device_path_text.h"
#include "support/print.h"

extern "C" EFI_STATUS EFIAPI OptionRomTestDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, const_cast<EFI_GUID *>(&gEfiLoadedImageProtocolGuid),
                                          reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  PoolPtr<CHAR16> path(ConvertDevicePathToText(loaded->FilePath, TRUE, FALSE));
  PrintToConsole(u"option ROM driver started from %s\r\n", path ? path.Get() : u"(no path)");
  return EFI_SUCCESS;
}
