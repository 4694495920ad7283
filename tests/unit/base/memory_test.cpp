// Memory copy (overlapping both ways), fill, zero and compare.
#include "base/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Memory, CopyHandlesOverlapInBothDirections) {
  char forward[] = "abcdef";
  // The destination starts inside the source. Copying byte by byte from the front would read bytes
  // already overwritten and give "ababab".
  CopyMem(forward + 2, forward, 4);
  EXPECT_EQ(std::string(forward), "ababcd");

  char backward[] = "abcdef";
  // The opposite overlap: copying from the back would give "efefef".
  CopyMem(backward, backward + 2, 4);
  EXPECT_EQ(std::string(backward), "cdefef");
}

TEST(Memory, FillAndZero) {
  UINT8 buffer[6] = {1, 2, 3, 4, 5, 6};
  // The length comes before the value, the reverse of memset, and the destination is returned.
  EXPECT_EQ(SetMem(buffer + 1, 3, 0xEE), buffer + 1);
  const UINT8 filled[6] = {1, 0xEE, 0xEE, 0xEE, 5, 6};
  EXPECT_EQ(CompareMem(buffer, filled, 6), 0);
  ZeroMem(buffer, 2);
  const UINT8 zeroed[6] = {0, 0, 0xEE, 0xEE, 5, 6};
  EXPECT_EQ(CompareMem(buffer, zeroed, 6), 0);
}

TEST(Memory, CompareOrdersByTheFirstDifferingByteUnsigned) {
  struct Case {
    const char *first;
    const char *second;
    UINTN length;
    // Just the sign is fixed, not the size of the result. Null ranks below a real buffer, two
    // nulls are equal, and so is anything at length 0.
    int sign;
  } cases[] = {
      {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1}, {"abc", "abd", 2, 0},
      {"\x80", "\x7F", 1, 1},  // unsigned: 0x80 is the larger
      {"x", nullptr, 1, 1},    {nullptr, "x", 1, -1}, {nullptr, nullptr, 4, 0}, {"a", "b", 0, 0},
  };
  for (const Case &c : cases) {
    INTN result = CompareMem(c.first, c.second, c.length);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST(Memory, NullWithALengthDoesNothing) {
  UINT8 byte = 7;
  EXPECT_EQ(CopyMem(nullptr, &byte, 1), nullptr);
  // The destination comes back even though nothing was copied.
  EXPECT_EQ(CopyMem(&byte, nullptr, 1), &byte);
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(SetMem(nullptr, 4, 1), nullptr);
}

}  // namespace
