// The encoder: streams worked out by hand from the format, the size protocol, and round
// trips through the decoder over the corpus.
#include <gtest/gtest.h>

#include "compression_corpus.h"
#include "efi_test/boot_services_test.h"
#include "support/uefi_compression.h"

namespace compression_test {
namespace {

class EncoderTest : public efitest::BootServicesTest {};

Bytes WithHeader(uint32_t Original, const Bytes &Stream) {
  // The stream's bytes and the end byte.
  uint32_t compressed = static_cast<uint32_t>(Stream.size()) + 1;
  Bytes out = {static_cast<uint8_t>(compressed), static_cast<uint8_t>(compressed >> 8),
               static_cast<uint8_t>(compressed >> 16), static_cast<uint8_t>(compressed >> 24),
               static_cast<uint8_t>(Original), static_cast<uint8_t>(Original >> 8),
               static_cast<uint8_t>(Original >> 16), static_cast<uint8_t>(Original >> 24)};
  out.insert(out.end(), Stream.begin(), Stream.end());
  out.push_back(0);
  return out;
}

struct HandWorked {
  const char *name;
  Bytes source;
  const char *bits;  // the whole bit stream, padding to a byte included
};

// Worked by hand: the block's symbol count, the extra set's lengths (its count, 3-bit
// lengths, the 2 bits after the third), the char-and-length lengths (9-bit count, then
// extra codes), the position set, the tokens, and 7 zero bits of padding (cut at the byte).
const HandWorked kHandWorked[] = {
    // One block of no symbols: single-symbol forms everywhere.
    {"Empty", {}, "0000000000000000 00000 00000 000000000 000000000 0000 0000 0000"},
    // One symbol, 0x5A, coded in no bits: the 28-bit single-symbol form.
    {"OneByte", {0x5A}, "0000000000000001 00000 00000 000000000 001011010 0000 0000 0000"},
    // 'A' and 'U' (codes 0 and 1): 65 zero lengths (extra symbol 2, 9 bits 45), length 1,
    // exactly 19 zero lengths (symbol 0, symbol 1, 4 bits 15), length 1. Extra lengths
    // 3 3 2 1: codes 110, 111, 10, 0.
    {"RunOf19",
     {'A', 'U'},
     "0000000000000010 00100 011 011 010 00 001 001010110 10 000101101 0 110 111 1111 0 0000 0000 0 1 000"},
    // 'A' and 'V': a run of exactly 20 zero lengths is symbol 2 and the 9-bit value 0.
    // Extra lengths 0 0 1 1: codes 0 and 1 for symbols 2 and 3.
    {"RunOf20",
     {'A', 'V'},
     "0000000000000010 00100 000 000 001 00 001 001010111 0 000101101 1 0 000000000 1 0000 0000 0 1 0000"},
};

TEST_F(EncoderTest, HandWorkedStreams) {
  for (const HandWorked &c : kHandWorked) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compress(c.source), WithHeader(static_cast<uint32_t>(c.source.size()), PackBits(c.bits)));
  }
}

TEST_F(EncoderTest, EmptySourceIsSixteenBytes) {
  Bytes out = Compress({});
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], 8);  // compressed size 8, original size 0
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(EncoderTest, SizeProtocolGivesTheSameBytesTwice) {
  const Bytes &source = Corpus()[3].data;
  Bytes first = Compress(source);
  Bytes second = Compress(source);
  EXPECT_EQ(first, second);
}

// A short room: the output is cut there, the full size is reported, nothing past the room
// is touched.
TEST_F(EncoderTest, ShortRoomIsCutAndReported) {
  const Bytes &source = Corpus()[3].data;
  Bytes full = Compress(source);
  for (uint64_t room : {0ull, 3ull, 7ull, 8ull, 100ull, static_cast<unsigned long long>(full.size() - 1)}) {
    SCOPED_TRACE(room);
    Bytes out(full.size() + 16, 0xEE);
    UINT64 size = room;
    EXPECT_EQ(UefiCompress(source.data(), source.size(), out.data(), &size), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, full.size());
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + static_cast<long>(room), out.begin()));
    for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
  }
}

TEST_F(EncoderTest, SourceOfFourGiBIsRefusedUnread) {
  uint8_t one = 0;
  UINT64 size = 0;
  EXPECT_EQ(UefiCompress(&one, 1ull << 32, nullptr, &size), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(Allocations(), 0u);
}

TEST_F(EncoderTest, NoWorkMemoryIsOutOfResources) {
  const Bytes &source = Corpus()[3].data;
  FailAllocations(true);
  UINT64 size = 0;
  EXPECT_EQ(UefiCompress(source.data(), source.size(), nullptr, &size), EFI_OUT_OF_RESOURCES);
  FailAllocations(false);
  // A work array missing after others were taken: those are given back.
  for (int taken : {1, 4, 8}) {
    FailAllocationAfter(taken);
    EXPECT_EQ(UefiCompress(source.data(), source.size(), nullptr, &size), EFI_OUT_OF_RESOURCES) << taken;
    EXPECT_EQ(LiveBlocks(), 0u);
  }
  FailAllocationAfter(-1);
}

TEST_F(EncoderTest, CorpusRoundTrips) {
  for (const CorpusEntry &entry : Corpus()) {
    SCOPED_TRACE(entry.name);
    Bytes compressed = Compress(entry.data);
    ASSERT_GE(compressed.size(), 16u);
    Bytes back;
    ASSERT_EQ(Decompress(compressed, &back), EFI_SUCCESS);
    EXPECT_EQ(back, entry.data);
    EXPECT_EQ(LiveBlocks(), 0u);
  }
}

TEST_F(EncoderTest, RepetitiveInputShrinks) {
  EXPECT_LT(Compress(Bytes(200000, 0)).size(), 2000u);
  EXPECT_LT(Compress(Corpus()[3].data).size(), 100000u / 3);
}

}  // namespace
}  // namespace compression_test
