// Block ranges of a device and ranges of memory as buffers: loading, saving at their fixed
// size, and the open commands.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/cpu_io2.h"
#include "efi/protocol/device_path.h"
#include "hex_editor.h"
#include "shell/client_library.h"
#include "shell/number_text.h"

namespace {

// The Block I/O protocol of the device a mapping names.
EFI_STATUS FindBlockIo(const CHAR16 *Device, EFI_BLOCK_IO_PROTOCOL **BlockIo) {
  // Without a shell, a device name or a matching map entry this is null, and the
  // EFI_INVALID_PARAMETER that follows lets LoadHexDisk tell an unknown name from a device that
  // has no block access.
  const EFI_DEVICE_PATH_PROTOCOL *mapped =
      gClient.Shell != nullptr && Device != nullptr ? gClient.Shell->GetDevicePathFromMap(Device) : nullptr;
  if (mapped == nullptr) return EFI_INVALID_PARAMETER;
  // LocateDevicePath moves the pointer it is given past the part it matched, so it gets a separate
  // variable; the mapping's own path is not written to.
  auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(mapped);
  EFI_HANDLE device = nullptr;
  EFI_STATUS status = gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &path, &device);
  if (EFI_ERROR(status)) return status;
  // Opened with GET_PROTOCOL, which needs no matching close.
  return gBS->OpenProtocol(device, &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(BlockIo), gImageHandle,
                           nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

EFI_CPU_IO2_PROTOCOL *CpuIo() {
  EFI_CPU_IO2_PROTOCOL *io = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiCpuIo2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&io)))) return nullptr;
  return io;
}

// The buffer's bytes at exactly Size: zeros where it is shorter, cut where it is longer.
UINT8 *FixedCopy(UINT64 Size) {
  // UINTN may be narrower than UINT64, and the casts below would then cut the size.
  if (Size > static_cast<UINTN>(-1)) return nullptr;
  // Size 0 still allocates a byte, so null means failure and nothing else.
  UINT8 *copy = static_cast<UINT8 *>(AllocateZeroPool(Size > 0 ? static_cast<UINTN>(Size) : 1));
  if (copy == nullptr) return nullptr;
  // For a fixed size of 512, a buffer of 500 bytes is followed by 12 zeros, and one of 520 loses
  // its last 8.
  const UINT64 kept = gHex.Size < Size ? gHex.Size : Size;
  if (kept > 0) CopyMem(copy, gHex.Data, static_cast<UINTN>(kept));
  return copy;
}

// Asks for a hexadecimal number until one reads (and, with NonZero, is not 0).
EFI_STATUS AskNumber(const CHAR16 *Prompt, UINTN Limit, BOOLEAN NonZero, UINT64 *Value) {
  for (;;) {
    EFI_STATUS status = HexAskLine(Prompt, Limit);
    // Escape and lack of memory both leave the loop; the caller tells them apart by the status.
    if (EFI_ERROR(status)) return status;
    if (InputAnswer()[0] == 0) continue;
    // Text that doesn't read as a number brings the prompt back without a message.
    if (EFI_ERROR(TextToUint64(InputAnswer(), Value, TRUE, FALSE))) continue;
    if (NonZero && *Value == 0) continue;
    return EFI_SUCCESS;
  }
}

// The modified question before another buffer is opened: *Go is FALSE on cancel.
EFI_STATUS OfferSaveBeforeOpen(BOOLEAN *Go) {
  *Go = TRUE;
  if (!gHex.Modified) return EFI_SUCCESS;
  CHAR16 answer = HexAskKey(u"Buffer modified. Save (Yes/No/Cancel) ? ", u"ync", u'c');
  if (answer == u'c') {
    *Go = FALSE;
    return EFI_SUCCESS;
  }
  // The edits are dropped: Modified stays set and the open goes ahead.
  if (answer == u'n') return EFI_SUCCESS;
  EFI_STATUS status = gHex.Kind == HexKindFile ? SaveHexFile(gHex.FileName) : SaveHexFixed();
  gHexEditor.RedrawScreen = TRUE;
  // A failed save stops the open too, so the edits are still in the buffer for another try.
  if (EFI_ERROR(status)) *Go = FALSE;
  return status;
}

}  // namespace

