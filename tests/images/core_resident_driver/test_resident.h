// The protocol the host core's test resident driver installs on its image handle.
#pragma once
#include "efi/types.h"

#define TEST_RESIDENT_PROTOCOL_GUID \
  EFI_GUID_INIT(0x1d7e9b20, 0x83a5, 0x4c6f, 0xb2, 0x0d, 0x5e, 0x91, 0x7a, 0x3c, 0x08, 0x44)

// Starts counts how often the entry ran in this copy of the driver (its own globals).
struct TEST_RESIDENT_PROTOCOL {
  UINT32 Starts;
};
static_assert(sizeof(TEST_RESIDENT_PROTOCOL) == 4);
