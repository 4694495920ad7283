/*
 * Walks the images packed one after another in a PCI option ROM and starts those that hold a UEFI
 * driver. For each image LoadPciRomImages checks the header and the PCI data structure against the
 * bytes left, then picks out the driver. Expand unpacks it if it is compressed, and StartRomImage
 * loads it from memory and starts it. An image that is no usable driver is passed over, while a
 * damaged structure ends the walk, since the next image is found through the length of the current
 * one.
 */
#include "option_rom.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "debug_command.h"
#include "efi/protocol/decompress.h"
#include "efi/protocol/device_path.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

constexpr const CHAR16 *Name = u"loadpcirom";

// The image header and the PCI data structure, as offsets into each.
constexpr UINTN RomSignatureAt = 0x00, InitializationSizeAt = 0x02, EfiSignatureAt = 0x04, EfiSubsystemAt = 0x08,
                CompressionTypeAt = 0x0C, EfiImageHeaderOffsetAt = 0x16, PcirOffsetAt = 0x18;
// The last field read, the offset at 0x18, takes two bytes, so a header needs 0x1A bytes.
constexpr UINTN RomHeaderSize = 0x1A;
constexpr UINTN PcirSignatureAt = 0x00, ImageLengthAt = 0x10, CodeTypeAt = 0x14, IndicatorAt = 0x15;
constexpr UINTN PcirSize = 0x18;
constexpr UINT16 RomSignature = 0xAA55;
constexpr UINT32 EfiSignature = 0x0EF1;
constexpr UINT32 PcirSignature = 0x52494350;  // "PCIR"
constexpr UINT8 CodeTypeEfi = 3;
constexpr UINT8 LastImage = 0x80;
// Lengths in both structures count blocks of this many bytes: a field of 8 means 4096.
constexpr UINTN Unit = 512;
constexpr UINT16 NotCompressed = 0, UefiCompressed = 1;
// The file path's text is formatted into 560 bytes.
constexpr UINTN PathTextChars = 560 / sizeof(CHAR16);

// The bytes are joined one at a time, low byte first, so the address needs no alignment: 0x55
// followed by 0xAA gives 0xAA55.
UINT16 Read16(const UINT8 *At) { return static_cast<UINT16>(At[0] | At[1] << 8); }
UINT32 Read32(const UINT8 *At) { return static_cast<UINT32>(Read16(At)) | static_cast<UINT32>(Read16(At + 2)) << 16; }

// The expanded copy of a compressed image; false (the image is skipped) on any failure.
BOOLEAN Expand(const UINT8 *Image, UINTN Size, PoolPtr<UINT8> *Expanded, UINT32 *ExpandedSize) {
  EFI_DECOMPRESS_PROTOCOL *decompress = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(const_cast<EFI_GUID *>(&gEfiDecompressProtocolGuid), nullptr,
                                    reinterpret_cast<VOID **>(&decompress))) ||
      decompress == nullptr || Size > 0xFFFFFFFFU)
    return FALSE;
  UINT32 scratchSize = 0;
  const UINT32 size = static_cast<UINT32>(Size);
  // The sizes come from the compressed data itself; an expanded size of 0 is treated as a failure.
  if (EFI_ERROR(decompress->GetInfo(decompress, Image, size, ExpandedSize, &scratchSize)) || *ExpandedSize == 0)
    return FALSE;
  Expanded->Reset(static_cast<UINT8 *>(AllocatePool(*ExpandedSize)));
  PoolPtr<UINT8> scratch(static_cast<UINT8 *>(AllocatePool(scratchSize == 0 ? 1 : scratchSize)));
  if (!*Expanded || !scratch) return FALSE;
  return !EFI_ERROR(
      decompress->Decompress(decompress, Image, size, Expanded->Get(), *ExpandedSize, scratch.Get(), scratchSize));
}

