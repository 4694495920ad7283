// Protocols of the test driver that the shell's load command loads, shared by the image
// and its tests.
//
// At its entry the driver makes one controller: a new handle carrying
// TEST_LOADED_CONTROLLER_PROTOCOL. Its driver binding starts on that controller (and on no
// other) by installing TEST_STARTED_CONTROLLER_PROTOCOL there. So after a load the
// controller shows that the driver ran, and after a connect that it was started.
#pragma once
#include "efi/types.h"

#define TEST_LOADED_CONTROLLER_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3b9e6a41, 0x7c2d, 0x4f18, 0xa6, 0x0b, 0x5d, 0x84, 0x1e, 0xc2, 0x97, 0x30)
#define TEST_STARTED_CONTROLLER_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3b9e6a41, 0x7c2d, 0x4f18, 0xa6, 0x0b, 0x5d, 0x84, 0x1e, 0xc2, 0x97, 0x31)

struct TEST_LOADED_CONTROLLER_PROTOCOL {
  UINT32 Loads;  // entries of the driver so far
};
static_assert(sizeof(TEST_LOADED_CONTROLLER_PROTOCOL) == 4);

struct TEST_STARTED_CONTROLLER_PROTOCOL {
  UINT32 Starts;
};
static_assert(sizeof(TEST_STARTED_CONTROLLER_PROTOCOL) == 4);
