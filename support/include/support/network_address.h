// IPv4 and IPv6 addresses from text.
#pragma once
#include "efi/status.h"

// Dotted decimal with optional "/prefix" parts (checked, not returned). *End, when
// given, is set to the first character not consumed. EFI_UNSUPPORTED for a bad text,
// EFI_INVALID_PARAMETER for a NULL text or address; on failure Address is untouched.
EFI_STATUS ParseIpv4Text(const CHAR16 *Text, const CHAR16 **End, EFI_IPv4_ADDRESS *Address);
// Hexadecimal groups with at most one "::" and an optional "/prefix".
EFI_STATUS ParseIpv6Text(const CHAR16 *Text, const CHAR16 **End, EFI_IPv6_ADDRESS *Address);

// As the parsers, but the whole text must be consumed; EFI_INVALID_PARAMETER otherwise.
EFI_STATUS ConvertTextToIpv4(const CHAR16 *Text, EFI_IPv4_ADDRESS *Address);
EFI_STATUS ConvertTextToIpv6(const CHAR16 *Text, EFI_IPv6_ADDRESS *Address);
