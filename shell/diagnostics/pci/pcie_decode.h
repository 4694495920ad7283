// The two halves of the PCI Express decoding (pci_config_decode.h joins them).
#pragma once
#include "pci/pci_config_view.h"

// The capability structure at Capability; FALSE when a break ended it.
BOOLEAN PrintPcieCapability(const PciConfigView &View, UINT8 Capability);

// The extended capabilities from 0x100. The walk stops at an offset below 0x100, above
// 0xFFC, not a multiple of 4 or seen before, at a header with ID or version 0, and on a
// break. Capability is the PCI Express capability's offset (for the lane count).
VOID PrintPcieExtendedCapabilities(const PciConfigView &View, UINT8 Capability, const PcieDecodeChoice &Choice);
