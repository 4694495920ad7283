// Inputs shared by the compression tests, and small helpers around the codec.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace compression_test {

using Bytes = std::vector<uint8_t>;

struct CorpusEntry {
  std::string name;
  Bytes data;
};

// Text, program bytes, zeros, random data, the empty and one-byte inputs, and sizes
// around the window's slide and the token buffer's blocks.
const std::vector<CorpusEntry> &Corpus();

// Bytes from a string of '0' and '1' (blanks ignored), most significant bit first; a
// partial last byte is padded with zeros.
Bytes PackBits(const std::string &Bits);

// The encoder's output, through its size protocol (asked once for the size, then into a
// buffer of exactly that size).
Bytes Compress(const Bytes &Source);

// The decoder's result on Source (copied to a buffer of exactly its size) and, on success,
// the expanded bytes.
uint64_t Decompress(const Bytes &Source, Bytes *Out);

}  // namespace compression_test
