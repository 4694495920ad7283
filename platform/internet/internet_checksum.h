// The ones'-complement checksum of IPv4, UDP and TCP (RFC 1071), and the pseudo header
// that UDP and TCP add to it.
#pragma once
#include "efi/types.h"

namespace internet {

// The ones'-complement sum of Length bytes folded to 16 bits and added to Sum (not
// inverted), so that sums of several pieces chain. Pieces after the first must start at
// an even offset of the whole.
UINT32 ChecksumAdd(UINT32 Sum, const VOID *Data, UINTN Length);
// The same for a piece that starts at byte Offset of the whole (any offset): a piece at
// an odd offset sums byte-swapped (RFC 1071 2(B)).
UINT32 ChecksumAddAt(UINT32 Sum, const VOID *Data, UINTN Length, UINTN Offset);
// The checksum field value for the summed pieces: the folded sum inverted.
UINT16 ChecksumFinish(UINT32 Sum);
// The pseudo-header sum of source, destination, protocol and segment length.
UINT32 PseudoHeaderSum(const UINT8 Source[4], const UINT8 Destination[4], UINT8 Protocol, UINT32 Length);

}  // namespace internet
