// Device Path Utilities protocol.
#pragma once
#include "efi/protocol/device_path.h"

// Measures, copies, joins and splits device paths so that callers need not handle the end nodes
// themselves. The building functions leave their inputs untouched and return a new pool allocation
// that the caller frees, or null when memory runs out.
#define EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID \
  EFI_GUID_INIT(0x0379be4e, 0xd706, 0x437d, 0xb0, 0x37, 0xed, 0xb8, 0x2f, 0xb7, 0x72, 0xa4)
inline constexpr EFI_GUID gEfiDevicePathUtilitiesProtocolGuid = EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID;

struct EFI_DEVICE_PATH_UTILITIES_PROTOCOL {
  // Counts bytes including the end node; a null path gives 0.
  UINTN(EFIAPI *GetDevicePathSize)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *DuplicateDevicePath)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);
  // Src1's end node is dropped and Src2's is kept: two 10-byte paths, each a PCI node and an end
  // node, join into 16 bytes.
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *AppendDevicePath)(const EFI_DEVICE_PATH_PROTOCOL *Src1,
                                                       const EFI_DEVICE_PATH_PROTOCOL *Src2);
  // DeviceNode is a single node without an end node; the result gets its own terminator.
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *AppendDeviceNode)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                       const EFI_DEVICE_PATH_PROTOCOL *DeviceNode);
  // Unlike AppendDevicePath, keeps the two as alternatives with an end-of-instance node between
  // them.
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *AppendDevicePathInstance)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                               const EFI_DEVICE_PATH_PROTOCOL *DevicePathInstance);
  // Returns a copy of the next instance and advances *DevicePathInstance past it.
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *GetNextDevicePathInstance)(EFI_DEVICE_PATH_PROTOCOL **DevicePathInstance,
                                                                UINTN *DevicePathInstanceSize);
  BOOLEAN(EFIAPI *IsDevicePathMultiInstance)(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);
  // NodeLength includes the 4-byte header, so a smaller value yields null.
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *CreateDeviceNode)(UINT8 NodeType, UINT8 NodeSubType, UINT16 NodeLength);
};
static_assert(sizeof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL) == 64 &&
              offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, AppendDevicePath) == 16 &&
              offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, GetNextDevicePathInstance) == 40 &&
              offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, CreateDeviceNode) == 56);
