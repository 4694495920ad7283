// The parameters of the UEFI compression format, shared by the encoder and the decoder.
#pragma once
#include "efi/types.h"

namespace uefi_compression {

constexpr UINT32 HeaderSize = 8;                   // compressed size, original size
constexpr UINT32 WindowBits = 13;
constexpr UINT32 WindowSize = 1U << WindowBits;    // 8192
constexpr UINT32 MaxMatch = 256;
constexpr UINT32 Threshold = 3;                    // shortest match
constexpr UINT32 CharCount = 256 + MaxMatch + 1 - Threshold;  // char-and-length set: 510
constexpr UINT32 CharCountBits = 9;
constexpr UINT32 ExtraCount = 16 + 3;              // code-length set: 19
constexpr UINT32 ExtraCountBits = 5;
constexpr UINT32 ExtraSpecialPlace = 3;            // 2 bits of skipped zeros after 3 lengths
constexpr UINT32 PositionCount = WindowBits + 1;   // position set: 14
constexpr UINT32 PositionCountBits = 4;
constexpr UINT32 TableCount = ExtraCount > PositionCount ? ExtraCount : PositionCount;
constexpr UINT32 MaxCodeLength = 16;

}  // namespace uefi_compression
