// Byte swaps and big- and little-endian access at unaligned addresses.
#include "base/byte_order.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, Swaps) {
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);
}

TEST(ByteOrder, ReadsAtAnOddAddress) {
  const UINT8 bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  // Starting at index 1 keeps 0x01 out of each result, and the 64-bit reads end exactly on the
  // last byte, 0x09.
  const UINT8 *odd = bytes + 1;
  EXPECT_EQ(ReadBigEndian16(odd), 0x0203);
  EXPECT_EQ(ReadLittleEndian16(odd), 0x0302);
  EXPECT_EQ(ReadBigEndian32(odd), 0x02030405u);
  EXPECT_EQ(ReadLittleEndian32(odd), 0x05040302u);
  EXPECT_EQ(ReadBigEndian64(odd), 0x0203040506070809ull);
  EXPECT_EQ(ReadLittleEndian64(odd), 0x0908070605040302ull);
}

TEST(ByteOrder, WritesAtAnOddAddressAndNothingAround) {
  struct Case {
    // Lambdas without captures convert to plain function pointers, so each row can fix its own
    // width, byte order and value behind one signature.
    void (*write)(UINT8 *);
    // The whole buffer after the write: one untouched byte in front, up to eight written, and at
    // least one untouched behind.
    UINT8 expected[10];
  } cases[] = {
      {[](UINT8 *at) { WriteBigEndian16(at, 0xA1B2); }, {0, 0xA1, 0xB2, 0, 0, 0, 0, 0, 0, 0}},
      {[](UINT8 *at) { WriteLittleEndian16(at, 0xA1B2); }, {0, 0xB2, 0xA1, 0, 0, 0, 0, 0, 0, 0}},
      {[](UINT8 *at) { WriteBigEndian32(at, 0xA1B2C3D4u); }, {0, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0}},
      {[](UINT8 *at) { WriteLittleEndian32(at, 0xA1B2C3D4u); }, {0, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0, 0}},
      {[](UINT8 *at) { WriteBigEndian64(at, 0x0102030405060708ull); }, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
      {[](UINT8 *at) { WriteLittleEndian64(at, 0x0102030405060708ull); }, {0, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case &c : cases) {
    UINT8 buffer[10] = {};
    // The buffer starts zeroed and the written values contain no zero byte, so a byte that is
    // missing, misplaced or written outside the range shows up in the comparison, with its index
    // in the message.
    c.write(buffer + 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], c.expected[i]) << i;
  }
}

}  // namespace
