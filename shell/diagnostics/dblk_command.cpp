// dblk: dumps blocks of the block device a mapping names.
#include "base/globals.h"
#include "base/guards.h"
#include "debug_command.h"
#include "efi/protocol/block_io.h"
#include "shell/client_library.h"
#include "shell/number_text.h"

namespace {

// Turns a mapping name, a start block and a block count into a hex dump of raw blocks.
// DblkCommandMain parses and limits the arguments, resolves the mapping to a device path, finds
// the handle behind it and opens its block protocol; DumpBlocks then reads the blocks in one call
// and prints them. The device is not read until the arguments have been accepted.
constexpr const CHAR16 *Name = u"dblk";
// At most this many blocks a run.
constexpr UINT64 MaxBlocks = 16;

// A hexadecimal argument, or Default when it is absent.
BOOLEAN ReadHexArgument(const CHAR16 *Text, UINT64 Default, UINT64 *Value) {
  *Value = Default;
  if (Text == nullptr) return TRUE;
  if (!EFI_ERROR(TextToUint64(Text, Value, TRUE, FALSE))) return TRUE;
  DebugKit::Print(DebugToken::InvalidArgument, Name, Text);
  return FALSE;
}

SHELL_STATUS DumpBlocks(EFI_BLOCK_IO_PROTOCOL *BlockIo, UINT64 Lba, UINT64 Count) {
  UINT32 blockSize = BlockIo->Media->BlockSize;
  UINTN bytes = static_cast<UINTN>(blockSize) * static_cast<UINTN>(Count);
  EFI_STATUS status = EFI_BAD_BUFFER_SIZE;
  PoolPtr<UINT8> buffer;
  UINT8 *aligned = nullptr;
  // Count is at least 1 here, so a block size of zero leads to this branch; status keeps its
  // initial error and the run ends as a read error once the sizes are printed.
  if (bytes == 0) {
    PrintFormatAt(AtCursor, AtCursor, u"  BlockSize: 0x%08x, BlockCount: 0x%08x\r\n", blockSize,
                  static_cast<UINT32>(Count));
  } else {
    UINTN align = BlockIo->Media->IoAlign == 0 ? 1 : BlockIo->Media->IoAlign;
    buffer.Reset(static_cast<UINT8 *>(AllocateZeroPool(bytes + align)));
    if (!buffer) {
      DebugKit::Print(DebugToken::NoMemory, Name);
      return SHELL_OUT_OF_RESOURCES;
    }
    UINTN at = reinterpret_cast<UINTN>(buffer.Get());
    // ReadBlocks needs an address that is a multiple of IoAlign, so the spare align bytes leave
    // room to round up: 0x1004 with align 0x200 gives (0x1004 + 0x1FF) / 0x200 * 0x200 = 0x1200.
    aligned = reinterpret_cast<UINT8 *>((at + align - 1) / align * align);
    status = BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, Lba, bytes, aligned);
  }
  if (EFI_ERROR(status)) {
    DebugKit::Print(DebugToken::ReadError, Name, u"BlockIo");
    return SHELL_DEVICE_ERROR;
  }
  DebugKit::Print(DebugToken::BlocksRead, Lba, static_cast<UINT32>(bytes),
                  static_cast<UINT32>(reinterpret_cast<UINTN>(BlockIo)));
  PrintHexDump(2, 0, bytes, aligned);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI DblkCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name}, args, &status)) return status;
  if (args.Count() == 0) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 3) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *mapping = args.At(1);
  UINT64 lba = 0, count = 1;
  if (!ReadHexArgument(args.At(2), 0, &lba) || !ReadHexArgument(args.At(3), 1, &count))
    return SHELL_INVALID_PARAMETER;
  // The text "20" is read as 0x20 and cut to 16 without a message. Zero is refused below, and can
  // only have been typed, as an absent count gives 1.
  if (count > MaxBlocks) count = MaxBlocks;
  if (count == 0) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, args.At(3));
    return SHELL_INVALID_PARAMETER;
  }
  const EFI_DEVICE_PATH_PROTOCOL *mapped =
      gClient.Shell != nullptr ? gClient.Shell->GetDevicePathFromMap(mapping) : nullptr;
  if (mapped == nullptr) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, mapping);
    return SHELL_INVALID_PARAMETER;
  }
  // LocateDevicePath moves the pointer it is given on to the unmatched rest of the path, so it
  // gets this local one.
  auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(mapped);
  EFI_HANDLE device = nullptr;
  EFI_STATUS located = gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &path, &device);
  if (located == EFI_NOT_FOUND) {
    DebugKit::Print(DebugToken::NoProtocolOnMapping, Name, mapping, u"BlockIo");
    return SHELL_INVALID_PARAMETER;
  }
  if (EFI_ERROR(located)) return SHELL_NOT_FOUND;
  OpenedProtocol<EFI_BLOCK_IO_PROTOCOL> blockIo;
  if (EFI_ERROR(blockIo.Open(device, gEfiBlockIoProtocolGuid, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return SHELL_NOT_FOUND;
  return DumpBlocks(blockIo.Get(), lba, count);
}
