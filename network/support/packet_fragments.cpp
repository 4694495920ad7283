// Packets over other storage: fragments cut from a packet, packets built over a caller's
// fragment table or a list of packets, and fragment tables listing a packet's data.
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "network/packet_buffer.h"

// Builds packets whose data stays in storage owned by someone else, and arranges its release
// through the vector's Free routine and Argument. A fragment holds a reference on its parent's
// vector, while a packet over a table or list relies on the routine its caller passes. Lists are
// first flattened into a fragment table and then take the same path as a caller's table. A private
// first block can supply head space, or hold leading bytes gathered into one run; the other data
// is not copied.
PacketBuffer *GetPacketFragment(PacketBuffer *Packet, UINT32 Offset, UINT32 Length, UINT32 HeadSpace) {
  if (!Packet || !Packet->Vector || Length == 0 || Offset >= Packet->TotalSize ||
      Length > Packet->TotalSize - Offset)
    return nullptr;
  UINT32 first = 0, last = 0;
  UINT8 *start = GetPacketByte(Packet, Offset, &first);
  // The last byte is looked up, not the one after it, so a cut ending on an op boundary stays in
  // that op. With ops of 10, 20 and 30, offset 5 and length 30 span ops 0 to 2 and give sizes 5,
  // 20 and 5.
  UINT8 *end = GetPacketByte(Packet, Offset + Length - 1, &last);
  if (!start || !end) return nullptr;
  UINT32 count = 0;
  for (UINT32 i = first; i <= last; ++i) count += Packet->BlockOps[i].Size != 0 ? 1 : 0;
  // One op more than the data needs, for the head space. The vector has a single block, as the
  // data blocks still belong to the parent's vector.
  PacketBuffer *fragment = AllocatePacketStructure(1, count + 1);
  if (!fragment) return nullptr;
  auto *head = static_cast<UINT8 *>(AllocatePool(HeadSpace == 0 ? 1 : HeadSpace));
  if (!head) {
    // The pieces are freed directly, as no Free routine is set and no parent reference taken yet.
    FreePool(fragment->Vector);
    FreePool(fragment);
    return nullptr;
  }
  PacketVector *vector = fragment->Vector;
  vector->Blocks[0] = {HeadSpace, head};
  vector->Length = HeadSpace;
  vector->Flags = kVectorOwnsFirstBlock;
  vector->Free = ReleaseParentVector;
  vector->Argument = Packet->Vector;
  // The reference is on the vector, not on the packet record, so Packet may be freed before the
  // fragment.
  ++Packet->Vector->RefCount;
  PacketBlockOp &op0 = fragment->BlockOps[0];
  op0.BlockHead = head;
  // All of the block is head space: Head and Tail start at its end and Size stays 0 until a header
  // is prepended.
  op0.BlockTail = op0.Head = op0.Tail = head + HeadSpace;
  UINT32 at = 1;
  for (UINT32 i = first; i <= last; ++i) {
    const PacketBlockOp &source = Packet->BlockOps[i];
    if (source.Size == 0) continue;
    PacketBlockOp &op = fragment->BlockOps[at++];
    op = source;
    // Both cuts apply to the same op when the fragment lies within one, so these are separate
    // tests.
    if (i == first) op.Head = start;
    if (i == last) op.Tail = end + 1;
    op.Size = static_cast<UINT32>(op.Tail - op.Head);
    // The parent's bytes around the cut are its data, not room for this packet.
    op.BlockHead = op.Head;
    op.BlockTail = op.Tail;
  }
  CopyMem(fragment->ProtocolData, Packet->ProtocolData, kPacketProtocolDataSize);
  fragment->TotalSize = Length;
  return fragment;
}

// Count goes in as the table's capacity and comes out as the rows used. When the table is too
// small Count keeps its value, though the rows that fit have been written. The rows point into the
// packet's storage and hold no reference to it.
EFI_STATUS BuildPacketFragmentTable(PacketBuffer *Packet, PacketFragment *Table, UINT32 *Count) {
  if (!Packet || !Count || (*Count > 0 && !Table)) return EFI_INVALID_PARAMETER;
  UINT32 rows = 0;
  for (UINT32 i = 0; i < Packet->BlockOpCount; ++i) {
    const PacketBlockOp &op = Packet->BlockOps[i];
    if (op.Size == 0) continue;
    if (rows >= *Count) return EFI_BUFFER_TOO_SMALL;
    Table[rows++] = {op.Size, op.Head};
  }
  *Count = rows;
  return EFI_SUCCESS;
}

