/*
 * Builds the inputs the compression tests share and wraps the codec's two-step calls. The corpus
 * is made once, from fixed seeds and the running executable. Both codec wrappers first ask for the
 * sizes needed and then run on buffers allocated to fit. Compress reports a broken step as a gtest
 * failure, while Decompress hands the status back so that tests can expect a refusal.
 */
#include "compression_corpus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "support/uefi_compression.h"

namespace compression_test {
namespace {

Bytes Text(size_t Size) {
  static const char *const kWords[] = {"firmware ", "boot ", "the ", "option ", "ROM ", "image ", "driver ",
                                       "loads ", "and ", "starts ", "a ", "console\r\n", "variable ", "of "};
  std::string text;
  uint32_t seed = 7;
  while (text.size() < Size) {
    // The product wraps modulo 2^32, and the index comes from the upper half because the low bits
    // of such a generator repeat quickly. From seed 7 the first step gives 3429651764, whose upper
    // half 52332 is 0 modulo 14, so the text starts with "firmware ".
    seed = seed * 1103515245 + 12345;
    text += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  return Bytes(text.begin(), text.begin() + static_cast<long>(Size));
}

Bytes Random(size_t Size, uint32_t Seed) {
  Bytes bytes(Size);
  for (auto &b : bytes) {
    Seed = Seed * 1664525 + 1013904223;
    b = static_cast<uint8_t>(Seed >> 24);
  }
  return bytes;
}

// This test program's own bytes: machine code, tables and strings.
Bytes ProgramBytes(size_t Size) {
  std::ifstream file("/proc/self/exe", std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Size is an upper limit: a smaller executable gives a shorter entry.
  if (bytes.size() > Size) bytes.resize(Size);
  return bytes;
}

}  // namespace

const std::vector<CorpusEntry> &Corpus() {
  static const std::vector<CorpusEntry> corpus = [] {
    // Tests pick entries by position, 3 for Text100k and 7 for RepeatedByte1000, so a new entry
    // must not be inserted before those.
    std::vector<CorpusEntry> c;
    c.push_back({"Empty", {}});
    c.push_back({"OneByte", {0x5A}});
    c.push_back({"TwoBytes", {'A', 'U'}});
    c.push_back({"Text100k", Text(100000)});
    c.push_back({"Program300k", ProgramBytes(300000)});
    c.push_back({"Zeros200k", Bytes(200000, 0)});
    c.push_back({"Random70k", Random(70000, 1)});
    c.push_back({"RepeatedByte1000", Bytes(1000, 'a')});
    for (size_t size : {8191u, 8192u, 8193u, 8448u, 8449u, 16384u, 16640u, 24833u})
      c.push_back({"Text" + std::to_string(size), Text(size)});
    // Random bytes with stretches copied from far back and from near the window's end.
    Bytes mixed = Random(60000, 9);
    // Each copy lies 8190 bytes after its source, the first going from 810 to 9000. The loop bound
    // keeps all 300 bytes inside the buffer.
    for (size_t at = 9000; at + 300 < mixed.size(); at += 2500)
      std::copy(mixed.begin() + static_cast<long>(at - 8190), mixed.begin() + static_cast<long>(at - 8190 + 300),
                mixed.begin() + static_cast<long>(at));
    c.push_back({"FarMatches60k", mixed});
    return c;
  }();
  return corpus;
}

Bytes PackBits(const std::string &Bits) {
  Bytes bytes;
  // Starting at 8, a full byte, makes the first digit open a new one, and a string without digits
  // gives no bytes.
  int used = 8;
  for (char c : Bits) {
    if (c != '0' && c != '1') continue;
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (c == '1') bytes.back() = static_cast<uint8_t>(bytes.back() | (0x80 >> used));
    ++used;
  }
  return bytes;
}

Bytes Compress(const Bytes &Source) {
  UINT64 size = 0;
  EXPECT_EQ(UefiCompress(Source.data(), Source.size(), nullptr, &size), EFI_BUFFER_TOO_SMALL);
  Bytes out(size);
  // The size argument is the room on entry and the output size on return, so a copy is passed and
  // then compared with the first answer.
  UINT64 second = size;
  EXPECT_EQ(UefiCompress(Source.data(), Source.size(), out.data(), &second), EFI_SUCCESS);
  EXPECT_EQ(second, size);
  return out;
}

uint64_t Decompress(const Bytes &Source, Bytes *Out) {
  // Exact-size copies, so a sanitizer sees any access past either end.
  std::unique_ptr<uint8_t[]> source(new uint8_t[Source.empty() ? 1 : Source.size()]);
  std::copy(Source.begin(), Source.end(), source.get());
  UINT32 original = 0, scratch = 0;
  EFI_STATUS status =
      UefiDecompressGetInfo(source.get(), static_cast<UINT32>(Source.size()), &original, &scratch);
  if (EFI_ERROR(status)) return status;
  std::unique_ptr<uint8_t[]> out(new uint8_t[original == 0 ? 1 : original]);
  std::unique_ptr<uint8_t[]> work(new uint8_t[scratch]);
  status = UefiDecompress(source.get(), static_cast<UINT32>(Source.size()), out.get(), original, work.get(), scratch);
  // On failure Out keeps whatever the caller had in it.
  if (!EFI_ERROR(status)) Out->assign(out.get(), out.get() + original);
  return status;
}

}  // namespace compression_test
