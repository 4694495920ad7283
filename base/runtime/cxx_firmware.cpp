// The C++ library pieces the compiler references on the firmware target. A class with a
// virtual destructor makes its deleting destructor call operator delete, but images
// never allocate with the library's new, so no delete can be reached: trap if one is.
#include "efi/types.h"

void operator delete(void *) noexcept { __builtin_trap(); }
void operator delete(void *, size_t) noexcept { __builtin_trap(); }
