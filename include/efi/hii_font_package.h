// HII fonts: the font description the string and font services share, the font package
// header and glyph block types, and the simple font package with its fixed-size glyphs.
#pragma once
#include "efi/hii_package.h"

typedef UINT32 EFI_HII_FONT_STYLE;
#define EFI_HII_FONT_STYLE_NORMAL 0x00000000U
#define EFI_HII_FONT_STYLE_BOLD 0x00000001U
#define EFI_HII_FONT_STYLE_ITALIC 0x00000002U
#define EFI_HII_FONT_STYLE_EMBOSS 0x00010000U
#define EFI_HII_FONT_STYLE_OUTLINE 0x00020000U
#define EFI_HII_FONT_STYLE_SHADOW 0x00040000U
#define EFI_HII_FONT_STYLE_UNDERLINE 0x00080000U
#define EFI_HII_FONT_STYLE_DBL_UNDER 0x00100000U

// Not packed: it is a service argument, not package content.
struct EFI_FONT_INFO {
  EFI_HII_FONT_STYLE FontStyle;
  UINT16 FontSize;  // character cell height in pixels
  CHAR16 FontName[1];
};
static_assert(offsetof(EFI_FONT_INFO, FontSize) == 4 && offsetof(EFI_FONT_INFO, FontName) == 6 &&
              sizeof(EFI_FONT_INFO) == 8);

#pragma pack(push, 1)
struct EFI_HII_GLYPH_INFO {
  UINT16 Width;
  UINT16 Height;
  INT16 OffsetX;
  INT16 OffsetY;
  INT16 AdvanceX;
};

// Followed by the glyph blocks at GlyphBlockOffset.
struct EFI_HII_FONT_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 GlyphBlockOffset;
  EFI_HII_GLYPH_INFO Cell;
  EFI_HII_FONT_STYLE FontStyle;
  CHAR16 FontFamily[1];
};

#define EFI_GLYPH_HEIGHT 19
#define EFI_GLYPH_WIDTH 8
#define EFI_GLYPH_NON_SPACING 0x01
#define EFI_GLYPH_WIDE 0x02

struct EFI_NARROW_GLYPH {
  CHAR16 UnicodeWeight;
  UINT8 Attributes;
  UINT8 GlyphCol1[EFI_GLYPH_HEIGHT];
};
struct EFI_WIDE_GLYPH {
  CHAR16 UnicodeWeight;
  UINT8 Attributes;
  UINT8 GlyphCol1[EFI_GLYPH_HEIGHT];
  UINT8 GlyphCol2[EFI_GLYPH_HEIGHT];
  UINT8 Pad[3];
};

// Followed by NumberOfNarrowGlyphs EFI_NARROW_GLYPH, then NumberOfWideGlyphs EFI_WIDE_GLYPH.
struct EFI_HII_SIMPLE_FONT_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT16 NumberOfNarrowGlyphs;
  UINT16 NumberOfWideGlyphs;
};
#pragma pack(pop)

static_assert(sizeof(EFI_HII_GLYPH_INFO) == 10 && offsetof(EFI_HII_GLYPH_INFO, AdvanceX) == 8);
static_assert(offsetof(EFI_HII_FONT_PACKAGE_HDR, HdrSize) == 4 &&
              offsetof(EFI_HII_FONT_PACKAGE_HDR, GlyphBlockOffset) == 8 &&
              offsetof(EFI_HII_FONT_PACKAGE_HDR, Cell) == 12 && offsetof(EFI_HII_FONT_PACKAGE_HDR, FontStyle) == 22 &&
              offsetof(EFI_HII_FONT_PACKAGE_HDR, FontFamily) == 26);
static_assert(sizeof(EFI_NARROW_GLYPH) == 22 && offsetof(EFI_NARROW_GLYPH, GlyphCol1) == 3);
static_assert(sizeof(EFI_WIDE_GLYPH) == 44 && offsetof(EFI_WIDE_GLYPH, GlyphCol2) == 22 &&
              offsetof(EFI_WIDE_GLYPH, Pad) == 41);
static_assert(sizeof(EFI_HII_SIMPLE_FONT_PACKAGE_HDR) == 8 &&
              offsetof(EFI_HII_SIMPLE_FONT_PACKAGE_HDR, NumberOfWideGlyphs) == 6);

// Glyph block types of a font package
#define EFI_HII_GIBT_END 0x00
#define EFI_HII_GIBT_GLYPH 0x10
#define EFI_HII_GIBT_GLYPHS 0x11
#define EFI_HII_GIBT_GLYPH_DEFAULT 0x12
#define EFI_HII_GIBT_GLYPHS_DEFAULT 0x13
#define EFI_HII_GIBT_GLYPH_VARIABILITY 0x14
#define EFI_HII_GIBT_DUPLICATE 0x20
#define EFI_HII_GIBT_SKIP2 0x21
#define EFI_HII_GIBT_SKIP1 0x22
#define EFI_HII_GIBT_DEFAULTS 0x23
#define EFI_HII_GIBT_EXT1 0x30
#define EFI_HII_GIBT_EXT2 0x31
#define EFI_HII_GIBT_EXT4 0x32
