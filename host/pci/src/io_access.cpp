/*
 * Moves runs of elements between a caller's buffer and either the simulated I/O ports or the
 * process's own memory. Both functions turn the width into steps, check alignment and span for the
 * whole run, then copy element by element, so a refused request has moved nothing. The only state
 * is the IoSpace the caller passes in.
 */
#include "io_access.h"

#include <cstring>

#include "access_steps.h"

namespace host {

namespace {

// The memory side goes through a volatile pointer of the element's size, so the compiler keeps
// each access; the buffer side uses memcpy because it may be unaligned.
template <typename Unit>
void Volatile(uint64_t address, uint8_t *buffer, bool write) {
  volatile Unit *at = reinterpret_cast<volatile Unit *>(address);
  Unit value;
  if (write) {
    std::memcpy(&value, buffer, sizeof value);
    *at = value;
  } else {
    value = *at;
    std::memcpy(buffer, &value, sizeof value);
  }
}

}  // namespace

EFI_STATUS IoSpaceAccess(IoSpace &space, uint32_t width, uint64_t address, uint64_t count, void *buffer, bool write) {
  AccessSteps steps;
  if (!StepsOf(width, &steps) || buffer == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t end = 0;
  if ((address & (steps.size - 1)) != 0) return EFI_UNSUPPORTED;
  // Four bytes at port 0xFFFC end at 0x10000, which is allowed; a second element would end at
  // 0x10004 and is refused.
  if (!SpanOf(steps, address, count, &end) || end > IoSpace::kSize) return EFI_UNSUPPORTED;
  ForEachElement(steps, address, count, buffer, [&](uint64_t port, uint8_t *at) {
    if (write) std::memcpy(space.at(port), at, steps.size);
    else std::memcpy(at, space.at(port), steps.size);
  });
  return EFI_SUCCESS;
}

EFI_STATUS ProcessorMemoryAccess(uint32_t width, uint64_t address, uint64_t count, void *buffer, bool write) {
  AccessSteps steps;
  if (!StepsOf(width, &steps) || buffer == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t end = 0;
  if ((address & (steps.size - 1)) != 0 || !SpanOf(steps, address, count, &end)) return EFI_UNSUPPORTED;
  ForEachElement(steps, address, count, buffer, [&](uint64_t at, uint8_t *data) {
    switch (steps.size) {
      case 1: Volatile<uint8_t>(at, data, write); break;
      case 2: Volatile<uint16_t>(at, data, write); break;
      case 4: Volatile<uint32_t>(at, data, write); break;
      default: Volatile<uint64_t>(at, data, write); break;
    }
  });
  return EFI_SUCCESS;
}

}  // namespace host
