// The IPv6 link-local prefix test.
#include "support/network_services.h"

// Accepts only fe80::/64, so fe80:0:0:1::1 gives FALSE, as does a null address.
BOOLEAN IsIpv6LinkLocal(const EFI_IPv6_ADDRESS *Address) {
  if (!Address || Address->Addr[0] != 0xFE || Address->Addr[1] != 0x80) return FALSE;
  for (int i = 2; i < 8; ++i) {
    if (Address->Addr[i] != 0) return FALSE;
  }
  return TRUE;
}
