// Ones'-complement sums of the Internet checksum, over a block and over a packet.
#include "network/packet_buffer.h"

UINT16 ChecksumBlock(const UINT8 *Bytes, UINT32 Length) {
  UINT64 sum = 0;
  UINT32 i = 0;
  for (; i + 1 < Length; i += 2) sum += static_cast<UINT32>(Bytes[i]) | static_cast<UINT32>(Bytes[i + 1]) << 8;
  if (i < Length) sum += Bytes[i];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<UINT16>(sum);
}

UINT16 AddChecksums(UINT16 A, UINT16 B) {
  UINT32 sum = static_cast<UINT32>(A) + B;
  return static_cast<UINT16>((sum & 0xFFFF) + (sum >> 16));
}

UINT16 ChecksumPacketBuffer(PacketBuffer *Packet) {
  if (!Packet) return 0;
  UINT16 sum = 0;
  bool odd = false;
  for (UINT32 i = 0; i < Packet->BlockOpCount; ++i) {
    const PacketBlockOp &op = Packet->BlockOps[i];
    if (op.Size == 0) continue;
    UINT16 block = ChecksumBlock(op.Head, op.Size);
    // A block that starts at an odd offset holds its words shifted by one byte.
    if (odd) block = static_cast<UINT16>(block << 8 | block >> 8);
    sum = AddChecksums(sum, block);
    odd = odd != ((op.Size & 1) != 0);
  }
  return sum;
}
