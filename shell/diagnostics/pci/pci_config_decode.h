// Decoding of one function's configuration space for pci -i: the common header, the search
// for the PCI Express capability, and the PCI Express capability and extended capabilities.
#pragma once
#include "efi/types.h"

constexpr UINTN PciConfigHeaderSpace = 0x100;    // the space every function has
constexpr UINTN PciExtendedSpaceStart = 0x100;   // the PCI Express extended space
constexpr UINTN PciExtendedSpaceSize = 0xF00;    // 0x100 to 0xFFF

// Which extended capabilities to decode: all, or only the one of Id.
struct PcieDecodeChoice {
  BOOLEAN OnlyOne;
  UINT16 Id;
};

// The offset of the PCI Express capability (ID 0x10) in the 256-byte Config, or 0 when the
// function lists none. The walk stops at a pointer below 0x40 or not a multiple of 4, one
// that points to itself, and after 48 capabilities (a longer chain holds a loop).
UINT8 FindPcieCapability(const UINT8 *Config);

// The header fields (vendor and device, command, status, revision, BIST, cache line size,
// latency timer, header type, class).
VOID PrintPciHeader(const UINT8 *Config);

// The PCI Express capability at Capability of Config, then the extended capabilities of
// Extended (the 0xF00 bytes from 0x100). Ends quietly on a break.
VOID PrintPcieDecoding(const UINT8 *Config, UINT8 Capability, const UINT8 *Extended, const PcieDecodeChoice &Choice);
