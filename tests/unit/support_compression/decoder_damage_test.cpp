// The decoder on damaged input: every case is refused with EFI_INVALID_PARAMETER, and the
// buffers are exact-size heap blocks, so the sanitizer build sees any access outside them.
#include <gtest/gtest.h>

#include <functional>

#include "compression_corpus.h"
#include "efi_test/boot_services_test.h"
#include "support/uefi_compression.h"

namespace compression_test {
namespace {

void PutUint32(Bytes *B, size_t At, uint32_t Value) {
  for (int i = 0; i < 4; ++i) (*B)[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}
uint32_t GetUint32(const Bytes &B, size_t At) {
  // The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
  // 24 would not fit the int it is promoted to.
  return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | static_cast<uint32_t>(B[At + 3]) << 24;
}

// A stream written by hand, with the header a correct encoder would give it.
Bytes Stream(uint32_t Original, const std::string &Bits) {
  Bytes stream = PackBits(Bits);
  Bytes out(8);
  // The compressed size counts the stream and the closing zero byte, but not the 8 header bytes.
  PutUint32(&out, 0, static_cast<uint32_t>(stream.size()) + 1);
  PutUint32(&out, 4, Original);
  out.insert(out.end(), stream.begin(), stream.end());
  out.push_back(0);
  return out;
}

// One block of "a" and a match of length 3 at distance 1: extra lengths 0 0 1 1, then 97
// zero lengths, length 1, 158 zero lengths, length 1; one position symbol, 0.
const std::string kBlockHead = "0000000000000010 00100 000 000 001 00 001 100000001 0 001001101 1 0 010001010 1";
// Symbols 97 and 256 both have length 1, so 'a' is code 0 and the match is code 1. The literal and
// the match give 1 + 3 = 4 bytes.
const std::string kLiteralThenMatch = kBlockHead + " 0000 0000 0 1";
// With the match first, distance 1 points before the start of the output.
const std::string kMatchThenLiteral = kBlockHead + " 0000 0000 1 0";

Bytes Compressed(size_t CorpusIndex) { return Compress(Corpus()[CorpusIndex].data); }

// B is taken by value, so each case damages its own copy and the caller's stream stays intact for
// the next one.
Bytes Changed(Bytes B, const std::function<void(Bytes *)> &Change) {
  Change(&B);
  return B;
}

class DecoderDamage : public efitest::BootServicesTest {};

struct Damaged {
  std::string name;
  Bytes input;
};

std::vector<Damaged> DamagedInputs() {
  const Bytes text = Compressed(3);  // Text100k
  // The first cases damage a real stream; the later ones are hand-built with a matching header, so
  // that the decoder gets as far as the bits. The set limits are tried with a count one too high
  // and with the first symbol outside: 20 and 19 for the extra set, 511 and 510 for characters, 15
  // and 14 for positions. Code lengths must fill the code space exactly: 3 3 2 2 fills 3/4 and 1 1
  // 2 1 fills 7/4. ZeroRunPastCount has a run of 45 + 20 = 65 zeros where the count is 60.
  std::vector<Damaged> cases = {
      {"ShorterThanHeader", {8, 0, 0, 0, 0, 0, 0}},
      {"CompressedSizePastSource", Changed(text, [](Bytes *b) { PutUint32(b, 0, GetUint32(*b, 0) + 1); })},
      {"CutInHalf", Bytes(text.begin(), text.begin() + static_cast<long>(text.size() / 2))},
      {"CutInHalfSizeAdjusted", Changed(Bytes(text.begin(), text.begin() + static_cast<long>(text.size() / 2)),
                                        [](Bytes *b) { PutUint32(b, 0, static_cast<uint32_t>(b->size() - 8)); })},
      {"LastBytesCutSizeAdjusted", Changed(Bytes(text.begin(), text.end() - 3),
                                           [](Bytes *b) { PutUint32(b, 0, static_cast<uint32_t>(b->size() - 8)); })},
      {"OriginalSizeOneMore", Changed(text, [](Bytes *b) { PutUint32(b, 4, GetUint32(*b, 4) + 1); })},
      {"OriginalSizeMuchMore", Changed(text, [](Bytes *b) { PutUint32(b, 4, GetUint32(*b, 4) + 100000); })},
      {"OriginalSizeOneLess", Changed(text, [](Bytes *b) { PutUint32(b, 4, GetUint32(*b, 4) - 1); })},
      {"CompressedSizeTakesPadding", Changed(text, [](Bytes *b) {
         // The added zeros are counted in the header too, so the sizes agree and the surplus after
         // the last token is what has to be noticed.
         b->insert(b->end(), 4, 0);
         PutUint32(b, 0, GetUint32(*b, 0) + 4);
       })},
      {"EmptyBlockWithDataToCome", Stream(1, "0000000000000000 00000 00000 000000000 000000000 0000 0000")},
      {"CharCountAboveSet", Stream(2, "0000000000000010 00000 00011 111111111")},
      {"CharSingleSymbolOutsideSet", Stream(2, "0000000000000010 00000 00000 000000000 111111110 0000 0000")},
      {"ExtraCountAboveSet", Stream(2, "0000000000000010 10100 011 011 010 00 001")},
      {"ExtraSingleSymbolOutsideSet", Stream(2, "0000000000000010 00000 10011")},
      {"ExtraCodeIncomplete", Stream(2, "0000000000000010 00100 011 011 010 00 010 001010110")},
      {"ExtraCodeOversubscribed", Stream(2, "0000000000000010 00100 001 001 010 00 001 001010110")},
      {"LengthOverSixteen", Stream(2, "0000000000000010 00100 111 1111111111 0 011 010 00 001")},
      {"ZeroRunPastCount", Stream(2, "0000000000000010 00100 011 011 010 00 001 000111100 10 000101101 0")},
      {"CharCodeIncomplete", Stream(2, "0000000000000010 00100 000 000 001 00 001 001000010 0 000101101 1")},
      {"PositionCountAboveSet", Stream(4, kBlockHead + " 1111")},
      {"PositionSingleSymbolOutsideSet", Stream(4, kBlockHead + " 0000 1110")},
      {"MatchBeforeStart", Stream(4, kMatchThenLiteral)},
      {"MatchPastOriginal", Stream(2, kLiteralThenMatch)},
  };
  return cases;
}

TEST_F(DecoderDamage, HandBuiltStreamDecodes) {
  // The positive control for the hand-built streams below.
  Bytes out;
  // The match cases and the position cases share this block head, so its success here shows that
  // they are refused for their own change and not for the head.
  ASSERT_EQ(Decompress(Stream(4, kLiteralThenMatch), &out), EFI_SUCCESS);
  EXPECT_EQ(out, Bytes({'a', 'a', 'a', 'a'}));
}

TEST_F(DecoderDamage, DamagedInputsAreRefused) {
  for (const Damaged &c : DamagedInputs()) {
    SCOPED_TRACE(c.name);
    Bytes out;
    // The helper returns the first error, whether it came from reading the header or from
    // decoding.
    EXPECT_EQ(Decompress(c.input, &out), EFI_INVALID_PARAMETER);
  }
}

TEST_F(DecoderDamage, ShortBuffersAreRefused) {
  Bytes compressed = Compressed(3);
  UINT32 original = 0, scratch = 0;
  ASSERT_EQ(UefiDecompressGetInfo(compressed.data(), static_cast<UINT32>(compressed.size()), &original, &scratch),
            EFI_SUCCESS);
  EXPECT_EQ(original, Corpus()[3].data.size());
  // These are exactly the reported sizes, and the calls below show that one byte less of either is
  // refused.
  Bytes out(original), work(scratch);
  const UINT32 size = static_cast<UINT32>(compressed.size());
  EXPECT_EQ(UefiDecompress(compressed.data(), size, out.data(), original - 1, work.data(), scratch),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(UefiDecompress(compressed.data(), size, out.data(), original, work.data(), scratch - 1),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(UefiDecompress(compressed.data(), size, out.data(), original, nullptr, scratch), EFI_INVALID_PARAMETER);
  // Seven bytes is one short of the header. The scratch size is used again below, after these
  // refused calls.
  EXPECT_EQ(UefiDecompressGetInfo(compressed.data(), 7, &original, &scratch), EFI_INVALID_PARAMETER);
  EXPECT_EQ(UefiDecompressGetInfo(nullptr, size, &original, &scratch), EFI_INVALID_PARAMETER);
  // A scratch buffer at an odd address serves as well.
  Bytes odd(scratch + 1);
  EXPECT_EQ(UefiDecompress(compressed.data(), size, out.data(), original, odd.data() + 1, scratch), EFI_SUCCESS);
  EXPECT_EQ(out, Corpus()[3].data);
}

// Every cut of a small stream, with the header made to agree, is refused.
TEST_F(DecoderDamage, EveryTruncationIsRefused) {
  Bytes full = Compressed(7);  // RepeatedByte1000
  // The cuts run from the bare header up to the loss of the last stream byte. Dropping the end
  // byte alone is left out, as that zero carries no stream bits.
  for (size_t keep = 8; keep + 1 < full.size(); ++keep) {
    SCOPED_TRACE(keep);
    Bytes cut(full.begin(), full.begin() + static_cast<long>(keep));
    // With the size corrected, the header check has nothing to object to, and the decoder has to
    // find out for itself that the bits have run out.
    PutUint32(&cut, 0, static_cast<uint32_t>(keep - 8));
    Bytes out;
    EXPECT_EQ(Decompress(cut, &out), EFI_INVALID_PARAMETER);
  }
}

}  // namespace
}  // namespace compression_test
