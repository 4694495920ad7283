// Partition Information protocol: the kind of the partition a handle stands for.
#pragma once
#include "efi/system_table.h"

#define EFI_PARTITION_INFO_PROTOCOL_GUID \
  EFI_GUID_INIT(0x8cf2f62c, 0xbc9b, 0x4821, 0x80, 0x8d, 0xec, 0x9e, 0xc4, 0x21, 0xa1, 0xa0)
inline constexpr EFI_GUID gEfiPartitionInfoProtocolGuid = EFI_PARTITION_INFO_PROTOCOL_GUID;

#define EFI_PARTITION_INFO_PROTOCOL_REVISION 0x0001000
#define PARTITION_TYPE_OTHER 0x00
#define PARTITION_TYPE_MBR 0x01
#define PARTITION_TYPE_GPT 0x02

#pragma pack(push, 1)
struct EFI_PARTITION_INFO_PROTOCOL {
  UINT32 Revision;
  UINT32 Type;    // PARTITION_TYPE_*
  UINT8 System;   // 1: an EFI system partition
  UINT8 Reserved[7];
  // The partition's MBR record (16 bytes) or GPT entry (128 bytes), by Type.
  UINT8 Info[128];
};
#pragma pack(pop)
static_assert(offsetof(EFI_PARTITION_INFO_PROTOCOL, System) == 8 && offsetof(EFI_PARTITION_INFO_PROTOCOL, Info) == 16 &&
              sizeof(EFI_PARTITION_INFO_PROTOCOL) == 144);
