// The decoder. Every table is checked before use (lengths in range, a complete prefix code),
// every back reference against the bytes already written, and the stream against its
// stated size, so damaged input is refused rather than read or written out of bounds.
#include "base/memory.h"
#include "base/placement_new.h"
#include "format.h"
#include "support/uefi_compression.h"

using namespace uefi_compression;

namespace {

UINT32 ReadUint32(const UINT8 *At) {
  return static_cast<UINT32>(At[0]) | static_cast<UINT32>(At[1]) << 8 | static_cast<UINT32>(At[2]) << 16 |
         static_cast<UINT32>(At[3]) << 24;
}

// Bits most significant first; past the end of the stream every bit reads as 0 and the
// reader remembers that it was overrun.
class BitReader {
 public:
  BitReader(const UINT8 *Stream, UINT32 Size) : stream_(Stream), size_(Size) { Refill(); }

  UINT32 Peek(UINT32 Count) const { return static_cast<UINT32>(window_ >> (64 - Count)); }
  VOID Skip(UINT32 Count) {
    window_ <<= Count;
    held_ -= Count;
    consumed_ += Count;
    if (held_ < 32) Refill();
  }
  UINT32 Get(UINT32 Count) {
    if (Count == 0) return 0;
    UINT32 value = Peek(Count);
    Skip(Count);
    return value;
  }
  BOOLEAN Overrun() const { return consumed_ > static_cast<UINT64>(size_) * 8; }
  UINT64 BitsLeft() const { return static_cast<UINT64>(size_) * 8 - consumed_; }

 private:
  VOID Refill() {
    while (held_ <= 56) {
      UINT64 byte = next_ < size_ ? stream_[next_] : 0;
      ++next_;
      window_ |= byte << (56 - held_);
      held_ += 8;
    }
  }

  const UINT8 *stream_;
  UINT32 size_;
  UINT64 next_ = 0;
  UINT64 window_ = 0;  // the next held_ bits, from the top
  UINT32 held_ = 0;
  UINT64 consumed_ = 0;
};

// A canonical prefix code: codes of up to LookupBits bits are found in one look-up, longer
// ones by walking the code lengths. A code of one symbol and no bits is the single form.
template <UINT32 Symbols, UINT32 LookupBits>
class CodeTable {
 public:
  VOID SetSingle(UINT16 Symbol) {
    single_ = TRUE;
    single_symbol_ = Symbol;
  }

  // FALSE unless the lengths (at most 16) form a complete prefix code.
  BOOLEAN Build(const UINT8 *Lengths) {
    single_ = FALSE;
    for (UINT32 i = 0; i <= MaxCodeLength; ++i) count_[i] = 0;
    for (UINT32 i = 0; i < Symbols; ++i) {
      if (Lengths[i] > MaxCodeLength) return FALSE;
      ++count_[Lengths[i]];
    }
    UINT32 sum = 0;
    for (UINT32 length = 1; length <= MaxCodeLength; ++length) sum += static_cast<UINT32>(count_[length]) << (MaxCodeLength - length);
    if (sum != (1U << MaxCodeLength)) return FALSE;

    UINT16 offset[MaxCodeLength + 2];
    offset[1] = 0;
    for (UINT32 length = 1; length <= MaxCodeLength; ++length) offset[length + 1] = static_cast<UINT16>(offset[length] + count_[length]);
    for (UINT32 i = 0; i < Symbols; ++i)
      if (Lengths[i] != 0) sorted_[offset[Lengths[i]]++] = static_cast<UINT16>(i);

    for (UINT32 i = 0; i < (1U << LookupBits); ++i) lookup_[i] = 0;
    UINT32 code = 0, index = 0;
    for (UINT32 length = 1; length <= LookupBits; ++length) {
      for (UINT32 k = 0; k < count_[length]; ++k, ++code, ++index) {
        UINT32 first = code << (LookupBits - length);
        UINT32 last = (code + 1) << (LookupBits - length);
        for (UINT32 e = first; e < last; ++e) lookup_[e] = static_cast<UINT16>(length << 12 | sorted_[index]);
      }
      code <<= 1;
    }
    return TRUE;
  }

