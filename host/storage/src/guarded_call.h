// Protocol members are called from images built without exceptions: nothing may unwind
// out of them, so a host failure becomes a status at the boundary.
#pragma once

#include <new>

#include "efi/status.h"

namespace host::storage {

template <typename Body>
EFI_STATUS Guarded(Body &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return EFI_OUT_OF_RESOURCES;
  } catch (...) {
    return EFI_DEVICE_ERROR;
  }
}

}  // namespace host::storage
