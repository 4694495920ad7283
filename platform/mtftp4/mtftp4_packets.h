// TFTP packets as bytes (RFC 1350, options of RFC 2347-2349): reading the option pairs
// of an OACK and writing requests. Nothing here touches the firmware.
#pragma once
#include "efi/protocol/mtftp4.h"

namespace mtftp4 {

constexpr UINT32 kMaxOptions = 16;
constexpr UINT16 kDefaultBlockSize = 512;
constexpr UINT16 kMinBlockSize = 8;
constexpr UINT16 kMaxBlockSize = 65464;

// Calls Visit(name, value) for each zero-ended pair of Length bytes at Data; FALSE from
// Visit stops. EFI_PROTOCOL_ERROR when a name or value lacks its zero byte.
template <typename Visitor>
EFI_STATUS WalkOptionPairs(const UINT8 *Data, UINT32 Length, Visitor &&Visit) {
  UINT32 at = 0;
  while (at < Length) {
    UINT32 name = at;
    while (at < Length && Data[at]) ++at;
    if (at >= Length) return EFI_PROTOCOL_ERROR;
    UINT32 value = ++at;
    while (at < Length && Data[at]) ++at;
    if (at >= Length) return EFI_PROTOCOL_ERROR;
    ++at;
    if (!Visit(Data + name, Data + value)) return EFI_SUCCESS;
  }
  return EFI_SUCCESS;
}

// Case-insensitive equality of two zero-ended 8-bit texts.
BOOLEAN SameText(const UINT8 *A, const char *B);
// A decimal value that fits 64 bits; FALSE for anything else.
BOOLEAN DecimalValue(const UINT8 *Text, UINT64 *Value);

// What an OACK grants, read against what was asked.
struct Granted {
  UINT16 BlockSize;  // kDefaultBlockSize when not granted
  UINT16 Timeout;    // 0 when not granted
  BOOLEAN HasSize;
  UINT64 Size;
};
// EFI_PROTOCOL_ERROR when the OACK is malformed or grants what was not asked or more
// than asked (RFC 2347: the server may only lower the block size).
EFI_STATUS ReadOack(const UINT8 *Options, UINT32 Length, UINT16 AskedBlockSize, BOOLEAN AskedTimeout,
                    BOOLEAN AskedSize, Granted *Out);

// Appends Text and its zero byte at *At within Limit; FALSE when out of room.
BOOLEAN PutText(UINT8 **At, const UINT8 *Limit, const UINT8 *Text);

}  // namespace mtftp4
