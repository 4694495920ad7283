// Packet records and their storage: allocation, reference counts, byte access, head and
// tail space, trimming, copies and clones.
#include "network/packet_buffer.h"

#include "base/memory.h"
#include "base/pool.h"

namespace {

// Keeps packet data as a reference-counted vector of storage blocks, and describes each packet's
// view of it with block ops that hold the bounds of the block and of the data inside it. A packet
// record and its vector are counted apart, so clones and fragments can outlive the packet they
// came from. Adding or trimming bytes moves Head or Tail within a block and keeps Size and
// TotalSize in step; the bytes stay where they are. Readers walk the ops in order and pass over
// empty ones. The record already contains one op, so three ops need room for two more.
UINTN PacketRecordSize(UINT32 BlockOpCount) {
  return sizeof(PacketBuffer) + (BlockOpCount > 0 ? BlockOpCount - 1 : 0) * sizeof(PacketBlockOp);
}

}  // namespace

// Everything starts zeroed and the link points to itself, so a packet that was never queued can
// still be unlinked when freed. With BlockCount 0 there is no vector, and the caller attaches one,
// as ClonePacketBuffer does.
PacketBuffer *AllocatePacketStructure(UINT32 BlockCount, UINT32 BlockOpCount) {
  auto *packet = static_cast<PacketBuffer *>(AllocateZeroPool(PacketRecordSize(BlockOpCount)));
  if (!packet) return nullptr;
  packet->Signature = kPacketBufferSignature;
  packet->RefCount = 1;
  packet->BlockOpCount = BlockOpCount;
  InitializeListHead(&packet->Link);
  if (BlockCount == 0) return packet;
  UINTN size = sizeof(PacketVector) + (BlockCount - 1) * sizeof(PacketBlock);
  auto *vector = static_cast<PacketVector *>(AllocateZeroPool(size));
  if (!vector) {
    FreePool(packet);
    return nullptr;
  }
  vector->Signature = kPacketVectorSignature;
  vector->RefCount = 1;
  vector->BlockCount = BlockCount;
  packet->Vector = vector;
  return packet;
}

// The new packet holds no data: Head and Tail both sit at the start, so all Length bytes are tail
// space for AllocatePacketSpace to hand out.
PacketBuffer *AllocatePacketBuffer(UINT32 Length) {
  PacketBuffer *packet = AllocatePacketStructure(1, 1);
  if (!packet) return nullptr;
  // One byte at least, so that an empty packet still has storage to point into.
  auto *bytes = static_cast<UINT8 *>(AllocatePool(Length == 0 ? 1 : Length));
  if (!bytes) {
    FreePool(packet->Vector);
    FreePool(packet);
    return nullptr;
  }
  packet->Vector->Length = Length;
  packet->Vector->Blocks[0] = {Length, bytes};
  PacketBlockOp &op = packet->BlockOps[0];
  op.BlockHead = op.Head = op.Tail = bytes;
  // Taken from Length and not from the allocated size, so the spare byte of an empty packet is
  // never handed out.
  op.BlockTail = bytes + Length;
  return packet;
}

// Without a Free routine every block must be a pool allocation, because each is freed here. With
// one, the blocks belong to whoever supplied it, except a first block flagged as the vector's own.
VOID FreePacketVector(PacketVector *Vector) {
  if (!Vector) return;
  if (Vector->Free) {
    if ((Vector->Flags & kVectorOwnsFirstBlock) != 0) FreePool(Vector->Blocks[0].Bytes);
    Vector->Free(Vector->Argument);
  } else {
    for (UINT32 i = 0; i < Vector->BlockCount; ++i) FreePool(Vector->Blocks[i].Bytes);
  }
  Vector->Signature = 0;
  FreePool(Vector);
}

