// The PCI Root Bridge I/O instances of the platform, for pci, mm and dmem: the handles,
// each bridge's protocol with its address-space descriptors, and what a bridge covers.
#pragma once
#include "base/guards.h"
#include "efi/acpi_address_space.h"
#include "efi/protocol/pci_root_bridge_io.h"

// Every handle with PCI Root Bridge I/O into *Handles (freed with it): EFI_NOT_FOUND when
// there is none, EFI_OUT_OF_RESOURCES.
EFI_STATUS LocateRootBridgeHandles(PoolPtr<EFI_HANDLE> &Handles, UINTN *Count);

// The protocol on Handle and its descriptors; a bridge whose Configuration answers
// EFI_UNSUPPORTED has none (*Descriptors null) and that is a success.
EFI_STATUS GetRootBridgeAndRanges(EFI_HANDLE Handle, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL **RootBridge,
                                  const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR **Descriptors);

// Walks the descriptors up to the end tag; anything but an address-space descriptor (or
// more than a bridge can sensibly hold) ends the walk too.
class DescriptorWalk {
 public:
  explicit DescriptorWalk(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *First) : at_(First) {}
  // The next descriptor, or null at the end.
  const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Next();

 private:
  const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *at_;
  UINTN seen_ = 0;
};

// TRUE when a descriptor of ResourceType holds Value between its minimum and maximum.
BOOLEAN DescriptorsCover(const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *Descriptors, UINT8 ResourceType, UINT64 Value);

// The root-bridge configuration address of a function's register: an extended register
// (0x100 and above) in bits 32-63 with the register byte 0.
constexpr UINT64 PciConfigAddress(UINT64 Bus, UINT64 Device, UINT64 Function, UINT64 Register) {
  UINT64 address = EFI_PCI_ADDRESS(Bus, Device, Function, 0);
  return Register >= 0x100 ? address | (Register << 32) : address | Register;
}
