// Pool allocation through the boot services: zeroing, copies, reallocation that keeps
// contents, failures that keep the old buffer, and string duplicates.
#include "base/pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_boot_services.h"

namespace {

using Pool = FakeBootServices;

// Runs the pool functions against the fixture's boot services and checks the returned bytes
// together with the fixture's counters. LiveBlocks() goes down again when a buffer is freed, while
// Allocations() still counts buffers already given back. BytesAt copies raw memory into a vector
// for comparison and reads size bytes unchecked, so the tests assert a non-null pointer before
// calling it.
std::vector<UINT8> BytesAt(const VOID *buffer, UINTN size) {
  const UINT8 *bytes = static_cast<const UINT8 *>(buffer);
  return std::vector<UINT8>(bytes, bytes + size);
}

TEST_F(Pool, AllocateZeroedAndCopied) {
  VOID *zeroed = AllocateZeroPool(16);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(BytesAt(zeroed, 16), std::vector<UINT8>(16, 0));

  const UINT8 source[4] = {1, 2, 3, 4};
  VOID *copy = AllocateCopyPool(4, source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(BytesAt(copy, 4), (std::vector<UINT8>{1, 2, 3, 4}));
  EXPECT_EQ(LiveBlocks(), 2u);

  FreePool(zeroed);
  FreePool(copy);
  FreePool(nullptr);
  EXPECT_EQ(AllocateCopyPool(4, nullptr), nullptr);
}

TEST_F(Pool, ReallocationKeepsContentsAndZeroesTheRest) {
  // The smaller of the two sizes decides how much is kept: 8 to 12 copies 8 bytes and zeroes 4,
  // and 8 to 4 copies only 4.
  struct Case {
    UINTN oldSize;
    UINTN newSize;
    std::vector<UINT8> expected;
  } cases[] = {
      {8, 12, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0, 0, 0}},
      {8, 4, {'A', 'B', 'C', 'D'}},
      {8, 8, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
  };
  for (const Case &c : cases) {
    VOID *old = AllocateCopyPool(8, "ABCDEFGH");
    VOID *grown = ReallocatePool(c.oldSize, c.newSize, old);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(BytesAt(grown, c.newSize), c.expected);
    EXPECT_EQ(LiveBlocks(), 1u);  // the old block went back
    FreePool(grown);
  }

  VOID *fresh = ReallocatePool(0, 3, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(BytesAt(fresh, 3), std::vector<UINT8>(3, 0));
  FreePool(fresh);
}

TEST_F(Pool, FailedReallocationKeepsTheOldBuffer) {
  VOID *old = AllocateCopyPool(4, "WXYZ");
  // Failure is switched on only once old exists, so the request that fails is the 64-byte one.
  FailAllocations(true);
  EXPECT_EQ(ReallocatePool(4, 64, old), nullptr);
  FailAllocations(false);
  EXPECT_EQ(LiveBlocks(), 1u);
  EXPECT_EQ(std::memcmp(old, "WXYZ", 4), 0);
  FreePool(old);
}

TEST_F(Pool, FailuresAreNull) {
  FailAllocations(true);
  EXPECT_EQ(AllocatePool(8), nullptr);
  EXPECT_EQ(AllocateZeroPool(8), nullptr);
  EXPECT_EQ(AllocateCopyPool(2, "ab"), nullptr);
  EXPECT_EQ(StrDuplicate(u"ab"), nullptr);
}

TEST_F(Pool, NoBootServicesNoMemory) {
  EFI_BOOT_SERVICES *saved = gBS;
  // gBS is shared by the whole program, so it must be put back; EXPECT does not leave the test on
  // a mismatch, so the restoring line is still reached.
  gBS = nullptr;
  EXPECT_EQ(AllocatePool(8), nullptr);
  FreePool(reinterpret_cast<VOID *>(0x1000));  // ignored, not passed on
  gBS = saved;
  EXPECT_EQ(Allocations(), 0u);
}

TEST_F(Pool, TypedZeroedArrayRefusesAnOverflowingCount) {
  UINT64 *values = AllocateZeroPoolOf<UINT64>(4);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(BytesAt(values, 32), std::vector<UINT8>(32, 0));
  FreePool(values);

  EXPECT_EQ(AllocateZeroPoolOf<UINT64>(0x2000000000000000ull), nullptr);  // 2^61 * 8 = 2^64
  EXPECT_EQ(Allocations(), 1u);                                           // never asked for
}

TEST_F(Pool, StringDuplicates) {
  CHAR16 *wide = StrDuplicate(u"path");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"path");
  CHAR8 *narrow = AsciiStrDuplicate("");
  // The copy of an empty string is a real block holding just the terminator, not null.
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow[0], '\0');
  FreePool(wide);
  FreePool(narrow);

  EXPECT_EQ(StrDuplicate(nullptr), nullptr);
  // One character past the bound of 1000000 is refused before memory is requested, so the count
  // below stays at the two duplicates above.
  std::u16string overBound(1000001, u'a');
  EXPECT_EQ(StrDuplicate(overBound.c_str()), nullptr);
  EXPECT_EQ(Allocations(), 2u);
}

}  // namespace
