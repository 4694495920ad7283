// The controller of the driver-health test driver: its health now, and how often the
// driver has been started on it (tests read both through the protocol).
#pragma once
#include "efi/protocol/driver_health.h"

#define TEST_HEALTH_CONTROLLER_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc0, 0x04)
struct TEST_HEALTH_CONTROLLER_PROTOCOL {
  EFI_DRIVER_HEALTH_STATUS Health;
  UINT32 Starts;
};
