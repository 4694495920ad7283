/*
 * Reads and writes DHCP options in raw message bytes. The readers all rest on WalkOptions, which
 * checks lengths and follows overloaded fields; the typed ones go through FindOption and add their
 * own length check. OptionWriter moves a cursor towards a fixed limit.
 */
#include "dhcp4_options.h"

#include "base/byte_order.h"
#include "base/memory.h"

namespace dhcp4 {

// On an error Count still holds the options met before the malformed one.
EFI_STATUS CountOptions(const UINT8 *Message, UINT32 Length, UINT32 *Count) {
  UINT32 count = 0;
  EFI_STATUS status = WalkOptions(Message, Length, [&](const EFI_DHCP4_PACKET_OPTION *) {
    ++count;
    return TRUE;
  });
  *Count = count;
  return status;
}

// The result points into Message and lives only as long as it. The walk stops at the match, so
// damage after it goes unnoticed.
const EFI_DHCP4_PACKET_OPTION *FindOption(const UINT8 *Message, UINT32 Length, UINT8 Code) {
  const EFI_DHCP4_PACKET_OPTION *found = nullptr;
  EFI_STATUS status = WalkOptions(Message, Length, [&](const EFI_DHCP4_PACKET_OPTION *Option) {
    if (Option->OpCode != Code) return TRUE;
    found = Option;
    return FALSE;
  });
  return status == EFI_SUCCESS ? found : nullptr;
}

BOOLEAN OptionU32(const UINT8 *Message, UINT32 Length, UINT8 Code, UINT32 *Value) {
  const EFI_DHCP4_PACKET_OPTION *option = FindOption(Message, Length, Code);
  if (!option || option->Length != 4) return FALSE;
  *Value = ReadBigEndian32(option->Data);
  return TRUE;
}

BOOLEAN OptionAddress(const UINT8 *Message, UINT32 Length, UINT8 Code, EFI_IPv4_ADDRESS *Address) {
  const EFI_DHCP4_PACKET_OPTION *option = FindOption(Message, Length, Code);
  // A list of addresses (routers) yields its first.
  if (!option || option->Length < 4 || option->Length % 4 != 0) return FALSE;
  // Length 8 gives the first of two addresses; 0 and 6 were refused above.
  CopyMem(Address->Addr, option->Data, 4);
  return TRUE;
}

UINT8 MessageType(const UINT8 *Message, UINT32 Length) {
  const EFI_DHCP4_PACKET_OPTION *option = FindOption(Message, Length, kOptMessageType);
  return option && option->Length == 1 ? option->Data[0] : 0;
}

BOOLEAN OptionWriter::Put(UINT8 Code, UINT8 Length, const VOID *Data) {
  // With 5 bytes left, Length 3 fits and 4 does not; a refusal writes nothing.
  if (static_cast<UINTN>(limit_ - at_) < UINTN(2) + Length) return FALSE;
  at_[0] = Code;
  at_[1] = Length;
  if (Length) CopyMem(at_ + 2, Data, Length);
  at_ += 2 + Length;
  return TRUE;
}

BOOLEAN OptionWriter::PutU16(UINT8 Code, UINT16 Value) {
  UINT8 bytes[2];
  WriteBigEndian16(bytes, Value);
  return Put(Code, 2, bytes);
}

BOOLEAN OptionWriter::PutEnd() {
  // Put reserves no byte for the end mark, so a full buffer fails here.
  if (at_ >= limit_) return FALSE;
  *at_++ = kOptEnd;
  return TRUE;
}

}  // namespace dhcp4