  UINT16 Decode(BitReader &Bits) const {
    if (single_) return single_symbol_;
    UINT16 entry = lookup_[Bits.Peek(LookupBits)];
    if (entry != 0) {
      Bits.Skip(entry >> 12);
      return static_cast<UINT16>(entry & 0x0FFF);
    }
    // A complete code holds every 16-bit pattern, so the walk always ends on a symbol.
    UINT32 bits = Bits.Peek(MaxCodeLength);
    UINT32 code = 0, first = 0, index = 0;
    for (UINT32 length = 1; length <= MaxCodeLength; ++length) {
      code |= (bits >> (MaxCodeLength - length)) & 1;
      UINT32 count = count_[length];
      if (code - first < count) {
        Bits.Skip(length);
        return sorted_[index + code - first];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return 0;
  }

 private:
  BOOLEAN single_ = FALSE;
  UINT16 single_symbol_ = 0;
  UINT16 count_[MaxCodeLength + 1];
  UINT16 sorted_[Symbols];
  UINT16 lookup_[1U << LookupBits];  // length << 12 | symbol; 0 for a longer code
};

class Decoder {
 public:
  Decoder(const UINT8 *Stream, UINT32 StreamSize, UINT8 *Out, UINT32 OutSize)
      : bits_(Stream, StreamSize), out_(Out), out_size_(OutSize) {}

  EFI_STATUS Run();

 private:
  BOOLEAN ReadTableLengths(UINT32 Symbols, UINT32 CountBits, UINT32 Special, UINT8 *Lengths);
  using SmallTable = CodeTable<TableCount, 8>;
  BOOLEAN ReadSmallTable(UINT32 Symbols, UINT32 CountBits, UINT32 Special, SmallTable *Table);
  BOOLEAN ReadCharTable();
  BOOLEAN ReadBlockHeader();

  BitReader bits_;
  UINT8 *out_;
  UINT32 out_size_;
  UINT32 block_left_ = 0;
  UINT8 char_lengths_[CharCount];
  UINT8 table_lengths_[TableCount];
  SmallTable extra_;
  SmallTable position_;
  CodeTable<CharCount, 12> char_;
};

// The code lengths of the extra or the position set.
BOOLEAN Decoder::ReadTableLengths(UINT32 Symbols, UINT32 CountBits, UINT32 Special, UINT8 *Lengths) {
  UINT32 n = bits_.Get(CountBits);
  if (n > Symbols) return FALSE;
  UINT32 i = 0;
  while (i < n) {
    UINT32 length = bits_.Get(3);
    if (length == 7) {
      // Longer lengths go on in one-bits, ended by a zero bit.
      while (bits_.Get(1) == 1)
        if (++length > MaxCodeLength) return FALSE;
    }
    Lengths[i++] = static_cast<UINT8>(length);
    if (i == Special) {
      for (UINT32 zeros = bits_.Get(2); zeros > 0; --zeros) {
        if (i >= Symbols) return FALSE;
        Lengths[i++] = 0;
      }
    }
  }
  while (i < TableCount) Lengths[i++] = 0;
  return TRUE;
}

// The extra or the position set's code: its lengths, or the single form (a zero count and
// the one symbol).
BOOLEAN Decoder::ReadSmallTable(UINT32 Symbols, UINT32 CountBits, UINT32 Special, SmallTable *Table) {
  if (bits_.Peek(CountBits) == 0) {
    bits_.Skip(CountBits);
    UINT32 symbol = bits_.Get(CountBits);
    if (symbol >= Symbols) return FALSE;
    Table->SetSingle(static_cast<UINT16>(symbol));
    return TRUE;
  }
  return ReadTableLengths(Symbols, CountBits, Special, table_lengths_) && Table->Build(table_lengths_);
}

BOOLEAN Decoder::ReadCharTable() {
  UINT32 n = bits_.Get(CharCountBits);
  if (n == 0) {
    UINT32 symbol = bits_.Get(CharCountBits);
    if (symbol >= CharCount) return FALSE;
    char_.SetSingle(static_cast<UINT16>(symbol));
    return TRUE;
  }
  if (n > CharCount) return FALSE;
  UINT32 i = 0;
  while (i < n) {
    UINT32 symbol = extra_.Decode(bits_);
    if (symbol > 2) {
      char_lengths_[i++] = static_cast<UINT8>(symbol - 2);
      continue;
    }
    UINT32 run = symbol == 0 ? 1 : symbol == 1 ? bits_.Get(4) + 3 : bits_.Get(CharCountBits) + 20;
    if (run > n - i) return FALSE;
    for (; run > 0; --run) char_lengths_[i++] = 0;
  }
  while (i < CharCount) char_lengths_[i++] = 0;
  return char_.Build(char_lengths_);
}

BOOLEAN Decoder::ReadBlockHeader() {
  block_left_ = bits_.Get(16);
  // No encoder writes an empty block while there is data to come.
  if (block_left_ == 0) return FALSE;
  return ReadSmallTable(ExtraCount, ExtraCountBits, ExtraSpecialPlace, &extra_) && ReadCharTable() &&
         ReadSmallTable(PositionCount, PositionCountBits, 0, &position_) && !bits_.Overrun();
}

EFI_STATUS Decoder::Run() {
  UINT32 at = 0;
  BOOLEAN any_block = FALSE;
  while (at < out_size_) {
    if (block_left_ == 0) {
      if (!ReadBlockHeader()) return EFI_INVALID_PARAMETER;
      any_block = TRUE;
    }
    --block_left_;
    UINT32 symbol = char_.Decode(bits_);
    if (symbol < 256) {
      out_[at++] = static_cast<UINT8>(symbol);
    } else {
      UINT32 length = symbol - (256 - Threshold);
      UINT32 bits = position_.Decode(bits_);
      UINT32 distance = (bits > 1 ? (1U << (bits - 1)) + bits_.Get(bits - 1) : bits) + 1;
      if (distance > at || length > out_size_ - at) return EFI_INVALID_PARAMETER;
      // Byte by byte: a match may overlap the bytes it produces.
      for (const UINT8 *from = out_ + at - distance; length > 0; --length) out_[at++] = *from++;
    }
    if (bits_.Overrun()) return EFI_INVALID_PARAMETER;
  }
  // The last block ends with the data; what follows is padding to a byte and the end byte.
  if (any_block && (block_left_ != 0 || bits_.BitsLeft() >= 16)) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

constexpr UINT32 ScratchAlignment = 8;
constexpr UINT32 ScratchNeeded = sizeof(Decoder) + ScratchAlignment;

// The header's sizes when they fit the source.
BOOLEAN ReadHeader(const VOID *Source, UINT32 SourceSize, UINT32 *Compressed, UINT32 *Original) {
  if (Source == nullptr || SourceSize < HeaderSize) return FALSE;
  const UINT8 *bytes = static_cast<const UINT8 *>(Source);
  *Compressed = ReadUint32(bytes);
  *Original = ReadUint32(bytes + 4);
  return static_cast<UINT64>(*Compressed) + HeaderSize <= SourceSize;
}

}  // namespace

EFI_STATUS UefiDecompressGetInfo(const VOID *Source, UINT32 SourceSize, UINT32 *DestinationSize,
                                 UINT32 *ScratchSize) {
  if (DestinationSize == nullptr || ScratchSize == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 compressed = 0, original = 0;
  if (!ReadHeader(Source, SourceSize, &compressed, &original)) return EFI_INVALID_PARAMETER;
  *DestinationSize = original;
  *ScratchSize = ScratchNeeded;
  return EFI_SUCCESS;
}

EFI_STATUS UefiDecompress(const VOID *Source, UINT32 SourceSize, VOID *Destination, UINT32 DestinationSize,
                          VOID *Scratch, UINT32 ScratchSize) {
  UINT32 compressed = 0, original = 0;
  if (!ReadHeader(Source, SourceSize, &compressed, &original)) return EFI_INVALID_PARAMETER;
  if ((Destination == nullptr && original != 0) || DestinationSize < original) return EFI_INVALID_PARAMETER;
  if (Scratch == nullptr || ScratchSize < ScratchNeeded) return EFI_INVALID_PARAMETER;
  UINTN aligned = (reinterpret_cast<UINTN>(Scratch) + ScratchAlignment - 1) & ~static_cast<UINTN>(ScratchAlignment - 1);
  auto *decoder = new (reinterpret_cast<VOID *>(aligned))
      Decoder(static_cast<const UINT8 *>(Source) + HeaderSize, compressed, static_cast<UINT8 *>(Destination), original);
  EFI_STATUS status = decoder->Run();
  decoder->~Decoder();
  return status;
}