// Builds the new data and name completely before touching gHex. A failure up to the read leaves
// the old disk name and range in place, which HexReloadPrevious relies on when it loads them
// again.
EFI_STATUS LoadHexDisk(const CHAR16 *Device, UINT64 FirstBlock, UINT64 Count, BOOLEAN Quiet) {
  EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
  EFI_STATUS status = FindBlockIo(Device, &blockIo);
  if (status == EFI_INVALID_PARAMETER) {
    SetStatusText(u"Cannot Find Device");
    return status;
  }
  if (EFI_ERROR(status)) {
    SetStatusText(u"Read Disk Failed");
    return status;
  }
  const EFI_LBA last = blockIo->Media->LastBlock;
  const UINT32 blockSize = blockIo->Media->BlockSize;
  // The range ends below the last block; the sum is checked without wrapping.
  if (FirstBlock > last || Count > last - FirstBlock) {
    SetStatusText(u"Invalid Offset + Size");
    return EFI_LOAD_ERROR;
  }
  // Half the address range divided by the block size bounds Count, so the product below can't
  // wrap. The test for 0 must come first, since the division would fault.
  if (blockSize == 0 || Count > static_cast<UINTN>(-1) / 2 / blockSize) {
    SetStatusText(u"Read Disk Failed");
    return EFI_OUT_OF_RESOURCES;
  }
  const UINTN size = static_cast<UINTN>(Count * blockSize);
  // An empty range still gets a real allocation, so null can only mean that memory ran out.
  UINT8 *data = static_cast<UINT8 *>(AllocateZeroPool(size > 0 ? size : 1));
  CHAR16 *name = StrDuplicate(Device);
  if (data == nullptr || name == nullptr) {
    FreePool(data);
    FreePool(name);
    SetStatusText(u"Read Disk Failed");
    return EFI_OUT_OF_RESOURCES;
  }
  if (size > 0 && EFI_ERROR(blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, FirstBlock, size, data))) {
    FreePool(data);
    FreePool(name);
    SetStatusText(u"Read Disk Failed");
    return EFI_LOAD_ERROR;
  }
  // Device was copied above before this old name is freed.
  FreePool(gHex.DiskName);
  gHex.DiskName = name;
  gHex.BlockSize = blockSize;
  gHex.FirstBlock = FirstBlock;
  gHex.BlockCount = Count;
  // The buffer takes over data here, so it must not be freed afterwards.
  HexTakeBytes(data, size, HexKindDisk, Quiet);
  return EFI_SUCCESS;
}