// On a null result the fragments remain the caller's and Free has not been called. Example:
// lengths 8, 30 and 100 with HeadSpace 14 and HeadLength 20 give a 34-byte head block holding 8 +
// 12 bytes after the space, then blocks of 18 and 100; TotalSize is 138 and the vector's Length
// 152.
PacketBuffer *PacketBufferFromFragments(PacketFragment *Fragments, UINT32 FragmentCount, UINT32 HeadSpace,
                                        UINT32 HeadLength, PacketFreeRoutine Free, VOID *Argument) {
  if (!Fragments && FragmentCount > 0) return nullptr;
  // Gathering is needed only when the leading HeadLength bytes are spread over several fragments;
  // a single fragment or a long enough first one is used in place.
  if (HeadLength == 0 || FragmentCount == 1 || FragmentCount == 0 || Fragments[0].Length >= HeadLength)
    HeadLength = 0;
  bool head_block = HeadSpace != 0 || HeadLength != 0;
  UINT8 *head = nullptr;
  UINT32 gathered = 0, next = 0;
  UINT32 cut_index = FragmentCount, cut_taken = 0;
  if (head_block) {
    if (HeadSpace > 0xFFFFFFFFu - HeadLength) return nullptr;
    head = static_cast<UINT8 *>(AllocatePool(HeadSpace + HeadLength == 0 ? 1 : HeadSpace + HeadLength));
    if (!head) return nullptr;
    while (gathered < HeadLength && next < FragmentCount) {
      UINT32 want = HeadLength - gathered;
      if (Fragments[next].Length <= want) {
        CopyMem(head + HeadSpace + gathered, Fragments[next].Bytes, Fragments[next].Length);
        gathered += Fragments[next].Length;
        ++next;
      } else {
        CopyMem(head + HeadSpace + gathered, Fragments[next].Bytes, want);
        gathered += want;
        // The rest of this fragment follows as a block of its own.
        cut_index = next;
        cut_taken = want;
        // The caller's row is shortened for the time being, so that the loops below see just the
        // rest; it is restored before returning.
        Fragments[next].Length -= want;
        Fragments[next].Bytes += want;
      }
    }
  }
  UINT32 remaining = 0;
  for (UINT32 i = next; i < FragmentCount; ++i) remaining += Fragments[i].Length != 0 ? 1 : 0;
  UINT32 blocks = remaining + (head_block ? 1 : 0);
  // At least one block and one op, because a count of 0 would give a packet without the vector
  // that is filled in below.
  PacketBuffer *packet = AllocatePacketStructure(blocks == 0 ? 1 : blocks, blocks == 0 ? 1 : blocks);
  // 64 bits wide, so the sum of the lengths can pass the 32-bit limit and be caught below.
  UINT64 total = gathered;
  if (packet) {
    PacketVector *vector = packet->Vector;
    vector->Free = Free;
    vector->Argument = Argument;
    UINT32 at = 0;
    if (head_block) {
      // Lets FreePacketVector free the head block itself when a Free routine covers the rest.
      vector->Flags = kVectorOwnsFirstBlock;
      vector->Blocks[0] = {HeadSpace + HeadLength, head};
      PacketBlockOp &op = packet->BlockOps[0];
      op.BlockHead = head;
      op.Head = head + HeadSpace;
      // Uses gathered and not HeadLength, as the fragments may run out before that many bytes are
      // found.
      op.Tail = op.BlockTail = op.Head + gathered;
      op.Size = gathered;
      at = 1;
    }
    for (UINT32 i = next; i < FragmentCount; ++i) {
      if (Fragments[i].Length == 0) continue;
      vector->Blocks[at] = {Fragments[i].Length, Fragments[i].Bytes};
      PacketBlockOp &op = packet->BlockOps[at++];
      op.BlockHead = op.Head = Fragments[i].Bytes;
      op.BlockTail = op.Tail = Fragments[i].Bytes + Fragments[i].Length;
      op.Size = Fragments[i].Length;
      total += Fragments[i].Length;
    }
    if (total + HeadSpace > 0xFFFFFFFFu) {
      // Too large to describe: nothing is kept and no Free routine runs.
      vector->Free = nullptr;
      // With Free cleared, FreePacketVector would free each block; a count of 0 keeps it off the
      // caller's bytes and off head, which is freed below.
      vector->BlockCount = 0;
      FreePacketBuffer(packet);
      packet = nullptr;
    } else {
      packet->TotalSize = static_cast<UINT32>(total);
      vector->Length = static_cast<UINT32>(total + HeadSpace);
    }
  }
  // Undoes the cut on success and failure alike, so the caller gets its table back as it was.
  if (cut_index < FragmentCount) {
    Fragments[cut_index].Length += cut_taken;
    Fragments[cut_index].Bytes -= cut_taken;
  }
  if (!packet) FreePool(head);
  return packet;
}

VOID FreePacketBufferList(LIST_ENTRY *List) {
  if (!List) return;
  while (PacketBuffer *packet = ListView<PacketBuffer, &PacketBuffer::Link>(List).First()) {
    // Unlinked here because a packet with other references is not freed, and would otherwise come
    // up as the first entry again without end.
    RemoveEntryList(&packet->Link);
    FreePacketBuffer(packet);
  }
}

namespace {

// The list head must itself be a pool allocation, since it is freed after its packets.
VOID FreePacketListAndHead(VOID *Argument) {
  auto *list = static_cast<LIST_ENTRY *>(Argument);
  FreePacketBufferList(list);
  FreePool(list);
}

}  // namespace

// The packets stay on List and no references are taken, so they must live until Free runs. On
// failure the list is untouched and still the caller's.
PacketBuffer *PacketBufferOverList(LIST_ENTRY *List, PacketFreeRoutine Free, VOID *Argument) {
  if (!List) return nullptr;
  UINT32 count = 0;
  for (PacketBuffer &packet : ListView<PacketBuffer, &PacketBuffer::Link>(List))
    for (UINT32 i = 0; i < packet.BlockOpCount; ++i) count += packet.BlockOps[i].Size != 0 ? 1 : 0;
  PoolPtr<PacketFragment> table(AllocateZeroPoolOf<PacketFragment>(count == 0 ? 1 : count));
  if (!table) return nullptr;
  UINT32 at = 0;
  for (PacketBuffer &packet : ListView<PacketBuffer, &PacketBuffer::Link>(List)) {
    // The capacity left goes in and the rows written come out. The first pass counted the same
    // non-empty ops, so the rows fit.
    UINT32 rows = count - at;
    BuildPacketFragmentTable(&packet, table.Get() + at, &rows);
    at += rows;
  }
  // The table may go when this returns, as its rows have been copied into the new packet's blocks
  // and ops.
  return PacketBufferFromFragments(table.Get(), at, 0, 0, Free, Argument);
}

PacketBuffer *PacketBufferFromList(LIST_ENTRY *List) { return PacketBufferOverList(List, FreePacketListAndHead, List); }
