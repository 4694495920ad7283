// The storage dumps: block I/O media and partition information.
#include "efi/protocol/block_io.h"
#include "efi/protocol/partition_info.h"
#include "protocol_dumps.h"

// Describes a block device's medium and a partition's kind. Both dumps are silent unless verbose,
// and both return a pool string, or null when the protocol or its data is unusable. The medium
// dump touches the device before reading its fields, while the partition dump works from the
// protocol's stored values alone.
CHAR16 *DumpBlockIo(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *block_io = OpenForDump<EFI_BLOCK_IO_PROTOCOL>(Handle, gEfiBlockIoProtocolGuid);
  if (block_io == nullptr || block_io->Media == nullptr) return nullptr;
  // A read of nothing lets the driver notice a changed or removed medium first.
  UINT8 nothing = 0;
  block_io->ReadBlocks(block_io, block_io->Media->MediaId, 0, 0, &nothing);
  // Bound after the read, so the fields printed are those the driver holds once it has looked at
  // the medium.
  const EFI_BLOCK_IO_MEDIA &media = *block_io->Media;
  // LastBlock is an index, so one is added: 2047 with 512-byte blocks gives 2048 * 512 = 1048576
  // bytes.
  UINT64 bytes = (media.LastBlock + 1) * media.BlockSize;
  return DumpText()
      .String(DumpToken::BlockIoMedia, media.RemovableMedia ? u"Removable " : u"Fixed ",
              media.MediaPresent ? u"" : u"not-present ", media.MediaId, media.BlockSize, media.LastBlock, bytes,
              media.LogicalPartition ? u"partition" : u"raw", media.ReadOnly ? u"ro" : u"rw",
              media.WriteCaching ? u"cached" : u"!cached")
      .Take();
}

CHAR16 *DumpPartitionInfo(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *partition = OpenForDump<EFI_PARTITION_INFO_PROTOCOL>(Handle, gEfiPartitionInfoProtocolGuid);
  if (partition == nullptr) return nullptr;
  UINT16 type_token = 0;
  switch (partition->Type) {
    case PARTITION_TYPE_OTHER:
      type_token = DumpToken::PartitionOther;
      break;
    case PARTITION_TYPE_MBR:
      type_token = DumpToken::PartitionMbr;
      break;
    case PARTITION_TYPE_GPT:
      type_token = DumpToken::PartitionGpt;
      break;
    default:
      // An unknown partition type gives no dump at all, not even the system line.
      return nullptr;
  }
  UINT16 system_token = partition->System == 1 ? DumpToken::SystemPartitionYes : DumpToken::SystemPartitionNo;
  PoolPtr<CHAR16> type(DumpText().String(type_token).Take());
  PoolPtr<CHAR16> system(DumpText().String(system_token).Take());
  // Each label is looked up as its own string, and either can fail. Checking both here keeps a
  // null from reaching the format below.
  if (!type || !system) return nullptr;
  return DumpText().Format(u"%s\r\n%s", type.Get(), system.Get()).Take();
}
