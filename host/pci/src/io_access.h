// The two spaces every hosted access protocol reaches: the I/O space and the process's
// own memory. Status codes as CPU I/O 2 and the root bridge give them.
#pragma once
#include <cstdint>

#include "efi/status.h"
#include "host/pci.h"

namespace host {

// Count elements of Width at Address of the I/O space: EFI_INVALID_PARAMETER for a bad
// width or a null buffer, EFI_UNSUPPORTED for an unaligned port or a range past 0xFFFF.
EFI_STATUS IoSpaceAccess(IoSpace &space, uint32_t width, uint64_t address, uint64_t count, void *buffer, bool write);

// Count elements of Width at Address of the process's memory, each access of its full
// width (EFI_UNSUPPORTED when unaligned). An address nothing is mapped at faults, as it would on the processor.
EFI_STATUS ProcessorMemoryAccess(uint32_t width, uint64_t address, uint64_t count, void *buffer, bool write);

}  // namespace host
