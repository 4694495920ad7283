// Ones'-complement sums: of a block, of a packet whose pieces start at odd offsets.
#include <vector>

#include "efi_test/boot_services_test.h"
#include "network/packet_buffer.h"

namespace {

class ChecksumTest : public efitest::BootServicesTest {};

VOID KeepBytes(VOID *) {}

TEST_F(ChecksumTest, AnOddLastByteIsAWordOfItsOwn) {
  const UINT8 bytes[3] = {0x01, 0x02, 0x03};
  EXPECT_EQ(ChecksumBlock(bytes, 3), 0x0204);  // 0x0201 + 0x0003
}

TEST_F(ChecksumTest, CarriesFoldBackIn) {
  const UINT8 bytes[4] = {0xFF, 0xFF, 0x02, 0x00};
  EXPECT_EQ(ChecksumBlock(bytes, 4), 0x0002);  // 0xFFFF + 0x0002 = 0x10001 -> 0x0002
}

TEST_F(ChecksumTest, AHeaderWithItsChecksumSumsToAllOnes) {
  // A header from RFC 1071's worked form: 4500 0073 0000 4000 4011 b861 c0a8 0001 c0a8 00c7.
  const UINT8 header[20] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                            0xb8, 0x61, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
  EXPECT_EQ(ChecksumBlock(header, 20), 0xFFFF);
}

TEST_F(ChecksumTest, APacketSumsAsItsBytesDoWhateverThePieces) {
  std::vector<UINT8> bytes = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11};
  UINT16 whole = ChecksumBlock(bytes.data(), static_cast<UINT32>(bytes.size()));
  // Pieces of 1, 3 and 5 bytes: the second and third start at odd offsets.
  PacketFragment table[3] = {{1, bytes.data()}, {3, bytes.data() + 1}, {5, bytes.data() + 4}};
  PacketBuffer *packet = PacketBufferFromFragments(table, 3, 0, 0, KeepBytes, nullptr);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(ChecksumPacketBuffer(packet), whole);
  FreePacketBuffer(packet);
}

}  // namespace
