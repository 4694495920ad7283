// A function's whole configuration space (the 256-byte header space and the extended space
// after it) read at any offset: what lies past 0xFFF reads 0 and is never touched, so the
// lengths and offsets that a device's own fields give cannot reach outside the buffers.
#pragma once
#include "efi/types.h"
#include "pci/pci_config_decode.h"

class PciConfigView {
 public:
  static constexpr UINTN Size = PciExtendedSpaceStart + PciExtendedSpaceSize;

  PciConfigView(const UINT8 *Config, const UINT8 *Extended) : config_(Config), extended_(Extended) {}

  UINT8 Read8(UINTN Offset) const {
    if (Offset < PciExtendedSpaceStart) return config_[Offset];
    if (Offset < Size && extended_ != nullptr) return extended_[Offset - PciExtendedSpaceStart];
    return 0;
  }
  UINT16 Read16(UINTN Offset) const { return static_cast<UINT16>(Read8(Offset) | Read8(Offset + 1) << 8); }
  UINT32 Read32(UINTN Offset) const {
    return static_cast<UINT32>(Read16(Offset)) | static_cast<UINT32>(Read16(Offset + 2)) << 16;
  }
  UINT64 Read64(UINTN Offset) const {
    return static_cast<UINT64>(Read32(Offset)) | static_cast<UINT64>(Read32(Offset + 4)) << 32;
  }
  // Length cut to what lies inside the space from Offset.
  static UINTN Clamp(UINTN Offset, UINTN Length) {
    if (Offset >= Size) return 0;
    return Length > Size - Offset ? Size - Offset : Length;
  }
  // The extended-space bytes from Offset (at least 0x100), for a dump of Clamp's length.
  const UINT8 *ExtendedAt(UINTN Offset) const { return extended_ + (Offset - PciExtendedSpaceStart); }

 private:
  const UINT8 *config_;
  const UINT8 *extended_;
};
