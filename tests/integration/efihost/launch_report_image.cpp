// Test image: prints what the platform gave it, its load options and whether the device
// it was loaded from carries a file system, then returns.
#include "base/globals.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/simple_text_output.h"

namespace {
void Print(const CHAR16 *text) { gST->ConOut->OutputString(gST->ConOut, text); }
}  // namespace

extern "C" EFI_STATUS EFIAPI LaunchReportMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = SystemTable->BootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                                                reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  Print(u"options: ");
  if (loaded->LoadOptions != nullptr) Print(static_cast<const CHAR16 *>(loaded->LoadOptions));
  VOID *file_system = nullptr;
  bool on_volume = loaded->DeviceHandle != nullptr &&
                   !EFI_ERROR(SystemTable->BootServices->HandleProtocol(
                       loaded->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, &file_system));
  Print(on_volume ? u"\r\ndevice: volume\r\n" : u"\r\ndevice: none\r\n");
  return EFI_SUCCESS;
}
