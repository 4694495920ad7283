// Packet buffers: space, trimming, byte access, copies, fragments and tables.
#include <cstring>
#include <vector>

#include "efi_test/boot_services_test.h"
#include "base/pool.h"
#include "network/packet_buffer.h"

namespace {

// Exercises packets whose data may lie in several separate blocks, either allocated with the
// packet or supplied by the caller. ThreeBlocks supplies eight bytes in three pieces and counts
// how often its free routine runs, which shows when shared storage is let go. Data flattens a
// packet so that contents can be compared whatever the pieces. The tests go from space and
// trimming to clones, fragments, tables, lists and queues.
class PacketBufferTest : public efitest::BootServicesTest {};

// Reads through CopyPacketData, so these comparisons depend on that function being right as well.
std::vector<UINT8> Data(PacketBuffer *packet) {
  std::vector<UINT8> data(packet->TotalSize);
  EXPECT_EQ(CopyPacketData(packet, 0, packet->TotalSize, data.data()), packet->TotalSize);
  return data;
}

// A packet over three caller blocks "abc", "defg", "h".
struct ThreeBlocks {
  UINT8 a[3] = {'a', 'b', 'c'};
  UINT8 b[4] = {'d', 'e', 'f', 'g'};
  UINT8 c[1] = {'h'};
  // The table points into this same object, so the object must stay in place and outlive the
  // packets made from it.
  PacketFragment table[3] = {{3, a}, {4, b}, {1, c}};
  int freed = 0;
  static VOID Free(VOID *argument) { ++static_cast<ThreeBlocks *>(argument)->freed; }
  PacketBuffer *Make(UINT32 head_space = 0) {
    return PacketBufferFromFragments(table, 3, head_space, 0, Free, this);
  }
};

TEST_F(PacketBufferTest, SpaceFromTheHeadOfAnEmptyPacketIsEntryZero) {
  PacketBuffer *packet = AllocatePacketBuffer(16);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(AllocatePacketSpace(packet, 1, TRUE), nullptr);  // no head space reserved
  // Splits the 16 bytes into 8 for the head and 8 for the tail; until then the head has no room.
  ReservePacketHead(packet, 8);
  UINT8 *front = AllocatePacketSpace(packet, 8, TRUE);
  EXPECT_EQ(front, packet->BlockOps[0].BlockHead);
  EXPECT_EQ(packet->TotalSize, 8u);
  EXPECT_NE(AllocatePacketSpace(packet, 8, FALSE), nullptr);
  // The tail space is used up; nothing new is allocated.
  EXPECT_EQ(AllocatePacketSpace(packet, 1, FALSE), nullptr);
  EXPECT_EQ(packet->TotalSize, 16u);
  FreePacketBuffer(packet);
}

TEST_F(PacketBufferTest, TrimmingMoreThanTheDataEmptiesThePacket) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make();
  ASSERT_NE(packet, nullptr);
  // Removing "ab" leaves the first entry with one byte, "c".
  EXPECT_EQ(TrimPacketBuffer(packet, 2, TRUE), 2u);
  EXPECT_EQ(Data(packet), (std::vector<UINT8>{'c', 'd', 'e', 'f', 'g', 'h'}));
  // Two bytes from the tail cross an entry boundary: all of "h", then the "g" of the entry before
  // it.
  EXPECT_EQ(TrimPacketBuffer(packet, 2, FALSE), 2u);
  EXPECT_EQ(Data(packet), (std::vector<UINT8>{'c', 'd', 'e', 'f'}));
  // The result is what was really removed, 4 bytes, not the 100 asked for.
  EXPECT_EQ(TrimPacketBuffer(packet, 100, TRUE), 4u);
  EXPECT_EQ(packet->TotalSize, 0u);
  EXPECT_EQ(TrimPacketBuffer(packet, 1, TRUE), 0u);
  FreePacketBuffer(packet);
  EXPECT_EQ(blocks.freed, 1);
}

TEST_F(PacketBufferTest, GetPacketByteNamesTheEntryHoldingTheByte) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make();
  UINT32 index = 99;
  UINT8 *byte = GetPacketByte(packet, 2, &index);  // the last byte of the first entry
  ASSERT_NE(byte, nullptr);
  EXPECT_EQ(*byte, 'c');
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(*GetPacketByte(packet, 3, &index), 'd');
  EXPECT_EQ(index, 1u);
  // Offset 8 equals the total size, one past the last byte, so there is nothing to return.
  EXPECT_EQ(GetPacketByte(packet, 8, &index), nullptr);
  FreePacketBuffer(packet);
}

TEST_F(PacketBufferTest, CopyStartsAtTheOffsetAndStopsAtTheEnd) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make();
  UINT8 out[8] = {};
  // Offset 5 is 3 + 2, the "f" inside the second block. From there 8 - 5 = 3 bytes remain, fewer
  // than requested.
  EXPECT_EQ(CopyPacketData(packet, 5, 8, out), 3u);
  EXPECT_EQ(std::memcmp(out, "fgh", 3), 0);
  EXPECT_EQ(CopyPacketData(packet, 8, 1, out), 0u);
  FreePacketBuffer(packet);
}

TEST_F(PacketBufferTest, TheOwnersRoutineRunsOnceWhenTheLastPacketOverTheStorageGoes) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make(20);
  PacketBuffer *clone = ClonePacketBuffer(packet);
  // Bytes 2 to 5 span the first two blocks, with 60 bytes of head space for headers.
  PacketBuffer *fragment = GetPacketFragment(packet, 2, 4, 60);
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(fragment, nullptr);
  EXPECT_EQ(Data(fragment), (std::vector<UINT8>{'c', 'd', 'e', 'f'}));
  // The original goes first on purpose: the clone and the fragment must keep the caller's blocks
  // in use without it.
  FreePacketBuffer(packet);
  FreePacketBuffer(clone);
  EXPECT_EQ(blocks.freed, 0);
  FreePacketBuffer(fragment);
  EXPECT_EQ(blocks.freed, 1);
}

