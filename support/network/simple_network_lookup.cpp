// The Simple Network interface of a handle, or of the handle its device path leads to.
#include "base/globals.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/simple_network.h"
#include "support/network_services.h"

// Asks the handle itself for the protocol first and, failing that, follows its device path to the
// closest handle that carries it. The result is the handle that holds the interface, which may not
// be the one passed in.
EFI_HANDLE FindSimpleNetworkForService(EFI_HANDLE Handle, EFI_SIMPLE_NETWORK_PROTOCOL **Snp) {
  if (Snp) *Snp = nullptr;
  if (!Handle || !gBS) return nullptr;
  VOID *interface = nullptr;
  EFI_HANDLE found = Handle;
  if (gBS->HandleProtocol(Handle, &gEfiSimpleNetworkProtocolGuid, &interface) != EFI_SUCCESS || !interface) {
    VOID *path = nullptr;
    if (gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, &path) != EFI_SUCCESS || !path) return nullptr;
    // LocateDevicePath moves this pointer past the part it matched, so it gets a local one.
    auto *remaining = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
    found = nullptr;
    if (gBS->LocateDevicePath(&gEfiSimpleNetworkProtocolGuid, &remaining, &found) != EFI_SUCCESS) return nullptr;
    interface = nullptr;
    if (gBS->HandleProtocol(found, &gEfiSimpleNetworkProtocolGuid, &interface) != EFI_SUCCESS || !interface)
      return nullptr;
  }
  if (Snp) *Snp = static_cast<EFI_SIMPLE_NETWORK_PROTOCOL *>(interface);
  return found;
}
