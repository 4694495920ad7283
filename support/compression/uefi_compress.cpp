// The encoder: a tree-based longest-match finder over a sliding window, one token of
// look-ahead, and blocks of tokens coded with three Huffman trees of at most 16-bit codes.
#include "base/memory.h"
#include "base/pool.h"
#include "format.h"
#include "support/uefi_compression.h"

using namespace uefi_compression;

namespace {

typedef INT16 NODE;

constexpr NODE Nil = 0;
constexpr UINT32 TextSize = WindowSize * 2 + MaxMatch;       // 16640
constexpr UINT32 NodeTableSize = WindowSize + 256;           // internal nodes and roots
constexpr UINT32 MaxHashValue = 3 * WindowSize + (WindowSize / 512 + 1) * 255;  // 28911
constexpr INT16 ShortcutFlag = static_cast<INT16>(0x8000);
constexpr UINT32 SlideSize = WindowSize + MaxMatch;          // 8448
constexpr UINT32 WantedTokenBuffer = 16 * 1024;
constexpr UINT32 SmallestTokenBuffer = 4 * 1024;
constexpr UINT32 TreeNodes = 2 * CharCount - 1;

// The Huffman stage's tables, shared static storage: one encoding at a time.
struct HuffmanTables {
  UINT16 charFreq[2 * CharCount - 1];
  UINT16 extraFreq[2 * ExtraCount - 1];
  UINT16 positionFreq[2 * PositionCount - 1];
  UINT8 charLength[CharCount];
  UINT16 charCode[CharCount];
  UINT8 tableLength[TableCount];  // the extra and the position set in turn
  UINT16 tableCode[TableCount];
  UINT16 heap[CharCount + 1];
  UINT16 left[TreeNodes];
  UINT16 right[TreeNodes];
  UINT16 lengthCount[MaxCodeLength + 1];
};
HuffmanTables gTables;

class Encoder {
 public:
  Encoder(const UINT8 *Source, UINT64 SourceSize, UINT8 *Destination, UINT64 Room)
      : source_(Source), source_size_(SourceSize), out_(Destination), room_(Room) {}
  ~Encoder() { FreeWork(); }

  EFI_STATUS Run(UINT64 *DestinationSize);

 private:
  // Work memory.
  BOOLEAN AllocateWork();
  VOID FreeWork();
  // The source.
  UINT32 ReadSource(UINT8 *Into, UINT32 Count);
  // The match finder.
  VOID InitSlide();
  NODE Child(NODE Parent, UINT8 Byte);
  VOID MakeChild(NODE Parent, UINT8 Byte, NODE Node);
  VOID Split(NODE Old);
  VOID InsertNode();
  VOID DeleteNode();
  VOID Advance();
  // Tokens and blocks.
  VOID Emit(UINT32 Symbol, UINT32 Position);
  VOID SendBlock();
  VOID CountExtraFrequencies();
  VOID WriteTableLengths(INT32 Count, UINT32 CountBits, INT32 Special);
  VOID WriteCharLengths();
  VOID EncodeChar(UINT32 Symbol);
  VOID EncodePosition(UINT32 Value);
  // Huffman trees.
  UINT32 MakeTree(UINT32 SymbolCount, UINT16 *Freq, UINT8 *Lengths, UINT16 *Codes);
  VOID DownHeap(UINT32 Place);
  VOID MakeLengths(UINT32 Root);
  VOID MakeCodes(UINT32 SymbolCount, const UINT8 *Lengths, UINT16 *Codes);
  // Output.
  VOID PutBits(UINT32 Count, UINT32 Value);
  VOID StoreByte(UINT8 Byte);
  VOID StoreUint32At(UINT64 At, UINT32 Value);

  const UINT8 *source_;
  UINT64 source_size_;
  UINT32 bytes_read_ = 0;

  UINT8 *text_ = nullptr;
  UINT8 *level_ = nullptr;
  UINT8 *child_count_ = nullptr;
  NODE *position_ = nullptr;
  NODE *parent_ = nullptr;
  NODE *prev_ = nullptr;
  NODE *next_ = nullptr;
  UINT8 *tokens_ = nullptr;
  UINT32 token_size_ = 0;

