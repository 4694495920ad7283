/*
 * Converts between TCP segments as bytes and the records the connection works with. Reading checks
 * lengths, checksum and options, then leaves the payload in place, so the Segment is valid only as
 * long as the caller's buffer. Writing builds the header alone and sums the data pieces where they
 * lie. Neither direction keeps state between calls.
 */
#include "tcp_segment.h"

#include "base/byte_order.h"
#include "base/memory.h"
#include "internet_checksum.h"

namespace tcp {

namespace {
constexpr UINT8 kTcpProtocol = 6;
constexpr UINT8 kOptionEnd = 0, kOptionNop = 1, kOptionMss = 2, kOptionWindowScale = 3;
}  // namespace

BOOLEAN ReadSegment(const UINT8 *Bytes, UINT32 Length, const UINT8 Source[4], const UINT8 Destination[4],
                    Ports *PortsOut, Segment *Out) {
  if (Length < kHeaderLength) return FALSE;
  // The high nibble counts 32-bit words: 0x50 gives 5 * 4 = 20 bytes, so no options, and 0xF0
  // gives 60, the largest header.
  UINT32 header = UINT32(Bytes[12] >> 4) * 4;
  if (header < kHeaderLength || header > Length) return FALSE;
  UINT32 sum = internet::PseudoHeaderSum(Source, Destination, kTcpProtocol, Length);
  if (internet::ChecksumFinish(internet::ChecksumAdd(sum, Bytes, Length)) != 0) return FALSE;
  PortsOut->Source = ReadBigEndian16(Bytes);
  PortsOut->Destination = ReadBigEndian16(Bytes + 2);
  SetMem(Out, sizeof *Out, 0);
  Out->Seq = ReadBigEndian32(Bytes + 4);
  Out->Ack = ReadBigEndian32(Bytes + 8);
  Out->Flags = Bytes[13] & 0x3F;
  Out->Window = ReadBigEndian16(Bytes + 14);
  Out->WindowShift = -1;
  for (UINT32 at = kHeaderLength; at < header;) {
    UINT8 kind = Bytes[at];
    if (kind == kOptionEnd) break;
    if (kind == kOptionNop) {
      ++at;
      continue;
    }
    // A length of 0 would keep the loop in place for ever, and one past the header would read
    // payload as options.
    if (at + 2 > header || Bytes[at + 1] < 2 || at + Bytes[at + 1] > header) return FALSE;
    UINT8 size = Bytes[at + 1];
    // MSS and window scale mean something only on a SYN (RFC 9293 3.7.1, RFC 7323 2.2).
    if ((Out->Flags & kSyn) && kind == kOptionMss && size == 4) Out->Mss = ReadBigEndian16(Bytes + at + 2);
    if ((Out->Flags & kSyn) && kind == kOptionWindowScale && size == 3)
      Out->WindowShift = static_cast<INT8>(Bytes[at + 2] > 14 ? 14 : Bytes[at + 2]);
    at += size;
  }
  Out->Data = Bytes + header;
  Out->Length = Length - header;
  return TRUE;
}

UINT32 WriteHeader(UINT8 *Header, const Outgoing &S, UINT16 SourcePort, UINT16 DestinationPort,
                   const UINT8 Source[4], const UINT8 Destination[4]) {
  UINT32 length = kHeaderLength;
  SetMem(Header, kMaxHeaderLength, 0);
  if (S.Mss) {
    Header[length] = kOptionMss;
    Header[length + 1] = 4;
    WriteBigEndian16(Header + length + 2, S.Mss);
    length += 4;
  }
  if (S.WindowShift >= 0) {
    // The NOP pads the 3-byte option to 4, because the data offset can only express multiples of
    // 4.
    Header[length] = kOptionNop;
    Header[length + 1] = kOptionWindowScale;
    Header[length + 2] = 3;
    Header[length + 3] = static_cast<UINT8>(S.WindowShift);
    length += 4;
  }
  WriteBigEndian16(Header, SourcePort);
  WriteBigEndian16(Header + 2, DestinationPort);
  WriteBigEndian32(Header + 4, S.Seq);
  WriteBigEndian32(Header + 8, S.Ack);
  Header[12] = static_cast<UINT8>((length / 4) << 4);
  Header[13] = S.Flags;
  WriteBigEndian16(Header + 14, S.Window);
  UINT32 total = length + S.Length1 + S.Length2;
  UINT32 sum = internet::PseudoHeaderSum(Source, Destination, kTcpProtocol, total);
  sum = internet::ChecksumAdd(sum, Header, length);
  sum = internet::ChecksumAddAt(sum, S.Data1, S.Length1, length);
  // The offset decides how bytes pair into 16-bit words: after a 20-byte header and a Length1 of
  // 3, this piece starts at 23, in the second half of a word.
  sum = internet::ChecksumAddAt(sum, S.Data2, S.Length2, length + S.Length1);
  WriteBigEndian16(Header + 16, internet::ChecksumFinish(sum));
  return length;
}

}  // namespace tcp
