// Placement new, the one form of new images use. The firmware target has no C++
// library, so it is declared here; the host takes it from <new>.
#pragma once
#include "efi/types.h"

#if EFI_FIRMWARE_TARGET
inline VOID *operator new(size_t, VOID *Where) noexcept { return Where; }
inline VOID *operator new[](size_t, VOID *Where) noexcept { return Where; }
#else
#include <new>
#endif
