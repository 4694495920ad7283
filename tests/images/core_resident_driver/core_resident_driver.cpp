// Test driver for the host core that stays resident and cannot be unloaded. With the load
// option "fail" its entry fails instead, so the loader must unload it.
#include "base/globals.h"
#include "efi/protocol/loaded_image.h"
#include "test_resident.h"

namespace {

EFI_GUID ResidentGuid = TEST_RESIDENT_PROTOCOL_GUID;
EFI_GUID LoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
TEST_RESIDENT_PROTOCOL Protocol;

}  // namespace

extern "C" EFI_STATUS EFIAPI CoreTestResidentDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ++Protocol.Starts;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &LoadedImageGuid, reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  const auto *options = static_cast<const CHAR16 *>(loaded->LoadOptions);
  if (options != nullptr && options[0] == u'f') return EFI_DEVICE_ERROR;
  EFI_HANDLE handle = ImageHandle;
  return gBS->InstallProtocolInterface(&handle, &ResidentGuid, EFI_NATIVE_INTERFACE, &Protocol);
}
