// Network addresses from text.
#include "base/char_class.h"
#include "support/network_address.h"

namespace {

// Reads decimal digits, failing as soon as the value passes Maximum (so no run of
// digits can wrap around into range).
bool ReadBoundedDecimal(const CHAR16 **p, UINT32 maximum, UINT32 *value) {
  // With no digit at all this succeeds with 0, so callers that require a digit test for one first.
  UINT32 v = 0;
  for (; IsDigit(**p); ++*p) {
    v = v * 10 + (**p - u'0');
    // Checking after each digit keeps v small: with maximum 255, "2560" fails at 256, before the
    // last digit is read.
    if (v > maximum) return false;
  }
  *value = v;
  return true;
}

// "/" and a decimal prefix of at least one digit.
bool SkipIpv6Prefix(const CHAR16 **p) {
  ++*p;
  if (!IsDigit(**p)) return false;
  UINT32 prefix;
  return ReadBoundedDecimal(p, 128, &prefix);
}

}  // namespace

EFI_STATUS ParseIpv4Text(const CHAR16 *Text, const CHAR16 **End, EFI_IPv4_ADDRESS *Address) {
  if (!Text || !Address) return EFI_INVALID_PARAMETER;
  const CHAR16 *p = Text;
  // Collected locally so that a failure further on leaves Address untouched.
  UINT8 bytes[4];
  for (int part = 0; part < 4; ++part) {
    UINT32 value;
    if (!IsDigit(*p) || !ReadBoundedDecimal(&p, 255, &value)) return EFI_UNSUPPORTED;
    bytes[part] = static_cast<UINT8>(value);
    // No dot is looked for after the fourth part, so "1.2.3.4.5" succeeds with *End at ".5".
    if (part < 3) {
      if (*p != u'.') return EFI_UNSUPPORTED;
      ++p;
    }
  }
  while (*p == u'/') {
    ++p;
    UINT32 prefix;
    if (!ReadBoundedDecimal(&p, 32, &prefix)) return EFI_UNSUPPORTED;
  }
  for (int i = 0; i < 4; ++i) Address->Addr[i] = bytes[i];
  if (End) *End = p;
  return EFI_SUCCESS;
}

EFI_STATUS ParseIpv6Text(const CHAR16 *Text, const CHAR16 **End, EFI_IPv6_ADDRESS *Address) {
  if (!Text || !Address) return EFI_INVALID_PARAMETER;
  const CHAR16 *p = Text;
  UINT16 groups[8];
  int count = 0;
  int zeroRun = -1;  // index of the first group after the "::"

  bool expectGroup = true;
  // A leading "::" is consumed whole, as no group precedes it; a single leading colon is an error.
  if (p[0] == u':') {
    if (p[1] != u':') return EFI_UNSUPPORTED;
    zeroRun = 0;
    p += 2;
    expectGroup = false;
  }
  for (;;) {
    if (!expectGroup) {
      // Right after "::": a group, a prefix, or the end of the address.
      expectGroup = true;
      if (*p == u'/') {
        if (!SkipIpv6Prefix(&p)) return EFI_UNSUPPORTED;
        break;
      }
      if (*p == u':') return EFI_UNSUPPORTED;
      // The address may end in "::", as in "fe80::".
      if (HexValue(*p) < 0) break;
    }
    if (HexValue(*p) >= 0) {
      UINT32 value = 0;
      int digits = 0;
      for (; HexValue(*p) >= 0; ++p, ++digits) {
        if (digits == 4) return EFI_UNSUPPORTED;
        value = value * 16 + HexValue(*p);
      }
      groups[count++] = static_cast<UINT16>(value);
      // Going on only below eight groups keeps groups[] in bounds; a colon after the eighth stays
      // unconsumed for *End. A lone trailing colon, as in "1:", fails on the next round.
      if (*p == u':' && count < 8) {
        ++p;
        continue;
      }
      if (*p == u'/' && !SkipIpv6Prefix(&p)) return EFI_UNSUPPORTED;
      break;
    }
    // A colon here is the second of a "::", the first having been skipped after the group. A
    // second "::" would make the gap ambiguous.
    if (*p != u':' || zeroRun >= 0) return EFI_UNSUPPORTED;
    zeroRun = count;
    ++p;
    expectGroup = false;
  }
  // Eight groups leave nothing for "::" to stand for, and fewer need it to fill the gap.
  if ((count == 8 && zeroRun >= 0) || (count < 8 && zeroRun < 0)) return EFI_UNSUPPORTED;

  UINT8 bytes[16] = {};
  // Groups before the gap fill from the front, the rest from the back. For "fe80::1" before and
  // after are both 1, so the last group goes to slot 7, bytes 14 and 15, and the zeroed bytes
  // between remain.
  int before = zeroRun < 0 ? count : zeroRun;
  int after = count - before;
  for (int i = 0; i < before; ++i) {
    bytes[2 * i] = static_cast<UINT8>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<UINT8>(groups[i]);
  }
  for (int i = 0; i < after; ++i) {
    int slot = 8 - after + i;
    bytes[2 * slot] = static_cast<UINT8>(groups[before + i] >> 8);
    bytes[2 * slot + 1] = static_cast<UINT8>(groups[before + i]);
  }
  for (int i = 0; i < 16; ++i) Address->Addr[i] = bytes[i];
  if (End) *End = p;
  return EFI_SUCCESS;
}

EFI_STATUS ConvertTextToIpv4(const CHAR16 *Text, EFI_IPv4_ADDRESS *Address) {
  const CHAR16 *end = nullptr;
  EFI_IPv4_ADDRESS parsed;
  if (ParseIpv4Text(Text, &end, &parsed) != EFI_SUCCESS || *end != 0) return EFI_INVALID_PARAMETER;
  *Address = parsed;
  return EFI_SUCCESS;
}

// Keeps the same order as ConvertTextToIpv4: status, then end, then the copy to Address.
EFI_STATUS ConvertTextToIpv6(const CHAR16 *Text, EFI_IPv6_ADDRESS *Address) {
  const CHAR16 *end = nullptr;
  EFI_IPv6_ADDRESS parsed;
  if (ParseIpv6Text(Text, &end, &parsed) != EFI_SUCCESS || *end != 0) return EFI_INVALID_PARAMETER;
  *Address = parsed;
  return EFI_SUCCESS;
}
