/*
 * Turns the text fields of TFTP packets into checked values and appends such fields to a packet.
 * ReadOack takes each pair from WalkOptionPairs, parses its value with DecimalValue and picks the
 * option with SameText. PutText serves the other direction, and no state is kept between calls.
 */
#include "mtftp4_packets.h"

namespace mtftp4 {

namespace {
UINT8 Lower(UINT8 C) { return C >= 'A' && C <= 'Z' ? static_cast<UINT8>(C + 32) : C; }
}  // namespace

BOOLEAN SameText(const UINT8 *A, const char *B) {
  UINTN i = 0;
  for (; A[i] && B[i]; ++i)
    if (Lower(A[i]) != Lower(static_cast<UINT8>(B[i]))) return FALSE;
  return A[i] == 0 && B[i] == 0;
}

BOOLEAN DecimalValue(const UINT8 *Text, UINT64 *Value) {
  if (!Text[0]) return FALSE;
  UINT64 value = 0;
  for (UINTN i = 0; Text[i]; ++i) {
    if (Text[i] < '0' || Text[i] > '9') return FALSE;
    UINT64 digit = Text[i] - '0';
    // Tested before multiplying, so the result cannot wrap: after 1844674407370955161 a digit 5
    // still fits in 64 bits, a 6 is refused.
    if (value > (~UINT64(0) - digit) / 10) return FALSE;
    value = value * 10 + digit;
  }
  *Value = value;
  return TRUE;
}

EFI_STATUS ReadOack(const UINT8 *Options, UINT32 Length, UINT16 AskedBlockSize, BOOLEAN AskedTimeout,
                    BOOLEAN AskedSize, Granted *Out) {
  Out->BlockSize = kDefaultBlockSize;
  Out->Timeout = 0;
  Out->HasSize = FALSE;
  Out->Size = 0;
  BOOLEAN bad = FALSE;
  EFI_STATUS status = WalkOptionPairs(Options, Length, [&](const UINT8 *Name, const UINT8 *Text) {
    UINT64 value = 0;
    if (!DecimalValue(Text, &value)) {
      bad = TRUE;
    } else if (SameText(Name, "blksize")) {
      if (!AskedBlockSize || value < kMinBlockSize || value > AskedBlockSize) bad = TRUE;
      Out->BlockSize = static_cast<UINT16>(value);
    } else if (SameText(Name, "timeout")) {
      if (!AskedTimeout || value < 1 || value > 255) bad = TRUE;
      Out->Timeout = static_cast<UINT16>(value);
    } else if (SameText(Name, "tsize")) {
      if (!AskedSize) bad = TRUE;
      Out->HasSize = TRUE;
      Out->Size = value;
    } else {
      bad = TRUE;  // RFC 2347: only options the client asked for
    }
    return !bad;
  });
  // A visitor that stops early still yields EFI_SUCCESS from the walk, so bad carries the refusal;
  // Out may then be partly filled.
  return EFI_ERROR(status) || bad ? EFI_PROTOCOL_ERROR : EFI_SUCCESS;
}

// *At moves only on success, so a failed call leaves the caller's position as it was.
BOOLEAN PutText(UINT8 **At, const UINT8 *Limit, const UINT8 *Text) {
  UINT8 *at = *At;
  for (UINTN i = 0;; ++i) {
    if (at >= Limit) return FALSE;
    *at++ = Text[i];
    if (!Text[i]) break;
  }
  *At = at;
  return TRUE;
}

}  // namespace mtftp4