TEST_F(PacketBufferTest, AFragmentsHeadersGoInItsOwnHeadBlockNotIntoItsParent) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make();
  PacketBuffer *fragment = GetPacketFragment(packet, 4, 3, 60);
  ASSERT_NE(fragment, nullptr);
  // The fragment starts at "e", directly behind the "d" of the same block. Headers put in front in
  // place would overwrite the parent's data, so they need a block of their own.
  UINT8 *front = AllocatePacketSpace(fragment, 20, TRUE);
  ASSERT_NE(front, nullptr);
  std::memset(front, 'X', 20);
  EXPECT_EQ(std::memcmp(blocks.b, "defg", 4), 0);
  EXPECT_EQ(fragment->TotalSize, 23u);
  FreePacketBuffer(fragment);
  FreePacketBuffer(packet);
}

TEST_F(PacketBufferTest, DuplicateCopiesDataAndProtocolDataBehindHeadSpace) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make();
  packet->ProtocolData[0] = 0x5A;
  PacketBuffer *copy = DuplicatePacketBuffer(packet, 60);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ProtocolData[0], 0x5A);
  EXPECT_EQ(Data(copy), Data(packet));
  // The full 60 bytes requested for the copy are available in front of its data.
  EXPECT_NE(AllocatePacketSpace(copy, 60, TRUE), nullptr);
  FreePacketBuffer(packet);
  FreePacketBuffer(copy);
}

TEST_F(PacketBufferTest, AFragmentTableTooSmallIsRefused) {
  ThreeBlocks blocks;
  PacketBuffer *packet = blocks.Make();
  PacketFragment table[3];
  // The count goes in as the table's capacity and comes out as the entries used; two are too few
  // for three blocks.
  UINT32 count = 2;
  EXPECT_EQ(BuildPacketFragmentTable(packet, table, &count), EFI_BUFFER_TOO_SMALL);
  count = 3;
  EXPECT_EQ(BuildPacketFragmentTable(packet, table, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(table[1].Length, 4u);
  // The entry points at the caller's own block, so no data was copied.
  EXPECT_EQ(table[1].Bytes, blocks.b);
  FreePacketBuffer(packet);
}

TEST_F(PacketBufferTest, AShortFirstFragmentIsGatheredIntoTheHeadBlockAndTheTableKept) {
  ThreeBlocks blocks;
  // Asks for 10 bytes of head space and 5 contiguous bytes at the front. "abc" is too short, so
  // "de" is copied in behind it.
  PacketBuffer *packet = PacketBufferFromFragments(blocks.table, 3, 10, 5, ThreeBlocks::Free, &blocks);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->BlockOps[0].Size, 5u);  // "abc" and "de"
  EXPECT_EQ(std::memcmp(packet->BlockOps[0].Head, "abcde", 5), 0);
  EXPECT_EQ(Data(packet), (std::vector<UINT8>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
  // Taking "de" out of the second block must not alter the caller's table.
  EXPECT_EQ(blocks.table[1].Length, 4u);
  EXPECT_EQ(blocks.table[1].Bytes, blocks.b);
  FreePacketBuffer(packet);
  EXPECT_EQ(blocks.freed, 1);
}

TEST_F(PacketBufferTest, AFailedBuildCallsNoFreeRoutine) {
  ThreeBlocks blocks;
  FailAllocations(true);
  // When the build fails the blocks still belong to the caller, so the free routine must not run.
  EXPECT_EQ(blocks.Make(60), nullptr);
  FailAllocations(false);
  EXPECT_EQ(blocks.freed, 0);
}

TEST_F(PacketBufferTest, AListBecomesOnePacketAndIsFreedWithIt) {
  // The list head comes from the pool because the joined packet takes it over and releases it
  // along with the packets.
  auto *list = static_cast<LIST_ENTRY *>(AllocateZeroPool(sizeof(LIST_ENTRY)));
  InitializeListHead(list);
  ThreeBlocks one, two;
  InsertTailList(list, &one.Make()->Link);
  InsertTailList(list, &two.Make()->Link);
  PacketBuffer *joined = PacketBufferFromList(list);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->TotalSize, 16u);
  FreePacketBuffer(joined);
  EXPECT_EQ(one.freed, 1);
  EXPECT_EQ(two.freed, 1);
}

TEST_F(PacketBufferTest, TheQueueFrontIsCopiedWithoutTakingIt) {
  PacketQueue queue{};
  queue.Signature = kPacketQueueSignature;
  InitializeListHead(&queue.Packets);
  ThreeBlocks one;
  // An empty packet at the front makes the copy move on to the next one to find data.
  PacketBuffer *empty = AllocatePacketBuffer(4);
  PacketBuffer *packet = one.Make();
  InsertTailList(&queue.Packets, &empty->Link);
  InsertTailList(&queue.Packets, &packet->Link);
  // The packets were linked by hand, so the queue's totals have to be set by hand too.
  queue.ByteCount = 8;
  queue.PacketCount = 2;
  UINT8 out[10] = {};
  EXPECT_EQ(CopyPacketQueueFront(&queue, 10, out), 8u);
  EXPECT_EQ(std::memcmp(out, "abcdefgh", 8), 0);
  // Reading from the front again gives data, so the earlier copy took nothing out of the queue.
  EXPECT_EQ(CopyPacketQueueFront(&queue, 3, out), 3u);
  FreePacketBufferList(&queue.Packets);
  EXPECT_EQ(one.freed, 1);
}

}  // namespace