// The vector's count covers packet records and the vectors of fragments, so dropping the last
// reference to this record may still leave the bytes in use elsewhere.
VOID FreePacketBuffer(PacketBuffer *Packet) {
  if (!Packet || --Packet->RefCount > 0) return;
  RemoveEntryList(&Packet->Link);
  PacketVector *vector = Packet->Vector;
  if (vector && --vector->RefCount == 0) FreePacketVector(vector);
  Packet->Signature = 0;
  FreePool(Packet);
}

// The Free routine of a fragment's vector: Argument is the parent's vector, whose count
// GetPacketFragment raised. For a fragment of a fragment the release runs on up the chain.
VOID ReleaseParentVector(VOID *Argument) {
  auto *vector = static_cast<PacketVector *>(Argument);
  if (vector && --vector->RefCount == 0) FreePacketVector(vector);
}

// Maps an offset in the data to its address and op. With sizes 10, 0 and 20, offset 12 passes the
// first op, skips the empty one and gives Head + 2 in op 2. Index is left untouched on failure.
UINT8 *GetPacketByte(PacketBuffer *Packet, UINT32 Offset, UINT32 *Index) {
  if (!Packet || Offset >= Packet->TotalSize) return nullptr;
  UINT32 at = 0;
  for (UINT32 i = 0; i < Packet->BlockOpCount; ++i) {
    const PacketBlockOp &op = Packet->BlockOps[i];
    if (op.Size == 0) continue;
    if (Offset < at + op.Size) {
      if (Index) *Index = i;
      return op.Head + (Offset - at);
    }
    at += op.Size;
  }
  return nullptr;
}

// Length must fit within a single op, as the caller gets one contiguous run; otherwise the result
// is null and the packet is unchanged.
UINT8 *AllocatePacketSpace(PacketBuffer *Packet, UINT32 Length, BOOLEAN FromHead) {
  if (!Packet || Packet->BlockOpCount == 0) return nullptr;
  UINT32 index = 0;
  if (FromHead) {
    if (Packet->TotalSize != 0) {
      GetPacketByte(Packet, 0, &index);
      PacketBlockOp &op = Packet->BlockOps[index];
      // Any op before the first one with data is empty, so using its room keeps the byte order.
      // This is how a fragment reaches the head space in its op 0.
      if (index > 0 && static_cast<UINTN>(op.Head - op.BlockHead) < Length) --index;
    }
    PacketBlockOp &op = Packet->BlockOps[index];
    if (static_cast<UINTN>(op.Head - op.BlockHead) < Length) return nullptr;
    op.Head -= Length;
    op.Size += Length;
    Packet->TotalSize += Length;
    return op.Head;
  }
  if (Packet->TotalSize != 0) {
    GetPacketByte(Packet, Packet->TotalSize - 1, &index);
    PacketBlockOp &op = Packet->BlockOps[index];
    // The mirror case: ops after the last one with data are empty, so new bytes placed there still
    // follow the existing data.
    if (index + 1 < Packet->BlockOpCount && static_cast<UINTN>(op.BlockTail - op.Tail) < Length) ++index;
  }
  PacketBlockOp &op = Packet->BlockOps[index];
  if (static_cast<UINTN>(op.BlockTail - op.Tail) < Length) return nullptr;
  UINT8 *first = op.Tail;
  op.Tail += Length;
  op.Size += Length;
  Packet->TotalSize += Length;
  return first;
}

// Returns the bytes removed, at most TotalSize. With ops of 10 and 20, trimming 25 from the tail
// empties the second and takes 5 from the first.
UINT32 TrimPacketBuffer(PacketBuffer *Packet, UINT32 Length, BOOLEAN FromHead) {
  if (!Packet || Length == 0 || Packet->TotalSize == 0) return 0;
  UINT32 total = Length < Packet->TotalSize ? Length : Packet->TotalSize;
  UINT32 left = total;
  for (UINT32 n = 0; n < Packet->BlockOpCount && left > 0; ++n) {
    PacketBlockOp &op = Packet->BlockOps[FromHead ? n : Packet->BlockOpCount - 1 - n];
    UINT32 take = op.Size < left ? op.Size : left;
    if (FromHead)
      op.Head += take;
    else
      op.Tail -= take;
    op.Size -= take;
    left -= take;
  }
  Packet->TotalSize -= total;
  return total;
}

