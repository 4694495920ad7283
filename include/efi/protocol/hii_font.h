// HII Font protocol: draws strings and glyphs into bitmaps or onto the screen.
#pragma once
#include "efi/hii_font_package.h"
#include "efi/protocol/graphics_output.h"

// Declares text rendering: strings, stored strings and single glyphs are drawn into a bitmap or
// straight to the screen. The caller describes font and colors in an EFI_FONT_DISPLAY_INFO, picks
// clipping and wrapping with the output flags, and passes the target as an EFI_IMAGE_OUTPUT. The
// string calls can also report how the text was split into rows, and GetFontInfo finds out which
// fonts are available.
#define EFI_HII_FONT_PROTOCOL_GUID \
  EFI_GUID_INIT(0xe9ca4775, 0x8657, 0x47fc, 0x97, 0xe7, 0x7e, 0xd6, 0x5a, 0x08, 0x43, 0x24)
inline constexpr EFI_GUID gEfiHiiFontProtocolGuid = EFI_HII_FONT_PROTOCOL_GUID;

// Opaque search position for GetFontInfo. Start with a NULL handle and pass the returned one back
// to get the next match.
typedef VOID *EFI_FONT_HANDLE;

typedef UINT32 EFI_HII_OUT_FLAGS;
#define EFI_HII_OUT_FLAG_CLIP 0x00000001U
#define EFI_HII_OUT_FLAG_WRAP 0x00000002U
#define EFI_HII_OUT_FLAG_CLIP_CLEAN_Y 0x00000004U
#define EFI_HII_OUT_FLAG_CLIP_CLEAN_X 0x00000008U
#define EFI_HII_OUT_FLAG_TRANSPARENT 0x00000010U
#define EFI_HII_IGNORE_IF_NO_GLYPH 0x00000020U
#define EFI_HII_IGNORE_LINE_BREAK 0x00000040U
#define EFI_HII_DIRECT_TO_SCREEN 0x00000080U

// The SYS bits replace a field with the system's own value, and the ANY bits accept whatever is
// available. SYS and ANY for the same field contradict each other, so set at most one of them.
typedef UINT32 EFI_FONT_INFO_MASK;
#define EFI_FONT_INFO_SYS_FONT 0x00000001U
#define EFI_FONT_INFO_SYS_SIZE 0x00000002U
#define EFI_FONT_INFO_SYS_STYLE 0x00000004U
#define EFI_FONT_INFO_SYS_FORE_COLOR 0x00000010U
#define EFI_FONT_INFO_SYS_BACK_COLOR 0x00000020U
#define EFI_FONT_INFO_RESIZE 0x00001000U
#define EFI_FONT_INFO_RESTYLE 0x00002000U
#define EFI_FONT_INFO_ANY_FONT 0x00010000U
#define EFI_FONT_INFO_ANY_SIZE 0x00020000U
#define EFI_FONT_INFO_ANY_STYLE 0x00040000U

struct EFI_FONT_DISPLAY_INFO {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL ForegroundColor;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL BackgroundColor;
  EFI_FONT_INFO_MASK FontInfoMask;
  // Must stay last, because the font name at its end runs past the struct. The 20 bytes include
  // one CHAR16, enough for the terminator, so a name of 5 characters needs 20 + 10 = 30 bytes.
  EFI_FONT_INFO FontInfo;
};
static_assert(offsetof(EFI_FONT_DISPLAY_INFO, BackgroundColor) == 4 &&
              offsetof(EFI_FONT_DISPLAY_INFO, FontInfoMask) == 8 && offsetof(EFI_FONT_DISPLAY_INFO, FontInfo) == 12 &&
              sizeof(EFI_FONT_DISPLAY_INFO) == 20);

// A bitmap to draw into, or the screen itself with EFI_HII_DIRECT_TO_SCREEN.
struct EFI_IMAGE_OUTPUT {
  UINT16 Width;
  UINT16 Height;
  // Nothing in the struct tells which member is valid; the EFI_HII_DIRECT_TO_SCREEN flag passed
  // with the call does. A mismatch would make the callee take a protocol pointer for pixels, or
  // the reverse.
  union {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Bitmap;
    EFI_GRAPHICS_OUTPUT_PROTOCOL *Screen;
  } Image;
};
static_assert(offsetof(EFI_IMAGE_OUTPUT, Height) == 2 && offsetof(EFI_IMAGE_OUTPUT, Image) == 8 &&
              sizeof(EFI_IMAGE_OUTPUT) == 16);

// StartIndex and EndIndex are positions in the string, while the other members are pixels. Equal
// indexes mark a row that shows no characters.
struct EFI_HII_ROW_INFO {
  UINTN StartIndex;
  UINTN EndIndex;
  UINTN LineHeight;
  UINTN LineWidth;
  UINTN BaselineOffset;
};
static_assert(offsetof(EFI_HII_ROW_INFO, LineWidth) == 24 && sizeof(EFI_HII_ROW_INFO) == 40);

struct EFI_HII_FONT_PROTOCOL {
  // If *Blt is NULL, the callee allocates the image and the caller frees it. RowInfoArray is also
  // allocated by the callee, but ColumnInfoArray is the caller's storage and needs one element for
  // each character of String.
  EFI_STATUS(EFIAPI *StringToImage)(const EFI_HII_FONT_PROTOCOL *This, EFI_HII_OUT_FLAGS Flags, const CHAR16 *String,
                                    const EFI_FONT_DISPLAY_INFO *StringInfo, EFI_IMAGE_OUTPUT **Blt, UINTN BltX,
                                    UINTN BltY, EFI_HII_ROW_INFO **RowInfoArray, UINTN *RowInfoArraySize,
                                    UINTN *ColumnInfoArray);
  EFI_STATUS(EFIAPI *StringIdToImage)(const EFI_HII_FONT_PROTOCOL *This, EFI_HII_OUT_FLAGS Flags,
                                      EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR8 *Language,
                                      const EFI_FONT_DISPLAY_INFO *StringInfo, EFI_IMAGE_OUTPUT **Blt, UINTN BltX,
                                      UINTN BltY, EFI_HII_ROW_INFO **RowInfoArray, UINTN *RowInfoArraySize,
                                      UINTN *ColumnInfoArray);
  EFI_STATUS(EFIAPI *GetGlyph)(const EFI_HII_FONT_PROTOCOL *This, CHAR16 Char, const EFI_FONT_DISPLAY_INFO *StringInfo,
                               EFI_IMAGE_OUTPUT **Blt, UINTN *Baseline);
  EFI_STATUS(EFIAPI *GetFontInfo)(const EFI_HII_FONT_PROTOCOL *This, EFI_FONT_HANDLE *FontHandle,
                                  const EFI_FONT_DISPLAY_INFO *StringInfoIn, EFI_FONT_DISPLAY_INFO **StringInfoOut,
                                  const CHAR16 *String);
};
static_assert(offsetof(EFI_HII_FONT_PROTOCOL, GetGlyph) == 16 && offsetof(EFI_HII_FONT_PROTOCOL, GetFontInfo) == 24 &&
              sizeof(EFI_HII_FONT_PROTOCOL) == 32);
