// IPv4 headers in network order, their options and the ICMP message classes.
#include "base/byte_order.h"
#include "base/memory.h"
#include "ip4_records.h"

namespace ip4 {

// Shared by all services and seeded in Start.
UINT16 gIdentification;
BOOLEAN gIpsecInstalled;

// Reads the 20 fixed bytes and checks nothing, so version, lengths and checksum are the caller's
// to verify. The length nibble counts 4-byte words: 5 gives 20 bytes, 15 gives 60. Fragment keeps
// flags and offset together, to be masked by the user.
HostHeader ReadHeader(const UINT8 *Bytes) {
  HostHeader header{};
  header.HeaderLength = static_cast<UINT8>((Bytes[0] & 0x0F) * 4);
  header.Tos = Bytes[1];
  header.TotalLength = ReadBigEndian16(Bytes + 2);
  header.Id = ReadBigEndian16(Bytes + 4);
  header.Fragment = ReadBigEndian16(Bytes + 6);
  header.Ttl = Bytes[8];
  header.Protocol = Bytes[9];
  header.Src = ReadBigEndian32(Bytes + 12);
  header.Dst = ReadBigEndian32(Bytes + 16);
  return header;
}

// HeaderLength must already cover the options, since it sets both the length nibble and the span
// of the checksum. The checksum field is zeroed and the options are copied in before the sum is
// taken.
VOID WriteHeader(UINT8 *Bytes, const HostHeader &Header, const UINT8 *Options, UINT32 OptionsLength) {
  Bytes[0] = static_cast<UINT8>(0x40 | ((Header.HeaderLength / 4) & 0x0F));
  Bytes[1] = Header.Tos;
  WriteBigEndian16(Bytes + 2, Header.TotalLength);
  WriteBigEndian16(Bytes + 4, Header.Id);
  WriteBigEndian16(Bytes + 6, Header.Fragment);
  Bytes[8] = Header.Ttl;
  Bytes[9] = Header.Protocol;
  Bytes[10] = Bytes[11] = 0;
  WriteBigEndian32(Bytes + 12, Header.Src);
  WriteBigEndian32(Bytes + 16, Header.Dst);
  if (OptionsLength > 0) CopyMem(Bytes + kMinHeaderLength, Options, OptionsLength);
  UINT16 sum = static_cast<UINT16>(~ChecksumBlock(Bytes, Header.HeaderLength));
  // The sum is taken over words in memory order, so it is stored in memory order too.
  WriteLittleEndian16(Bytes + 10, sum);
}

// Walks the options by their length bytes. A zero type ends the list early, and an empty area is
// valid.
BOOLEAN OptionsAreValid(const UINT8 *Options, UINT32 Length, BOOLEAN Received) {
  UINT32 at = 0;
  while (at < Length) {
    UINT8 type = Options[at];
    if (type == 0) return TRUE;
    if (type == 1) {
      ++at;
      continue;
    }
    // At never passes Length, because each option is checked to fit before it is skipped, so this
    // unsigned difference cannot wrap.
    if (Length - at < 2) return FALSE;
    UINT8 len = Options[at + 1];
    if (type == 7 || type == 0x83 || type == 0x89) {
      if (Length - at < 3) return FALSE;
      UINT8 pointer = Options[at + 2];
      // These types hold 4-byte slots after three leading bytes, with a 1-based pointer. For one
      // slot len is 7, and the pointer must be a multiple of 4 no greater than 8.
      if (Length - at < len || len < 3 || (len - 3) % 4 != 0 || pointer > len + 1 || pointer % 4 != 0) return FALSE;
      if (type != 7) {
        // For one slot a received option must have pointer 8, past its last slot, and an outgoing
        // one pointer 4, at its first.
        if (Received && pointer != len + 1) return FALSE;
        if (!Received && pointer != 4) return FALSE;
      }
    } else if (Length - at < len || len < 2) {
      // A length below 2 must fail: with 0 the walk would never advance.
      return FALSE;
    }
    at += len;
  }
  return TRUE;
}

// Decides how IcmpInput routes a message, and which protocol number FilterProtocol matches it by.
UINTN IcmpClass(UINT8 Type) {
  switch (Type) {
    case 0:
    case 8:
    case 13:
    case 15:
    case 16:
      return kIcmpQuery;
    case 3:
    case 4:
    case 5:
    case 11:
    case 12:
      return kIcmpError;
    default:
      return kIcmpInvalid;
  }
}

}  // namespace ip4
