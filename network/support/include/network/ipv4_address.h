// IPv4 address classifiers; addresses in host byte order.
#pragma once
#include "efi/status.h"

// 1..5 for classes A to E.
UINTN ClassOfIpv4Address(UINT32 Address);
// The prefix length of a contiguous mask, 33 for any other value.
UINTN Ipv4MaskLength(UINT32 Mask);
// Whether Address is a host address under Mask (neither the network nor a broadcast).
BOOLEAN IsIpv4Unicast(UINT32 Address, UINT32 Mask);
// The host-order value of an address as stored in UEFI records, and back.
UINT32 Ipv4ToHost(const EFI_IPv4_ADDRESS &Address);
EFI_IPv4_ADDRESS Ipv4FromHost(UINT32 Address);
