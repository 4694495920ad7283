// The UEFI compression format (LZ77 over an 8 KiB window, then Huffman-coded blocks): the
// encoder eficompress uses and the decoder behind the Decompress protocol.
//
// A compressed form is two little-endian 32-bit sizes (the bit stream's bytes, then the
// original's) followed by the bit stream.
#pragma once
#include "efi/status.h"
#include "efi/types.h"

// Compresses SourceSize bytes of Source into Destination. *DestinationSize is the room at
// Destination on entry (0 with no buffer) and the full size of the compressed form on
// return. EFI_BUFFER_TOO_SMALL when the room is short (nothing is written past it);
// EFI_BAD_BUFFER_SIZE for a source of 4 GiB or more (its size has no place in the header);
// EFI_OUT_OF_RESOURCES when work memory cannot be had. Not reentrant.
EFI_STATUS UefiCompress(const VOID *Source, UINT64 SourceSize, VOID *Destination, UINT64 *DestinationSize);

// The original's size and the scratch room UefiDecompress needs; EFI_INVALID_PARAMETER when
// the header does not fit SourceSize.
EFI_STATUS UefiDecompressGetInfo(const VOID *Source, UINT32 SourceSize, UINT32 *DestinationSize,
                                 UINT32 *ScratchSize);

// Expands Source into Destination, which holds at least the original's size; Scratch is
// work room of at least the size GetInfo gave. EFI_INVALID_PARAMETER for short buffers and
// for a corrupt stream: every read stays inside Source and every write inside the
// original's size of Destination, whatever the input.
EFI_STATUS UefiDecompress(const VOID *Source, UINT32 SourceSize, VOID *Destination, UINT32 DestinationSize,
                          VOID *Scratch, UINT32 ScratchSize);
