// The HII string package: its header and the string information blocks (SIBT) that follow it.
// String ids count from 1 in block order; records are byte-packed.
#pragma once
#include "efi/hii_package.h"

#pragma pack(push, 1)
// Lays out a string package as a byte stream to be walked in order. A reader starts at the header,
// goes StringInfoOffset bytes from the package start to the first block, and lets BlockType choose
// the struct for each block until the end block. Text blocks hand out string ids as the walk
// passes them, so an id can be resolved only by counting from the front. The one-element arrays
// mark where variable-length data begins, so sizeof does not give a text block's length; the text
// has to be measured.
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;           // this header with its language name
  UINT32 StringInfoOffset;  // of the first block, from the package start
  // Window positions for decoding the SCSU text blocks; UCS-2 text is read without them.
  CHAR16 LanguageWindow[16];
  // Id of a string in this same package that names the language, so it is found by walking the
  // blocks too.
  EFI_STRING_ID LanguageName;
  // Only the first byte of the code is declared. "en-US" with its NUL takes 6 bytes, so HdrSize is
  // 46 + 6 = 52, not the 47 that sizeof gives.
  CHAR8 Language[1];  // NUL-terminated RFC 4646 code
};

// Read this one byte first; the layout of what follows is unknown until BlockType is tested.
struct EFI_HII_STRING_BLOCK {
  UINT8 BlockType;
};

struct EFI_HII_SIBT_END_BLOCK {
  EFI_HII_STRING_BLOCK Header;
};
struct EFI_HII_SIBT_STRING_SCSU_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 StringText[1];
};
struct EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT8 StringText[1];
};
struct EFI_HII_SIBT_STRINGS_SCSU_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // The strings follow one another, each with its own terminator, and take consecutive ids. With 5
  // as the next id, a count of 3 fills 5, 6 and 7, and the next block starts at 8.
  UINT16 StringCount;
  UINT8 StringText[1];
};
struct EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  UINT8 StringText[1];
};
struct EFI_HII_SIBT_STRING_UCS2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // Packing puts the text at offset 1, so it may be misaligned for CHAR16. "OK" with its NUL makes
  // the block 1 + 3 * 2 = 7 bytes long.
  CHAR16 StringText[1];
};
struct EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  CHAR16 StringText[1];
};
struct EFI_HII_SIBT_STRINGS_UCS2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
  CHAR16 StringText[1];
};
struct EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
  CHAR16 StringText[1];
};
struct EFI_HII_SIBT_DUPLICATE_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // The block takes a new id of its own and gives it the text of this id.
  EFI_STRING_ID StringId;
};
struct EFI_HII_SIBT_SKIP1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // Ids passed over without text: with 10 as the next id, a count of 5 makes it 15. Gaps above 255
  // need the 16-bit form.
  UINT8 SkipCount;
};
struct EFI_HII_SIBT_SKIP2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 SkipCount;
};
// Extended blocks: Length counts the whole block.
struct EFI_HII_SIBT_EXT1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // The real kind of the block. Length sits right after it, so a reader can step over a kind it
  // does not know.
  UINT8 BlockType2;
  UINT8 Length;
};
struct EFI_HII_SIBT_EXT2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
};
struct EFI_HII_SIBT_EXT4_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
};
// Declares a font under FontId, which the *_FONT text blocks name in FontIdentifier. It uses up no
// string id.
struct EFI_HII_SIBT_FONT_BLOCK {
  EFI_HII_SIBT_EXT2_BLOCK Header;
  UINT8 FontId;
  UINT16 FontSize;
  UINT32 FontStyle;  // EFI_HII_FONT_STYLE
  CHAR16 FontName[1];
};
#pragma pack(pop)

static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4 &&
              offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset) == 8 &&
              offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12 &&
              offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44 &&
              offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) == 46 && sizeof(EFI_HII_STRING_PACKAGE_HDR) == 47);
static_assert(sizeof(EFI_HII_STRING_BLOCK) == 1 && sizeof(EFI_HII_SIBT_END_BLOCK) == 1);
static_assert(offsetof(EFI_HII_SIBT_STRING_SCSU_BLOCK, StringText) == 1 &&
              offsetof(EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK, StringText) == 2 &&
              offsetof(EFI_HII_SIBT_STRINGS_SCSU_BLOCK, StringText) == 3 &&
              offsetof(EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK, StringCount) == 2 &&
              offsetof(EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK, StringText) == 4);
static_assert(offsetof(EFI_HII_SIBT_STRING_UCS2_BLOCK, StringText) == 1 &&
              offsetof(EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK, StringText) == 2 &&
              offsetof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK, StringCount) == 1 &&
              offsetof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK, StringText) == 3 &&
              offsetof(EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK, StringCount) == 2 &&
              offsetof(EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK, StringText) == 4);
static_assert(sizeof(EFI_HII_SIBT_DUPLICATE_BLOCK) == 3 && sizeof(EFI_HII_SIBT_SKIP1_BLOCK) == 2 &&
              sizeof(EFI_HII_SIBT_SKIP2_BLOCK) == 3 && sizeof(EFI_HII_SIBT_EXT1_BLOCK) == 3 &&
              sizeof(EFI_HII_SIBT_EXT2_BLOCK) == 4 && offsetof(EFI_HII_SIBT_EXT2_BLOCK, Length) == 2 &&
              sizeof(EFI_HII_SIBT_EXT4_BLOCK) == 6 && offsetof(EFI_HII_SIBT_EXT4_BLOCK, Length) == 2);
static_assert(offsetof(EFI_HII_SIBT_FONT_BLOCK, FontId) == 4 && offsetof(EFI_HII_SIBT_FONT_BLOCK, FontSize) == 5 &&
              offsetof(EFI_HII_SIBT_FONT_BLOCK, FontStyle) == 7 && offsetof(EFI_HII_SIBT_FONT_BLOCK, FontName) == 11);

// EFI_HII_STRING_BLOCK.BlockType
#define EFI_HII_SIBT_END 0x00
#define EFI_HII_SIBT_STRING_SCSU 0x10
#define EFI_HII_SIBT_STRING_SCSU_FONT 0x11
#define EFI_HII_SIBT_STRINGS_SCSU 0x12
#define EFI_HII_SIBT_STRINGS_SCSU_FONT 0x13
#define EFI_HII_SIBT_STRING_UCS2 0x14
#define EFI_HII_SIBT_STRING_UCS2_FONT 0x15
#define EFI_HII_SIBT_STRINGS_UCS2 0x16
#define EFI_HII_SIBT_STRINGS_UCS2_FONT 0x17
#define EFI_HII_SIBT_DUPLICATE 0x20
// The values run against the names: the 16-bit skip comes before the 8-bit one.
#define EFI_HII_SIBT_SKIP2 0x21
#define EFI_HII_SIBT_SKIP1 0x22
#define EFI_HII_SIBT_EXT1 0x30
#define EFI_HII_SIBT_EXT2 0x31
#define EFI_HII_SIBT_EXT4 0x32
#define EFI_HII_SIBT_FONT 0x40  // BlockType2 of an EXT2 block
