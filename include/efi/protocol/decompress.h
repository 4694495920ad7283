// Decompress protocol: the UEFI compression format (option ROMs, compressed sections).
#pragma once
#include "efi/system_table.h"

// Unpacks a compressed buffer in two steps. GetInfo reads the required sizes from the compressed
// data, the caller allocates both buffers, and Decompress then fills Destination.
#define EFI_DECOMPRESS_PROTOCOL_GUID \
  EFI_GUID_INIT(0xd8117cfe, 0x94a6, 0x11d4, 0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiDecompressProtocolGuid = EFI_DECOMPRESS_PROTOCOL_GUID;

struct EFI_DECOMPRESS_PROTOCOL {
  EFI_STATUS(EFIAPI *GetInfo)(EFI_DECOMPRESS_PROTOCOL *This, const VOID *Source, UINT32 SourceSize,
                              UINT32 *DestinationSize, UINT32 *ScratchSize);
  // The caller owns all the buffers. Pass the sizes GetInfo reported; Scratch is only working
  // space during the call.
  EFI_STATUS(EFIAPI *Decompress)(EFI_DECOMPRESS_PROTOCOL *This, const VOID *Source, UINT32 SourceSize,
                                 VOID *Destination, UINT32 DestinationSize, VOID *Scratch, UINT32 ScratchSize);
};
static_assert(offsetof(EFI_DECOMPRESS_PROTOCOL, Decompress) == 8 && sizeof(EFI_DECOMPRESS_PROTOCOL) == 16);
