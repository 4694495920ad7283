// RAM Disk protocol: registers memory as a disk with a RAM-disk device-path node.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/system_table.h"

// Declares the pair of calls that turn a caller's memory range into a disk and take it away again;
// the path Register returns is the key Unregister needs.
#define EFI_RAM_DISK_PROTOCOL_GUID \
  EFI_GUID_INIT(0xab38a0df, 0x6873, 0x44a9, 0x87, 0xe6, 0xd4, 0xeb, 0x56, 0x14, 0x84, 0x49)
inline constexpr EFI_GUID gEfiRamDiskProtocolGuid = EFI_RAM_DISK_PROTOCOL_GUID;

struct EFI_RAM_DISK_PROTOCOL {
  // The memory is used in place, so it must outlive the disk.
  EFI_STATUS(EFIAPI *Register)(UINT64 RamDiskBase, UINT64 RamDiskSize, EFI_GUID *RamDiskType,
                               EFI_DEVICE_PATH_PROTOCOL *ParentDevicePath, EFI_DEVICE_PATH_PROTOCOL **DevicePath);
  EFI_STATUS(EFIAPI *Unregister)(EFI_DEVICE_PATH_PROTOCOL *DevicePath);
};
static_assert(sizeof(EFI_RAM_DISK_PROTOCOL) == 16);