// Loads and starts one driver image; TRUE when it started (its status in *Started).
BOOLEAN StartRomImage(const UINT8 *Image, UINTN Size, const CHAR16 *FileName, UINT32 Index, EFI_STATUS *Started) {
  CHAR16 text[PathTextChars];
  // The index in the text tells apart the images of one file: the third image of "card.rom" is
  // named "card.rom[2]".
  FormatTextBuffer(text, sizeof text, u"%s[%d]", FileName, Index);
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(MakeFilePathForHandle(nullptr, text));
  EFI_HANDLE image = nullptr;
  // The image comes from the memory buffer, and the path just gives it a name. No device handle
  // goes into that path.
  EFI_STATUS status = path ? gBS->LoadImage(TRUE, gImageHandle, path.Get(), const_cast<UINT8 *>(Image), Size, &image)
                           : EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(status)) {
    // An image the security check refused is loaded all the same.
    if (image != nullptr) gBS->UnloadImage(image);
    DebugKit::Print(DebugToken::RomImageNotLoaded, Name, FileName, Index);
    return FALSE;
  }
  status = gBS->StartImage(image, nullptr, nullptr);
  if (EFI_ERROR(status)) {
    DebugKit::Print(DebugToken::RomImageNotStarted, Name, FileName, Index);
    return FALSE;
  }
  *Started = status;
  return TRUE;
}

}  // namespace

// Returns EFI_NOT_FOUND until a driver has started; a later image that fails does not take that
// success back.
EFI_STATUS LoadPciRomImages(const UINT8 *Rom, UINTN Size, const CHAR16 *FileName) {
  EFI_STATUS result = EFI_NOT_FOUND;
  UINTN at = 0;
  // The index counts skipped images too, so the number in a message is the image's place in the
  // file.
  for (UINT32 index = 0;; ++index) {
    const UINT8 *header = Rom + at;
    const UINTN left = Size - at;
    // The length is tested first so the signature is not read past the end. An empty file stops
    // here as well.
    if (left < RomHeaderSize || Read16(header + RomSignatureAt) != RomSignature) {
      DebugKit::Print(DebugToken::RomImageCorrupt, Name, FileName, index);
      break;
    }
    const UINTN pcirAt = Read16(header + PcirOffsetAt);
    // Subtracting avoids an overflow that adding the size to the offset could cause. With 512
    // bytes left, offset 488 leaves exactly the 24 needed, while 492 leaves 20 and ends the walk.
    if (pcirAt == 0 || pcirAt % 4 != 0 || pcirAt > left || left - pcirAt < PcirSize) break;
    const UINT8 *pcir = header + pcirAt;
    if (Read32(pcir + PcirSignatureAt) != PcirSignature) break;
    const UINTN imageLength = static_cast<UINTN>(Read16(pcir + ImageLengthAt)) * Unit;
    // An image of no length would never let the walk move on.
    if (imageLength == 0 || imageLength > left) break;

    const UINTN initializationSize = static_cast<UINTN>(Read16(header + InitializationSizeAt)) * Unit;
    const UINTN imageAt = Read16(header + EfiImageHeaderOffsetAt);
    const UINT16 subsystem = Read16(header + EfiSubsystemAt);
    const UINT16 compression = Read16(header + CompressionTypeAt);
    const BOOLEAN isDriver = subsystem == EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER ||
                             subsystem == EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER;
    // An image that fails these tests, such as one for another code type, is skipped and the walk
    // goes on. The size tests keep the driver inside its image and the subtraction below above
    // zero.
    if (pcir[CodeTypeAt] == CodeTypeEfi && Read32(header + EfiSignatureAt) == EfiSignature && isDriver &&
        imageLength >= initializationSize && imageAt < initializationSize &&
        (compression == NotCompressed || compression == UefiCompressed)) {
      const UINT8 *image = header + imageAt;
      // The driver runs from its offset to the end of the initialization size: 8 blocks and an
      // offset of 0x38 give 4096 - 56 = 4040 bytes.
      UINTN imageSize = initializationSize - imageAt;
      // Declared outside the branch because the image pointer may point into this buffer until
      // StartRomImage returns.
      PoolPtr<UINT8> expanded;
      UINT32 expandedSize = 0;
      BOOLEAN usable = TRUE;
      if (compression == UefiCompressed) {
        usable = Expand(image, imageSize, &expanded, &expandedSize);
        image = expanded.Get();
        imageSize = expandedSize;
      }
      EFI_STATUS started = EFI_SUCCESS;
      if (usable && StartRomImage(image, imageSize, FileName, index, &started)) result = started;
    }

    // The walk ends at the image marked as last, or when this image fills the rest of the file.
    // Otherwise the step below leaves at least one byte, so the offset stays inside the file.
    if ((pcir[IndicatorAt] & LastImage) != 0 || imageLength >= left) break;
    at += imageLength;
  }
  return result;
}
