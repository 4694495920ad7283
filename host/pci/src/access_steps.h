// How one read or write of the PCI and CPU I/O protocols moves: the element size and how
// far the device address and the buffer step per element (FIFO widths hold the address,
// fill widths the buffer). The three protocols number their widths alike.
#pragma once
#include <cstdint>

#include "efi/status.h"

namespace host {

struct AccessSteps {
  uint64_t size = 1;
  uint64_t address_step = 1;
  uint64_t buffer_step = 1;
};

// False for a width at or past the protocols' Maximum.
inline bool StepsOf(uint32_t width, AccessSteps *steps) {
  if (width >= 12) return false;
  steps->size = 1ULL << (width & 3);
  steps->address_step = (width >= 4 && width < 8) ? 0 : steps->size;
  steps->buffer_step = width >= 8 ? 0 : steps->size;
  return true;
}

// The bytes from the first address to past the last one touched, or false on wrap-around.
inline bool SpanOf(const AccessSteps &steps, uint64_t address, uint64_t count, uint64_t *end) {
  if (count == 0) {
    *end = address;
    return true;
  }
  uint64_t last = 0;
  if (steps.address_step != 0 && count - 1 > (~0ULL - address) / steps.address_step) return false;
  last = address + (count - 1) * steps.address_step;
  if (last > ~0ULL - steps.size) return false;
  *end = last + steps.size;
  return true;
}

// Runs Element(address, buffer) for each element.
template <typename Element>
void ForEachElement(const AccessSteps &steps, uint64_t address, uint64_t count, void *buffer, Element element) {
  uint8_t *at = static_cast<uint8_t *>(buffer);
  for (uint64_t i = 0; i < count; ++i) {
    element(address, at);
    address += steps.address_step;
    at += steps.buffer_step;
  }
}

}  // namespace host
