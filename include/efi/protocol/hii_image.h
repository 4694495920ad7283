// HII Image protocol: images kept in package lists, and drawing them.
#pragma once
#include "efi/protocol/hii_font.h"

// Declares storage and drawing of bitmaps that belong to a package list. NewImage adds an image
// and returns its ID, GetImage and SetImage read and replace it by that ID, and the two draw calls
// put it on a bitmap or the screen. DrawImage takes pixels from the caller, whereas DrawImageId
// looks them up by handle and ID.
#define EFI_HII_IMAGE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x31a6406a, 0x6bdf, 0x4e46, 0xb2, 0xa2, 0xeb, 0xaa, 0x89, 0xc4, 0x09, 0x20)
inline constexpr EFI_GUID gEfiHiiImageProtocolGuid = EFI_HII_IMAGE_PROTOCOL_GUID;

#define EFI_IMAGE_TRANSPARENT 0x00000001U

struct EFI_IMAGE_INPUT {
  UINT32 Flags;
  UINT16 Width;
  UINT16 Height;
  // Width * Height pixels without row padding: 64 by 32 is 2048 pixels, or 8192 bytes.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Bitmap;
};
static_assert(offsetof(EFI_IMAGE_INPUT, Width) == 4 && offsetof(EFI_IMAGE_INPUT, Height) == 6 &&
              offsetof(EFI_IMAGE_INPUT, Bitmap) == 8 && sizeof(EFI_IMAGE_INPUT) == 16);

typedef UINT32 EFI_HII_DRAW_FLAGS;
#define EFI_HII_DRAW_FLAG_CLIP 0x00000001U
// A mask over a two-bit choice, not a flag. Compare (Flags & 0x30) with DEFAULT, FORCE_TRANS or
// FORCE_OPAQUE; testing it for nonzero would also accept FORCE_OPAQUE.
#define EFI_HII_DRAW_FLAG_TRANSPARENT 0x00000030U
#define EFI_HII_DRAW_FLAG_DEFAULT 0x00000000U
#define EFI_HII_DRAW_FLAG_FORCE_TRANS 0x00000010U
#define EFI_HII_DRAW_FLAG_FORCE_OPAQUE 0x00000020U
// EFI_HII_DIRECT_TO_SCREEN (hii_font.h) applies here too.

struct EFI_HII_IMAGE_PROTOCOL {
  EFI_STATUS(EFIAPI *NewImage)(const EFI_HII_IMAGE_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_IMAGE_ID *ImageId,
                               const EFI_IMAGE_INPUT *Image);
  EFI_STATUS(EFIAPI *GetImage)(const EFI_HII_IMAGE_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId,
                               EFI_IMAGE_INPUT *Image);
  EFI_STATUS(EFIAPI *SetImage)(const EFI_HII_IMAGE_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId,
                               const EFI_IMAGE_INPUT *Image);
  // The target follows the EFI_IMAGE_OUTPUT rules of the font protocol, including allocation by
  // the callee when *Blt is NULL.
  EFI_STATUS(EFIAPI *DrawImage)(const EFI_HII_IMAGE_PROTOCOL *This, EFI_HII_DRAW_FLAGS Flags,
                                const EFI_IMAGE_INPUT *Image, EFI_IMAGE_OUTPUT **Blt, UINTN BltX, UINTN BltY);
  EFI_STATUS(EFIAPI *DrawImageId)(const EFI_HII_IMAGE_PROTOCOL *This, EFI_HII_DRAW_FLAGS Flags,
                                  EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId, EFI_IMAGE_OUTPUT **Blt,
                                  UINTN BltX, UINTN BltY);
};
static_assert(offsetof(EFI_HII_IMAGE_PROTOCOL, SetImage) == 16 && offsetof(EFI_HII_IMAGE_PROTOCOL, DrawImageId) == 32 &&
              sizeof(EFI_HII_IMAGE_PROTOCOL) == 40);