  INT32 remainder_ = 0;
  INT32 match_length_ = 0;
  NODE position_now_ = 0;
  NODE match_position_ = 0;
  NODE avail_ = 0;
  BOOLEAN out_of_memory_ = FALSE;

  UINT32 token_at_ = 0;
  UINT32 flag_at_ = 0;
  UINT32 flag_mask_ = 0;

  // Tree building.
  UINT32 symbol_count_ = 0;
  UINT16 *freq_ = nullptr;
  UINT8 *lengths_ = nullptr;
  UINT16 *sort_ = nullptr;
  UINT32 heap_size_ = 0;

  // Bit writer.
  UINT8 *out_;
  UINT64 room_;
  UINT64 out_at_ = 0;  // stored or not
  UINT8 partial_ = 0;
  UINT32 free_bits_ = 8;
  UINT64 bytes_counted_ = 0;
};

inline UINT32 Hash(NODE Node, UINT8 Byte) {
  return static_cast<UINT32>(Node) + (static_cast<UINT32>(Byte) << (WindowBits - 9)) + WindowSize * 2;
}

BOOLEAN Encoder::AllocateWork() {
  text_ = static_cast<UINT8 *>(AllocateZeroPool(TextSize));
  level_ = static_cast<UINT8 *>(AllocateZeroPool(NodeTableSize));
  child_count_ = static_cast<UINT8 *>(AllocateZeroPool(NodeTableSize));
  position_ = static_cast<NODE *>(AllocateZeroPool(NodeTableSize * sizeof(NODE)));
  parent_ = static_cast<NODE *>(AllocateZeroPool(WindowSize * 2 * sizeof(NODE)));
  prev_ = static_cast<NODE *>(AllocateZeroPool(WindowSize * 2 * sizeof(NODE)));
  next_ = static_cast<NODE *>(AllocateZeroPool((MaxHashValue + 1) * sizeof(NODE)));
  if (text_ == nullptr || level_ == nullptr || child_count_ == nullptr || position_ == nullptr ||
      parent_ == nullptr || prev_ == nullptr || next_ == nullptr)
    return FALSE;
  // Short of memory, a smaller token buffer only makes the blocks shorter.
  for (token_size_ = WantedTokenBuffer; token_size_ >= SmallestTokenBuffer; token_size_ = token_size_ / 10 * 9) {
    tokens_ = static_cast<UINT8 *>(AllocateZeroPool(token_size_));
    if (tokens_ != nullptr) return TRUE;
  }
  return FALSE;
}

VOID Encoder::FreeWork() {
  FreePool(text_);
  FreePool(level_);
  FreePool(child_count_);
  FreePool(position_);
  FreePool(parent_);
  FreePool(prev_);
  FreePool(next_);
  FreePool(tokens_);
  text_ = level_ = child_count_ = tokens_ = nullptr;
  position_ = parent_ = prev_ = next_ = nullptr;
}

UINT32 Encoder::ReadSource(UINT8 *Into, UINT32 Count) {
  UINT64 left = source_size_ - bytes_read_;
  UINT32 n = left < Count ? static_cast<UINT32>(left) : Count;
  CopyMem(Into, source_ + bytes_read_, n);
  bytes_read_ += n;
  return n;
}

// --- the match finder ---------------------------------------------------------------

VOID Encoder::InitSlide() {
  for (UINT32 i = WindowSize; i < NodeTableSize; ++i) {
    level_[i] = 1;
    position_[i] = Nil;
  }
  for (UINT32 i = WindowSize; i < WindowSize * 2; ++i) parent_[i] = Nil;
  avail_ = 1;
  for (UINT32 i = 1; i < WindowSize - 1; ++i) next_[i] = static_cast<NODE>(i + 1);
  next_[WindowSize - 1] = Nil;
  for (UINT32 i = WindowSize * 2; i <= MaxHashValue; ++i) next_[i] = Nil;
}

NODE Encoder::Child(NODE Parent, UINT8 Byte) {
  NODE node = next_[Hash(Parent, Byte)];
  parent_[Nil] = Parent;  // the sentinel ends the walk
  while (parent_[node] != Parent) node = next_[node];
  return node;
}

VOID Encoder::MakeChild(NODE Parent, UINT8 Byte, NODE Node) {
  UINT32 slot = Hash(Parent, Byte);
  NODE first = next_[slot];
  next_[slot] = Node;
  next_[Node] = first;
  prev_[first] = Node;
  prev_[Node] = static_cast<NODE>(slot);
  parent_[Node] = Parent;
  ++child_count_[Parent];
}

VOID Encoder::Split(NODE Old) {
  NODE node = avail_;
  avail_ = next_[node];
  child_count_[node] = 0;
  NODE t = prev_[Old];
  prev_[node] = t;
  next_[t] = node;
  t = next_[Old];
  next_[node] = t;
  prev_[t] = node;
  parent_[node] = parent_[Old];
  level_[node] = static_cast<UINT8>(match_length_);
  position_[node] = position_now_;
  MakeChild(node, text_[match_position_ + match_length_], Old);
  MakeChild(node, text_[position_now_ + match_length_], position_now_);
}

VOID Encoder::InsertNode() {
  NODE q, r;
  if (match_length_ >= 4) {
    // The previous position matched: its match, one byte shorter, is where this one starts.
    --match_length_;
    r = static_cast<NODE>((match_position_ + 1) | WindowSize);
    while ((q = parent_[r]) == Nil) r = next_[r];
    while (level_[q] >= match_length_) {
      r = q;
      q = parent_[q];
    }
    NODE t = q;
    while (position_[t] < 0) {
      position_[t] = position_now_;
      t = parent_[t];
    }
    if (t < static_cast<NODE>(WindowSize)) position_[t] = static_cast<NODE>(position_now_ | ShortcutFlag);
  } else {
    q = static_cast<NODE>(text_[position_now_] + WindowSize);
    UINT8 c = text_[position_now_ + 1];
    r = Child(q, c);
    if (r == Nil) {
      MakeChild(q, c, position_now_);
      match_length_ = 1;
      return;
    }
    match_length_ = 2;
  }

  for (;;) {
    INT32 limit;
    if (r >= static_cast<NODE>(WindowSize)) {
      limit = MaxMatch;
      match_position_ = r;
    } else {
      limit = level_[r];
      match_position_ = static_cast<NODE>(position_[r] & ~ShortcutFlag);
    }
    if (match_position_ >= position_now_) match_position_ = static_cast<NODE>(match_position_ - WindowSize);
    const UINT8 *t1 = &text_[position_now_ + match_length_];
    const UINT8 *t2 = &text_[match_position_ + match_length_];
    while (match_length_ < limit) {
      if (*t1 != *t2) {
        Split(r);
        return;
      }
      ++match_length_;
      ++t1;
      ++t2;
    }
    if (match_length_ >= static_cast<INT32>(MaxMatch)) break;
    position_[r] = position_now_;
    q = r;
    r = Child(q, *t1);
    if (r == Nil) {
      MakeChild(q, *t1, position_now_);
      return;
    }
    ++match_length_;
  }

  // A full-length match: this position takes the old leaf's place.
  NODE t = prev_[r];
  prev_[position_now_] = t;
  next_[t] = position_now_;
  t = next_[r];
  next_[position_now_] = t;
  prev_[t] = position_now_;
  parent_[position_now_] = q;
  parent_[r] = Nil;
  next_[r] = position_now_;
}

VOID Encoder::DeleteNode() {
  if (parent_[position_now_] == Nil) return;
  NODE r = prev_[position_now_];
  NODE s = next_[position_now_];
  next_[r] = s;
  prev_[s] = r;
  r = parent_[position_now_];
  parent_[position_now_] = Nil;
  if (r >= static_cast<NODE>(WindowSize)) return;
  if (--child_count_[r] > 1) return;

  NODE t = static_cast<NODE>(position_[r] & ~ShortcutFlag);
  if (t >= position_now_) t = static_cast<NODE>(t - WindowSize);
  s = t;
  NODE q = parent_[r];
  NODE u;
  while ((u = position_[q]) & ShortcutFlag) {
    u = static_cast<NODE>(u & ~ShortcutFlag);
    if (u >= position_now_) u = static_cast<NODE>(u - WindowSize);
    if (u > s) s = u;
    position_[q] = static_cast<NODE>(s | WindowSize);
    q = parent_[q];
  }
  if (q < static_cast<NODE>(WindowSize)) {
    if (u >= position_now_) u = static_cast<NODE>(u - WindowSize);
    if (u > s) s = u;
    position_[q] = static_cast<NODE>(s | WindowSize | ShortcutFlag);
  }
  s = Child(r, text_[t + level_[r]]);
  t = prev_[s];
  u = next_[s];
  next_[t] = u;
  prev_[u] = t;
  t = prev_[r];
  next_[t] = s;
  prev_[s] = t;
  t = next_[r];
  prev_[t] = s;
  next_[s] = t;
  parent_[s] = parent_[r];
  parent_[r] = Nil;
  next_[r] = avail_;
  avail_ = r;
}

VOID Encoder::Advance() {
  --remainder_;
  if (++position_now_ == static_cast<NODE>(WindowSize * 2)) {
    UINT8 *slide = static_cast<UINT8 *>(AllocatePool(SlideSize));
    if (slide == nullptr) {
      out_of_memory_ = TRUE;
      return;
    }
    CopyMem(slide, &text_[WindowSize], SlideSize);
    CopyMem(&text_[0], slide, SlideSize);
    FreePool(slide);
    remainder_ += static_cast<INT32>(ReadSource(&text_[SlideSize], WindowSize));
    position_now_ = static_cast<NODE>(WindowSize);
  }
  DeleteNode();
  InsertNode();
}

// --- tokens and blocks --------------------------------------------------------------

VOID Encoder::Emit(UINT32 Symbol, UINT32 Position) {
  if ((flag_mask_ >>= 1) == 0) {
    flag_mask_ = 1U << 7;
    // A group of eight tokens takes at most 25 bytes.
    if (token_at_ >= token_size_ - 24) {
      SendBlock();
      token_at_ = 0;
    }
    flag_at_ = token_at_++;
    tokens_[flag_at_] = 0;
  }
  tokens_[token_at_++] = static_cast<UINT8>(Symbol);
  ++gTables.charFreq[Symbol];
  if (Symbol >= 256) {
    tokens_[flag_at_] = static_cast<UINT8>(tokens_[flag_at_] | flag_mask_);
    tokens_[token_at_++] = static_cast<UINT8>(Position >> 8);
    tokens_[token_at_++] = static_cast<UINT8>(Position);
    UINT32 bits = 0;
    while (Position != 0) {
      Position >>= 1;
      ++bits;
    }
    ++gTables.positionFreq[bits];
  }
}

// The char-and-length set's code lengths as extra-set items, in order: a length L is
// symbol L + 2; a run of zeros is symbol 0 (runs of 1-2, once per zero), symbol 1 and 4
// bits (3-18), symbols 0 and 1 with 4 bits 15 (19), or symbol 2 and 9 bits (20 or more).
// Visit(symbol, extra bit count, extra bits) takes each item.
template <typename Visitor>
VOID ForEachCharLengthItem(UINT32 Count, Visitor Visit) {
  const UINT8 *lengths = gTables.charLength;
  UINT32 i = 0;
  while (i < Count) {
    UINT32 length = lengths[i++];
    if (length != 0) {
      Visit(length + 2, 0, 0);
      continue;
    }
    UINT32 run = 1;
    while (i < Count && lengths[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (UINT32 k = 0; k < run; ++k) Visit(0, 0, 0);
    } else if (run <= 18) {
      Visit(1, 4, run - 3);
    } else if (run == 19) {
      Visit(0, 0, 0);
      Visit(1, 4, 15);
    } else {
      Visit(2, CharCountBits, run - 20);
    }
  }
}

UINT32 CharLengthCount() {
  UINT32 n = CharCount;
  while (n > 0 && gTables.charLength[n - 1] == 0) --n;
  return n;
}

VOID Encoder::CountExtraFrequencies() {
  UINT16 *freq = gTables.extraFreq;
  for (UINT32 i = 0; i < ExtraCount; ++i) freq[i] = 0;
  ForEachCharLengthItem(CharLengthCount(), [freq](UINT32 Symbol, UINT32, UINT32) { ++freq[Symbol]; });
}

VOID Encoder::WriteTableLengths(INT32 Count, UINT32 CountBits, INT32 Special) {
  const UINT8 *lengths = gTables.tableLength;
  while (Count > 0 && lengths[Count - 1] == 0) --Count;
  PutBits(CountBits, static_cast<UINT32>(Count));
  INT32 i = 0;
  while (i < Count) {
    UINT32 length = lengths[i++];
    if (length <= 6)
      PutBits(3, length);
    else
      PutBits(length - 3, (1U << (length - 3)) - 2);
    if (i == Special) {
      while (i < 6 && lengths[i] == 0) ++i;
      PutBits(2, static_cast<UINT32>(i - 3) & 3);
    }
  }
}

VOID Encoder::WriteCharLengths() {
  UINT32 n = CharLengthCount();
  PutBits(CharCountBits, n);
  ForEachCharLengthItem(n, [this](UINT32 Symbol, UINT32 Bits, UINT32 Value) {
    PutBits(gTables.tableLength[Symbol], gTables.tableCode[Symbol]);
    PutBits(Bits, Value);
  });
}

VOID Encoder::EncodeChar(UINT32 Symbol) { PutBits(gTables.charLength[Symbol], gTables.charCode[Symbol]); }

VOID Encoder::EncodePosition(UINT32 Value) {
  UINT32 bits = 0;
  for (UINT32 v = Value; v != 0; v >>= 1) ++bits;
  PutBits(gTables.tableLength[bits], gTables.tableCode[bits]);
  if (bits > 1) PutBits(bits - 1, Value & (0xFFFFU >> (17 - bits)));
}

VOID Encoder::SendBlock() {
  HuffmanTables &t = gTables;
  UINT32 root = MakeTree(CharCount, t.charFreq, t.charLength, t.charCode);
  UINT32 size = t.charFreq[root];
  PutBits(16, size);
  if (root >= CharCount) {
    CountExtraFrequencies();
    root = MakeTree(ExtraCount, t.extraFreq, t.tableLength, t.tableCode);
    if (root >= ExtraCount) {
      WriteTableLengths(ExtraCount, ExtraCountBits, ExtraSpecialPlace);
    } else {
      PutBits(ExtraCountBits, 0);
      PutBits(ExtraCountBits, root);
    }
    WriteCharLengths();
  } else {
    PutBits(ExtraCountBits, 0);
    PutBits(ExtraCountBits, 0);
    PutBits(CharCountBits, 0);
    PutBits(CharCountBits, root);
  }
  root = MakeTree(PositionCount, t.positionFreq, t.tableLength, t.tableCode);
  if (root >= PositionCount) {
    WriteTableLengths(PositionCount, PositionCountBits, -1);
  } else {
    PutBits(PositionCountBits, 0);
    PutBits(PositionCountBits, root);
  }

  UINT32 at = 0, flags = 0;
  for (UINT32 i = 0; i < size; ++i) {
    if (i % 8 == 0)
      flags = tokens_[at++];
    else
      flags <<= 1;
    if (flags & 0x80) {
      EncodeChar(tokens_[at++] + 256U);
      UINT32 position = static_cast<UINT32>(tokens_[at]) << 8 | tokens_[at + 1];
      at += 2;
      EncodePosition(position);
    } else {
      EncodeChar(tokens_[at++]);
    }
  }
  for (UINT32 i = 0; i < CharCount; ++i) t.charFreq[i] = 0;
  for (UINT32 i = 0; i < PositionCount; ++i) t.positionFreq[i] = 0;
}

// --- Huffman trees ------------------------------------------------------------------

VOID Encoder::DownHeap(UINT32 Place) {
  UINT16 *heap = gTables.heap;
  UINT16 entry = heap[Place];
  UINT32 child;
  while ((child = 2 * Place) <= heap_size_) {
    if (child < heap_size_ && freq_[heap[child]] > freq_[heap[child + 1]]) ++child;
    if (freq_[entry] <= freq_[heap[child]]) break;
    heap[Place] = heap[child];
    Place = child;
  }
  heap[Place] = entry;
}

VOID Encoder::MakeLengths(UINT32 Root) {
  HuffmanTables &t = gTables;
  for (UINT32 i = 0; i <= MaxCodeLength; ++i) t.lengthCount[i] = 0;
  // Depth-first, without recursion: at most one pending right child per level.
  struct Pending {
    UINT16 node;
    UINT16 depth;
  } stack[CharCount];
  UINT32 top = 0;
  stack[top++] = {static_cast<UINT16>(Root), 0};
  while (top > 0) {
    Pending p = stack[--top];
    if (p.node < symbol_count_) {
      ++t.lengthCount[p.depth < MaxCodeLength ? p.depth : MaxCodeLength];
      continue;
    }
    UINT16 depth = static_cast<UINT16>(p.depth + 1);
    stack[top++] = {t.right[p.node], depth};
    stack[top++] = {t.left[p.node], depth};
  }

  UINT32 sum = 0;
  for (UINT32 i = MaxCodeLength; i > 0; --i) sum += static_cast<UINT32>(t.lengthCount[i]) << (MaxCodeLength - i);
  while (sum != (1U << MaxCodeLength)) {
    --t.lengthCount[MaxCodeLength];
    for (UINT32 i = MaxCodeLength - 1; i > 0; --i) {
      if (t.lengthCount[i] != 0) {
        --t.lengthCount[i];
        t.lengthCount[i + 1] = static_cast<UINT16>(t.lengthCount[i + 1] + 2);
        break;
      }
    }
    --sum;
  }
  // The least frequent symbols, noted first, take the longest codes.
  UINT16 *order = sort_;
  for (UINT32 i = MaxCodeLength; i > 0; --i)
    for (UINT32 k = t.lengthCount[i]; k > 0; --k) lengths_[*order++] = static_cast<UINT8>(i);
}

VOID Encoder::MakeCodes(UINT32 SymbolCount, const UINT8 *Lengths, UINT16 *Codes) {
  UINT16 start[MaxCodeLength + 2];
  start[1] = 0;
  for (UINT32 i = 1; i <= MaxCodeLength; ++i)
    start[i + 1] = static_cast<UINT16>((start[i] + gTables.lengthCount[i]) << 1);
  for (UINT32 i = 0; i < SymbolCount; ++i) Codes[i] = start[Lengths[i]]++;
}

UINT32 Encoder::MakeTree(UINT32 SymbolCount, UINT16 *Freq, UINT8 *Lengths, UINT16 *Codes) {
  HuffmanTables &t = gTables;
  symbol_count_ = SymbolCount;
  freq_ = Freq;
  lengths_ = Lengths;
  UINT32 next_node = SymbolCount;
  heap_size_ = 0;
  t.heap[1] = 0;
  for (UINT32 i = 0; i < SymbolCount; ++i) {
    Lengths[i] = 0;
    if (Freq[i] != 0) t.heap[++heap_size_] = static_cast<UINT16>(i);
  }
  if (heap_size_ < 2) {
    Codes[t.heap[1]] = 0;
    return t.heap[1];
  }
  for (UINT32 i = heap_size_ / 2; i >= 1; --i) DownHeap(i);

  // The codes table holds the order in which symbols leave the heap until the codes are made.
  UINT16 *order = Codes;
  UINT32 k;
  do {
    UINT32 i = t.heap[1];
    if (i < SymbolCount) *order++ = static_cast<UINT16>(i);
    t.heap[1] = t.heap[heap_size_--];
    DownHeap(1);
    UINT32 j = t.heap[1];
    if (j < SymbolCount) *order++ = static_cast<UINT16>(j);
    k = next_node++;
    Freq[k] = static_cast<UINT16>(Freq[i] + Freq[j]);
    t.heap[1] = static_cast<UINT16>(k);
    DownHeap(1);
    t.left[k] = static_cast<UINT16>(i);
    t.right[k] = static_cast<UINT16>(j);
  } while (heap_size_ > 1);

  sort_ = Codes;
  MakeLengths(k);
  MakeCodes(SymbolCount, Lengths, Codes);
  return k;
}

// --- output -------------------------------------------------------------------------

VOID Encoder::StoreByte(UINT8 Byte) {
  if (out_at_ < room_) out_[out_at_] = Byte;
  ++out_at_;
}

VOID Encoder::PutBits(UINT32 Count, UINT32 Value) {
  // Bits enter the partial byte from its top, the most significant first.
  while (Count >= free_bits_) {
    Count -= free_bits_;
    StoreByte(static_cast<UINT8>(partial_ | ((Value >> Count) & ((1U << free_bits_) - 1))));
    ++bytes_counted_;
    partial_ = 0;
    free_bits_ = 8;
  }
  if (Count > 0) {
    free_bits_ -= Count;
    partial_ = static_cast<UINT8>(partial_ | ((Value & ((1U << Count) - 1)) << free_bits_));
  }
}

VOID Encoder::StoreUint32At(UINT64 At, UINT32 Value) {
  for (UINT32 i = 0; i < 4; ++i, ++At, Value >>= 8)
    if (At < room_) out_[At] = static_cast<UINT8>(Value);
}

EFI_STATUS Encoder::Run(UINT64 *DestinationSize) {
  // The sizes are filled in at the end.
  for (UINT32 i = 0; i < HeaderSize; ++i) StoreByte(0);

  HuffmanTables &t = gTables;
  for (UINT32 i = 0; i < CharCount; ++i) t.charFreq[i] = 0;
  for (UINT32 i = 0; i < PositionCount; ++i) t.positionFreq[i] = 0;
  token_at_ = 0;
  flag_mask_ = 0;

  if (!AllocateWork()) return EFI_OUT_OF_RESOURCES;
  InitSlide();
  remainder_ = static_cast<INT32>(ReadSource(&text_[WindowSize], SlideSize));
  match_length_ = 0;
  position_now_ = static_cast<NODE>(WindowSize);
  InsertNode();
  if (match_length_ > remainder_) match_length_ = remainder_;

  while (remainder_ > 0) {
    INT32 last_length = match_length_;
    NODE last_position = match_position_;
    Advance();
    if (out_of_memory_) return EFI_OUT_OF_RESOURCES;
    if (match_length_ > remainder_) match_length_ = remainder_;
    if (match_length_ > last_length || last_length < static_cast<INT32>(Threshold)) {
      Emit(text_[position_now_ - 1], 0);
    } else {
      // The distance back minus one.
      Emit(static_cast<UINT32>(last_length) + (256 - Threshold),
           static_cast<UINT32>(position_now_ - last_position - 2) & (WindowSize - 1));
      while (--last_length > 0) {
        Advance();
        if (out_of_memory_) return EFI_OUT_OF_RESOURCES;
      }
      if (match_length_ > remainder_) match_length_ = remainder_;
    }
  }
  SendBlock();
  PutBits(7, 0);
  FreeWork();

  StoreByte(0);
  UINT64 compressed = bytes_counted_ + 1;
  if (compressed > 0xFFFFFFFFULL) return EFI_BAD_BUFFER_SIZE;
  StoreUint32At(0, static_cast<UINT32>(compressed));
  StoreUint32At(4, bytes_read_);
  *DestinationSize = compressed + HeaderSize;
  return room_ < *DestinationSize ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

}  // namespace

EFI_STATUS UefiCompress(const VOID *Source, UINT64 SourceSize, VOID *Destination, UINT64 *DestinationSize) {
  if (DestinationSize == nullptr || (Source == nullptr && SourceSize != 0)) return EFI_INVALID_PARAMETER;
  if (SourceSize > 0xFFFFFFFFULL) return EFI_BAD_BUFFER_SIZE;
  UINT64 room = Destination == nullptr ? 0 : *DestinationSize;
  Encoder encoder(static_cast<const UINT8 *>(Source), SourceSize, static_cast<UINT8 *>(Destination), room);
  return encoder.Run(DestinationSize);
}
