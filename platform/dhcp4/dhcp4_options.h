// DHCP messages as bytes (RFC 2131, RFC 2132): walking the options of a packet,
// including those moved into the file and server-name fields by option 52, and
// writing options. Nothing here touches the firmware, so it can be fuzzed alone.
#pragma once
#include "efi/protocol/dhcp4.h"

namespace dhcp4 {

constexpr UINT32 kMagicCookie = 0x63825363;
constexpr UINT32 kFixedLength = sizeof(EFI_DHCP4_HEADER) + 4;  // header and cookie: 240

enum : UINT8 {
  kOptPad = 0,
  kOptSubnetMask = 1,
  kOptRouter = 3,
  kOptDns = 6,
  kOptRootPath = 17,
  kOptRequestedIp = 50,
  kOptLeaseTime = 51,
  kOptOverload = 52,
  kOptMessageType = 53,
  kOptServerId = 54,
  kOptRequestList = 55,
  kOptMaxMessageSize = 57,
  kOptRenewalTime = 58,
  kOptRebindingTime = 59,
  kOptEnd = 255,
};

enum : UINT8 {
  kDiscover = 1,
  kOffer = 2,
  kRequest = 3,
  kDecline = 4,
  kAck = 5,
  kNak = 6,
  kRelease = 7,
  kInform = 8,
};

// Calls Visit for every option of the DHCP message (Message: from the header on, Length
// bytes) in wire order, pad and end left out; Visit returns FALSE to stop early.
// EFI_INVALID_PARAMETER when the message is shorter than its fixed part, lacks the
// cookie, or an option runs past its field.
template <typename Visitor>
EFI_STATUS WalkOptions(const UINT8 *Message, UINT32 Length, Visitor &&Visit);

// The count of options (as WalkOptions sees them), or an error.
EFI_STATUS CountOptions(const UINT8 *Message, UINT32 Length, UINT32 *Count);
// The first option with Code; null when absent or the message is malformed.
const EFI_DHCP4_PACKET_OPTION *FindOption(const UINT8 *Message, UINT32 Length, UINT8 Code);
// The option's value as a 32-bit big-endian number or an address, when it has 4 bytes.
BOOLEAN OptionU32(const UINT8 *Message, UINT32 Length, UINT8 Code, UINT32 *Value);
BOOLEAN OptionAddress(const UINT8 *Message, UINT32 Length, UINT8 Code, EFI_IPv4_ADDRESS *Address);
// The message type (option 53), 0 when absent.
UINT8 MessageType(const UINT8 *Message, UINT32 Length);

// Writes options after the cookie, never past Limit; each returns FALSE when out of room.
class OptionWriter {
 public:
  OptionWriter(UINT8 *At, const UINT8 *Limit) : at_(At), limit_(Limit) {}
  BOOLEAN Put(UINT8 Code, UINT8 Length, const VOID *Data);
  BOOLEAN PutByte(UINT8 Code, UINT8 Value) { return Put(Code, 1, &Value); }
  BOOLEAN PutU16(UINT8 Code, UINT16 Value);
  BOOLEAN PutAddress(UINT8 Code, const EFI_IPv4_ADDRESS &Address) { return Put(Code, 4, Address.Addr); }
  BOOLEAN PutEnd();
  UINT8 *At() const { return at_; }

 private:
  UINT8 *at_;
  const UINT8 *limit_;
};

// --- implementation of the template ---

namespace options_detail {
// Walks one field; Overload gets option 52's value when it is met.
template <typename Visitor>
EFI_STATUS WalkField(const UINT8 *Field, UINT32 Length, Visitor &Visit, UINT8 *Overload, BOOLEAN *Stopped) {
  UINT32 at = 0;
  while (at < Length && !*Stopped) {
    UINT8 code = Field[at];
    if (code == kOptEnd) return EFI_SUCCESS;
    if (code == kOptPad) {
      ++at;
      continue;
    }
    if (at + 2 > Length || at + 2 + Field[at + 1] > Length) return EFI_INVALID_PARAMETER;
    const auto *option = reinterpret_cast<const EFI_DHCP4_PACKET_OPTION *>(Field + at);
    if (Overload && code == kOptOverload && option->Length == 1) *Overload = option->Data[0];
    if (!Visit(option)) *Stopped = TRUE;
    at += 2 + option->Length;
  }
  return EFI_SUCCESS;
}
}  // namespace options_detail

template <typename Visitor>
EFI_STATUS WalkOptions(const UINT8 *Message, UINT32 Length, Visitor &&Visit) {
  if (!Message || Length < kFixedLength) return EFI_INVALID_PARAMETER;
  const UINT8 *cookie = Message + sizeof(EFI_DHCP4_HEADER);
  if (((UINT32(cookie[0]) << 24) | (UINT32(cookie[1]) << 16) | (UINT32(cookie[2]) << 8) | cookie[3]) != kMagicCookie)
    return EFI_INVALID_PARAMETER;
  UINT8 overload = 0;
  BOOLEAN stopped = FALSE;
  EFI_STATUS status =
      options_detail::WalkField(Message + kFixedLength, Length - kFixedLength, Visit, &overload, &stopped);
  if (status != EFI_SUCCESS || stopped) return status;
  // RFC 2131: the file field is read before the server-name field.
  if (overload & 1) {
    status = options_detail::WalkField(Message + offsetof(EFI_DHCP4_HEADER, BootFileName), 128, Visit, nullptr,
                                       &stopped);
    if (status != EFI_SUCCESS || stopped) return status;
  }
  if (overload & 2)
    status =
        options_detail::WalkField(Message + offsetof(EFI_DHCP4_HEADER, ServerName), 64, Visit, nullptr, &stopped);
  return status;
}

}  // namespace dhcp4