UINT32 CopyPacketData(PacketBuffer *Packet, UINT32 Offset, UINT32 Length, UINT8 *Destination) {
  if (!Packet || !Destination || Offset >= Packet->TotalSize) return 0;
  UINT32 total = Packet->TotalSize - Offset < Length ? Packet->TotalSize - Offset : Length;
  UINT32 skip = Offset, copied = 0;
  for (UINT32 i = 0; i < Packet->BlockOpCount && copied < total; ++i) {
    const PacketBlockOp &op = Packet->BlockOps[i];
    // Also passes over empty ops, since skip is then at least their size of 0. For ops of 10 and
    // 20, offset 8 and length 6 copy 2 bytes from the first and 4 from the second.
    if (skip >= op.Size) {
      skip -= op.Size;
      continue;
    }
    UINT32 take = op.Size - skip;
    if (take > total - copied) take = total - copied;
    CopyMem(Destination + copied, op.Head + skip, take);
    copied += take;
    skip = 0;
  }
  return copied;
}

PacketBuffer *DuplicatePacketBuffer(PacketBuffer *Packet, UINT32 HeadSpace) {
  // Keeps the sum below from wrapping to a small allocation.
  if (!Packet || Packet->TotalSize > 0xFFFFFFFFu - HeadSpace) return nullptr;
  PacketBuffer *copy = AllocatePacketBuffer(Packet->TotalSize + HeadSpace);
  if (!copy) return nullptr;
  // The head room must be set aside while the copy is empty; the tail space left is then exactly
  // TotalSize.
  ReservePacketHead(copy, HeadSpace);
  UINT8 *data = AllocatePacketSpace(copy, Packet->TotalSize, FALSE);
  CopyPacketData(Packet, 0, Packet->TotalSize, data);
  CopyMem(copy->ProtocolData, Packet->ProtocolData, kPacketProtocolDataSize);
  return copy;
}

// The clone has its own ops but shares the storage: a trim affects one packet, while a write to
// the data shows in both.
PacketBuffer *ClonePacketBuffer(PacketBuffer *Packet) {
  if (!Packet) return nullptr;
  PacketBuffer *clone = AllocatePacketStructure(0, Packet->BlockOpCount);
  if (!clone) return nullptr;
  clone->Vector = Packet->Vector;
  if (clone->Vector) ++clone->Vector->RefCount;
  clone->NetworkHeader = Packet->NetworkHeader;
  clone->TransportHeader = Packet->TransportHeader;
  CopyMem(clone->ProtocolData, Packet->ProtocolData, kPacketProtocolDataSize);
  clone->TotalSize = Packet->TotalSize;
  CopyMem(clone->BlockOps, Packet->BlockOps, Packet->BlockOpCount * sizeof(PacketBlockOp));
  return clone;
}

UINT32 CopyPacketQueueFront(PacketQueue *Queue, UINT32 Length, UINT8 *Destination) {
  if (!Queue || !Destination || Queue->ByteCount == 0) return 0;
  UINT32 total = Length < Queue->ByteCount ? Length : Queue->ByteCount;
  UINT32 copied = 0;
  for (PacketBuffer &packet : ListView<PacketBuffer, &PacketBuffer::Link>(&Queue->Packets)) {
    if (copied >= total) break;
    if (packet.TotalSize == 0) continue;
    // Each packet is asked for all that is still missing and gives at most what it holds, so the
    // last one may be copied in part.
    copied += CopyPacketData(&packet, 0, total - copied, Destination + copied);
  }
  return copied;
}
