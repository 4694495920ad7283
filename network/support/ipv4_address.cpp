// IPv4 address classes, masks and unicast tests.
#include "network/ipv4_address.h"

#include "base/byte_order.h"

// Classifies host-order IPv4 addresses and masks by their bits and converts them to and from the
// big-endian bytes of UEFI records.
UINTN ClassOfIpv4Address(UINT32 Address) {
  if ((Address & 0x80000000u) == 0) return 1;
  if ((Address & 0xC0000000u) == 0x80000000u) return 2;
  if ((Address & 0xE0000000u) == 0xC0000000u) return 3;
  if ((Address & 0xF0000000u) == 0xE0000000u) return 4;
  return 5;
}

UINTN Ipv4MaskLength(UINT32 Mask) {
  for (UINTN length = 0; length <= 32; ++length) {
    // Length 0 is separate because shifting a 32-bit value by 32 is undefined; length 24 shifts by
    // 8 and gives 0xFFFFFF00.
    UINT32 contiguous = length == 0 ? 0 : 0xFFFFFFFFu << (32 - length);
    if (Mask == contiguous) return length;
  }
  return 33;
}

BOOLEAN IsIpv4Unicast(UINT32 Address, UINT32 Mask) {
  if (Address == 0 || Address == 0xFFFFFFFFu) return FALSE;
  // A /31 has only two addresses and both are hosts, though the test below would refuse them.
  if (Mask == 0xFFFFFFFEu) return TRUE;
  UINT32 host = Address & ~Mask;
  return host != 0 && host != ~Mask;
}

UINT32 Ipv4ToHost(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr); }

EFI_IPv4_ADDRESS Ipv4FromHost(UINT32 Address) {
  EFI_IPv4_ADDRESS result;
  WriteBigEndian32(result.Addr, Address);
  return result;
}
