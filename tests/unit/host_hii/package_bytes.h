// Hand-built HII packages for the tests: each helper lays out one record of the UEFI
// package formats, so a test reads as the blocks and packages it feeds the database.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "efi/types.h"

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts);
Bytes U16(uint16_t value);
Bytes U32(uint32_t value);
// A NUL-terminated UCS-2 text.
Bytes Text(const std::u16string &text);

// String blocks.
Bytes Ucs2(const std::u16string &text);                      // EFI_HII_SIBT_STRING_UCS2
Bytes Ucs2Font(uint8_t font, const std::u16string &text);     // EFI_HII_SIBT_STRING_UCS2_FONT
Bytes Skip1(uint8_t count);                                   // EFI_HII_SIBT_SKIP1
Bytes Skip2(uint16_t count);                                  // EFI_HII_SIBT_SKIP2
Bytes FontBlock(uint8_t id, uint16_t size, uint32_t style, const std::u16string &name);
Bytes End();                                                  // EFI_HII_SIBT_END

// A string package for Languages whose blocks follow its header.
Bytes StringPackage(const std::string &languages, const Bytes &blocks, uint16_t language_name = 0);
// A package of another type with this body after its header.
Bytes Package(uint8_t type, const Bytes &body);
// A package list: header with GUID and length, the packages, the end package.
Bytes PackageList(const EFI_GUID &guid, std::initializer_list<Bytes> packages);
