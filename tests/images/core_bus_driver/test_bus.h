// Protocols of the host core's test bus driver, shared by the image and its tests.
//
// A controller that carries TEST_BUS_PROTOCOL is a bus with ChildCount children (at most
// TEST_BUS_MAX_CHILDREN). The driver gives each child a device path (the controller's,
// when it has one, with a controller node numbered by the child's index) and
// TEST_CHILD_PROTOCOL. A remaining device path that is a controller node asks for that
// child only; an end node for none.
#pragma once
#include "efi/protocol/device_path.h"

#define TEST_BUS_PROTOCOL_GUID \
  EFI_GUID_INIT(0x6a0f3c1e, 0x52d4, 0x4b8e, 0x9f, 0x21, 0x3c, 0x57, 0x0b, 0x9e, 0x41, 0x10)
#define TEST_CHILD_PROTOCOL_GUID \
  EFI_GUID_INIT(0x6a0f3c1e, 0x52d4, 0x4b8e, 0x9f, 0x21, 0x3c, 0x57, 0x0b, 0x9e, 0x41, 0x11)
#define TEST_BUS_DRIVER_VERSION 0x10
#define TEST_BUS_MAX_CHILDREN 4

struct TEST_BUS_PROTOCOL {
  UINT32 ChildCount;
};
static_assert(sizeof(TEST_BUS_PROTOCOL) == 4);

struct TEST_CHILD_PROTOCOL {
  UINT32 Index;
  EFI_HANDLE Parent;
};
static_assert(sizeof(TEST_CHILD_PROTOCOL) == 16 && offsetof(TEST_CHILD_PROTOCOL, Parent) == 8);
