// NVM Express Pass Thru protocol: admin and I/O commands sent to an NVMe controller.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/system_table.h"

// Defines how a caller sends raw NVMe commands through a controller's driver. The caller fills a
// command, points a packet at it and at the data and completion buffers, and hands the packet to
// PassThru. The other methods walk the namespaces and translate between namespace IDs and device
// path nodes.
#define EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL_GUID \
  EFI_GUID_INIT(0x52c78312, 0x8edc, 0x4233, 0x98, 0xf2, 0x1a, 0x1a, 0xa5, 0xe3, 0x88, 0xa5)
inline constexpr EFI_GUID gEfiNvmExpressPassThruProtocolGuid = EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL_GUID;

struct EFI_NVM_EXPRESS_PASS_THRU_MODE {
  UINT32 Attributes;
  // Required alignment of the transfer buffers in bytes; 0 and 1 both mean none.
  UINT32 IoAlign;
  UINT32 NvmeVersion;
};

// Which CDWs of a command are valid.
#define CDW2_VALID 0x01
// Bits are combined in Flags: a command using CDW10 and CDW11 sets 0x04 | 0x08 = 0x0C. They skip
// from CDW3 to CDW10, as the command structure does.
#define CDW3_VALID 0x02
#define CDW10_VALID 0x04
#define CDW11_VALID 0x08
#define CDW12_VALID 0x10
#define CDW13_VALID 0x20
#define CDW14_VALID 0x40
#define CDW15_VALID 0x80

#define NVME_ADMIN_QUEUE 0x00
#define NVME_IO_QUEUE 0x01

struct EFI_NVM_EXPRESS_COMMAND {
  UINT32 Cdw0;  // opcode in bits 0-7, fused operation in bits 8-9
  UINT8 Flags;
  UINT32 Nsid;
  UINT32 Cdw2, Cdw3, Cdw10, Cdw11, Cdw12, Cdw13, Cdw14, Cdw15;
};
// This is the caller's form, 12 + 8 * 4 = 44 bytes, not the 64-byte entry a controller reads from
// its queue.
static_assert(offsetof(EFI_NVM_EXPRESS_COMMAND, Nsid) == 8 && sizeof(EFI_NVM_EXPRESS_COMMAND) == 44);

struct EFI_NVM_EXPRESS_COMPLETION {
  UINT32 DW0, DW1, DW2, DW3;
};

struct EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET {
  UINT64 CommandTimeout;  // 100 ns units
  VOID *TransferBuffer;
  UINT32 TransferLength;
  VOID *MetadataBuffer;
  UINT32 MetadataLength;
  UINT8 QueueType;
  EFI_NVM_EXPRESS_COMMAND *NvmeCmd;
  EFI_NVM_EXPRESS_COMPLETION *NvmeCompletion;
};
// QueueType at 36 is followed by three padding bytes, which put NvmeCmd at 40.
static_assert(offsetof(EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET, TransferLength) == 16 &&
              offsetof(EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET, QueueType) == 36 &&
              offsetof(EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET, NvmeCmd) == 40 &&
              sizeof(EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET) == 56);

struct EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL {
  EFI_NVM_EXPRESS_PASS_THRU_MODE *Mode;
  // NamespaceId must agree with Nsid in the command. With a NULL Event the call blocks; otherwise
  // the packet and its buffers must stay valid until the event is signalled.
  EFI_STATUS(EFIAPI *PassThru)(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *This, UINT32 NamespaceId,
                               EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET *Packet, EFI_EVENT Event);
  // Start with *NamespaceId at 0xFFFFFFFF and pass each result back in until EFI_NOT_FOUND.
  EFI_STATUS(EFIAPI *GetNextNamespace)(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *This, UINT32 *NamespaceId);
  // Allocates the node from pool; the caller frees it.
  EFI_STATUS(EFIAPI *BuildDevicePath)(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *This, UINT32 NamespaceId,
                                      EFI_DEVICE_PATH_PROTOCOL **DevicePath);
  EFI_STATUS(EFIAPI *GetNamespace)(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *This, EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                   UINT32 *NamespaceId);
};
static_assert(sizeof(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL) == 40);