// Reads the range byte by byte through the CPU I/O protocol into a fresh block. Offset plus Size
// is not checked here; HexOpenMemoryCommand does that before calling.
EFI_STATUS LoadHexMemory(UINT64 Offset, UINT64 Size, BOOLEAN Quiet) {
  if (Size > static_cast<UINTN>(-1) / 2) {
    SetStatusText(u"Read Memory Failed");
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *data = static_cast<UINT8 *>(AllocateZeroPool(Size > 0 ? static_cast<UINTN>(Size) : 1));
  if (data == nullptr) {
    SetStatusText(u"Read Memory Failed");
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_CPU_IO2_PROTOCOL *io = CpuIo();
  if (io == nullptr || EFI_ERROR(io->Mem.Read(io, EfiCpuIoWidthUint8, Offset, static_cast<UINTN>(Size), data))) {
    FreePool(data);
    SetStatusText(u"Memory Specified Not Accessible");
    return EFI_LOAD_ERROR;
  }
  // Recorded only after the read succeeded, so a failed attempt leaves the earlier range for
  // HexReloadPrevious.
  gHex.MemoryOffset = Offset;
  gHex.MemorySize = Size;
  HexTakeBytes(data, static_cast<UINTN>(Size), HexKindMemory, Quiet);
  return EFI_SUCCESS;
}

UINT64 HexFixedSize() {
  // 4 blocks of 512 bytes give 2048. LoadHexDisk has bounded both factors, so the product doesn't
  // wrap.
  if (gHex.Kind == HexKindDisk) return gHex.BlockCount * gHex.BlockSize;
  if (gHex.Kind == HexKindMemory) return gHex.MemorySize;
  return 0;
}

// Writes a copy of exactly the fixed size back to where the bytes came from. The buffer in gHex
// keeps its own length, even where the copy was padded or cut.
EFI_STATUS SaveHexFixed() {
  if (!gHex.Modified) return EFI_SUCCESS;
  const UINT64 size = HexFixedSize();
  PoolPtr<UINT8> bytes(FixedCopy(size));
  if (!bytes) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = EFI_SUCCESS;
  if (gHex.Kind == HexKindDisk) {
    EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
    status = FindBlockIo(gHex.DiskName, &blockIo);
    if (EFI_ERROR(status)) return status;
    // The medium may have been changed since loading; with another block size the stored block
    // numbers would point to other bytes.
    if (blockIo->Media->BlockSize != gHex.BlockSize) return EFI_LOAD_ERROR;
    // WriteBlocks needs a multiple of the block size, which HexFixedSize gives for a disk.
    status = blockIo->WriteBlocks(blockIo, blockIo->Media->MediaId, gHex.FirstBlock, static_cast<UINTN>(size), bytes.Get());
    // Asks the device to write out what it still holds in its cache.
    if (!EFI_ERROR(status)) blockIo->FlushBlocks(blockIo);
  } else if (gHex.Kind == HexKindMemory) {
    EFI_CPU_IO2_PROTOCOL *io = CpuIo();
    status = io == nullptr ? EFI_UNSUPPORTED
                           : io->Mem.Write(io, EfiCpuIoWidthUint8, gHex.MemoryOffset, static_cast<UINTN>(size), bytes.Get());
  } else {
    return EFI_NOT_FOUND;
  }
  if (EFI_ERROR(status)) return EFI_LOAD_ERROR;
  // Cleared only after a successful write, so a failed save can be tried again and is still asked
  // about on exit.
  gHex.Modified = FALSE;
  return EFI_SUCCESS;
}

// Uses the source details still held in gHex, since a load of another kind doesn't overwrite them.
// The result is not reported; callers set the message to show afterwards.
VOID HexReloadPrevious(UINT32 Kind) {
  if (Kind == HexKindFile && gHex.FileName != nullptr) {
    PoolPtr<CHAR16> name(StrDuplicate(gHex.FileName));
    if (name) LoadHexFile(name.Get(), TRUE);
  } else if (Kind == HexKindDisk && gHex.DiskName != nullptr) {
    // LoadHexDisk frees gHex.DiskName, so it is given a copy of the name.
    PoolPtr<CHAR16> name(StrDuplicate(gHex.DiskName));
    if (name) LoadHexDisk(name.Get(), gHex.FirstBlock, gHex.BlockCount, TRUE);
  } else if (Kind == HexKindMemory) {
    LoadHexMemory(gHex.MemoryOffset, gHex.MemorySize, TRUE);
  }
}

EFI_STATUS HexOpenDiskCommand() {
  BOOLEAN go = TRUE;
  EFI_STATUS status = OfferSaveBeforeOpen(&go);
  if (!go) return status;
  for (;;) {
    status = HexAskLine(u"Block Device to Open: ", 100);
    if (status == EFI_OUT_OF_RESOURCES) return status;
    if (EFI_ERROR(status)) return EFI_SUCCESS;
    if (InputAnswer()[0] != 0) break;
  }
  // Copied before the two number prompts replace the answer.
  PoolPtr<CHAR16> device(StrDuplicate(InputAnswer()));
  if (!device) return EFI_OUT_OF_RESOURCES;
  UINT64 first = 0, count = 0;
  status = AskNumber(u"First Block No.: ", 16, FALSE, &first);
  // A count of 0 is asked again, while block 0 is a valid start.
  if (!EFI_ERROR(status)) status = AskNumber(u"Number of Blocks: ", 8, TRUE, &count);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status)) return EFI_SUCCESS;
  const UINT32 previous = gHex.Kind;
  if (EFI_ERROR(LoadHexDisk(device.Get(), first, count, FALSE))) {
    // The reload may change the status text, so the reason for the failure is saved first and put
    // back after it.
    PoolPtr<CHAR16> message(StrDuplicate(StatusText()));
    HexReloadPrevious(previous);
    if (message) SetStatusText(message.Get());
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HexOpenMemoryCommand() {
  BOOLEAN go = TRUE;
  EFI_STATUS status = OfferSaveBeforeOpen(&go);
  if (!go) return status;
  UINT64 offset = 0, size = 0;
  status = AskNumber(u"Starting Offset: ", 8, FALSE, &offset);
  if (!EFI_ERROR(status)) status = AskNumber(u"Buffer Size: ", 8, TRUE, &size);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status)) return EFI_SUCCESS;
  // The last byte must lie within the first 4 GiB. From FFFFFFF0 a size of 10 hex passes (F
  // against F) and 11 is refused. AskNumber has ruled out size 0, so size - 1 doesn't wrap, and
  // the first test protects the second subtraction.
  if (offset > 0xFFFFFFFFull || size - 1 > 0xFFFFFFFFull - offset) {
    SetStatusText(u"Invalid parameter");
    return EFI_LOAD_ERROR;
  }
  const UINT32 previous = gHex.Kind;
  if (EFI_ERROR(LoadHexMemory(offset, size, FALSE))) {
    HexReloadPrevious(previous);
    // Set after the reload so that this text is the one left showing.
    SetStatusText(u"Read Device Error!");
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}
