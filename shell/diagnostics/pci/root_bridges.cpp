/*
 * Finds the PCI root bridges of the platform and answers whether a bus number or address lies in
 * the ranges that one of them reports. LocateRootBridgeHandles gives the handles,
 * GetRootBridgeAndRanges turns one handle into its protocol and descriptor list, and
 * DescriptorsCover searches that list through DescriptorWalk. A null list means that the bridge
 * does not report its ranges.
 */
#include "pci/root_bridges.h"

#include "base/globals.h"

namespace {

// More descriptors than any root bridge reports: a list without its end tag stops here.
constexpr UINTN MaxDescriptors = 64;

}  // namespace

EFI_STATUS LocateRootBridgeHandles(PoolPtr<EFI_HANDLE> &Handles, UINTN *Count) {
  EFI_HANDLE first = nullptr;
  UINTN size = sizeof first;
  // Tries with room for one handle; if there are more, the call fails with EFI_BUFFER_TOO_SMALL
  // and leaves the needed bytes in size.
  EFI_STATUS status = gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, &first);
  if (status == EFI_BUFFER_TOO_SMALL) {
    Handles.Reset(static_cast<EFI_HANDLE *>(AllocateZeroPool(size)));
    if (!Handles) return EFI_OUT_OF_RESOURCES;
    status = gBS->LocateHandle(ByProtocol, &gEfiPciRootBridgeIoProtocolGuid, nullptr, &size, Handles.Get());
  } else if (!EFI_ERROR(status)) {
    // The single handle is copied to pool memory, so Handles owns a buffer in both cases.
    Handles.Reset(static_cast<EFI_HANDLE *>(AllocateZeroPool(sizeof first)));
    if (!Handles) return EFI_OUT_OF_RESOURCES;
    Handles.Get()[0] = first;
  }
  // Also catches a failure of the second call; Count is then left unset.
  if (EFI_ERROR(status)) return status;
  *Count = size / sizeof(EFI_HANDLE);
  return *Count == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS GetRootBridgeAndRanges(EFI_HANDLE Handle, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL **RootBridge,
                                  const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR **Descriptors) {
  *Descriptors = nullptr;
  EFI_STATUS status =
      gBS->HandleProtocol(Handle, &gEfiPciRootBridgeIoProtocolGuid, reinterpret_cast<VOID **>(RootBridge));
  if (EFI_ERROR(status)) return status;
  VOID *resources = nullptr;
  status = (*RootBridge)->Configuration(*RootBridge, &resources);
  // A bridge without this function is still usable, so this counts as success with null
  // Descriptors.
  if (status == EFI_UNSUPPORTED) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  *Descriptors = static_cast<const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *>(resources);
  return EFI_SUCCESS;
}

const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *DescriptorWalk::Next() {
  // Tests for the end before reading Desc, so a null list is not touched.
  if (at_ == nullptr || seen_ == MaxDescriptors || at_->Desc != ACPI_ADDRESS_SPACE_DESCRIPTOR) return nullptr;
  const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *current = at_;
  ++at_;
  ++seen_;
  return current;
}

// Both ends of a range belong to it: 0x00 to 0x3F covers 0x3F but not 0x40.
BOOLEAN DescriptorsCover(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Descriptors, UINT8 ResourceType, UINT64 Value) {
  DescriptorWalk walk(Descriptors);
  for (const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *d = walk.Next(); d != nullptr; d = walk.Next())
    if (d->ResType == ResourceType && Value >= d->AddrRangeMin && Value <= d->AddrRangeMax) return TRUE;
  return FALSE;
}
