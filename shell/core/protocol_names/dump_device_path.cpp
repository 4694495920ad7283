// The device-path dumps (DevicePath, ImageDevicePath) and the drivers a bus prefers.
#include "base/globals.h"
#include "base/string.h"
#include "efi/protocol/bus_specific_driver_override.h"
#include "efi/protocol/loaded_image.h"
#include "protocol_dumps.h"
#include "shell/handle_info.h"
#include "support/device_path_text.h"

namespace {

// Terse texts longer than this keep only their end.
constexpr UINTN TerseDevicePathLimit = 30;
// With the two leading dots, a shortened text comes to 30 characters, exactly the limit.
constexpr UINTN TerseDevicePathTail = 28;

CHAR16 *DumpDevicePathProtocol(EFI_HANDLE Handle, const EFI_GUID &Protocol, BOOLEAN Verbose) {
  auto *path = OpenForDump<EFI_DEVICE_PATH_PROTOCOL>(Handle, Protocol);
  if (path == nullptr) return nullptr;
  PoolPtr<CHAR16> text(ConvertDevicePathToText(path, TRUE, TRUE));
  // The protocol is closed only after the conversion, since path points at the interface's own
  // data.
  gBS->CloseProtocol(Handle, &Protocol, gImageHandle, nullptr);
  if (!text) return nullptr;
  if (Verbose) return DumpText().Format(u"  %s", text.Get()).Take();
  UINTN length = StrLen(text.Get());
  // Release hands the pool text itself to the caller; the other returns build a new string, and
  // the converted one is freed here.
  if (length <= TerseDevicePathLimit) return text.Release();
  // A text of 50 characters is cut from offset 50 - 28 = 22. The end is kept because it holds the
  // nodes that tell similar paths apart.
  return DumpText().Format(u"..%s", text.Get() + length - TerseDevicePathTail).Take();
}

}  // namespace

CHAR16 *DumpDevicePath(EFI_HANDLE Handle, BOOLEAN Verbose) {
  return DumpDevicePathProtocol(Handle, gEfiDevicePathProtocolGuid, Verbose);
}

CHAR16 *DumpLoadedImageDevicePath(EFI_HANDLE Handle, BOOLEAN Verbose) {
  return DumpDevicePathProtocol(Handle, gEfiLoadedImageDevicePathProtocolGuid, Verbose);
}

CHAR16 *DumpBusSpecificDriverOverride(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *bus = OpenForDump<EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL>(Handle, gEfiBusSpecificDriverOverrideProtocolGuid);
  if (bus == nullptr) return nullptr;
  DumpText text;
  // A null handle asks for the first driver. Each call then replaces it with the next one, so it
  // must be passed back unchanged.
  EFI_HANDLE driver = nullptr;
  while (!text.Failed() && !EFI_ERROR(bus->GetDriver(bus, &driver))) {
    auto *image = OpenForDump<EFI_LOADED_IMAGE_PROTOCOL>(driver, gEfiLoadedImageProtocolGuid);
    // A driver handle without a loaded image is still listed, with a null file text.
    PoolPtr<CHAR16> file(image != nullptr ? ConvertDevicePathToText(image->FilePath, TRUE, TRUE) : nullptr);
    text.String(DumpToken::OverrideDriver, static_cast<UINT32>(IndexFromHandle(driver)), file.Get());
  }
  return text.Take();
}
