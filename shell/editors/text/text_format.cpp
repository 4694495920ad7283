// File bytes to lines and back: 8-bit or UCS-2 text, each line with its own line end.
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "editors/text_buffer.h"

namespace {

// The characters of a file: 8-bit bytes widened, or UCS-2 low byte first.
struct AsciiChars {
  // Borrowed from the caller, whose data must stay in place until the split is done.
  const UINT8 *Data;
  CHAR16 At(UINTN Index) const { return Data[Index]; }
  VOID Copy(CHAR16 *Target, UINTN From, UINTN Count) const {
    for (UINTN i = 0; i < Count; ++i) Target[i] = Data[From + i];
  }
};
struct UnicodeChars {
  const UINT8 *Data;
  CHAR16 At(UINTN Index) const {
    // Built from single bytes, so the data needs no alignment: 0x34 followed by 0x12 gives 0x1234.
    return static_cast<CHAR16>(Data[2 * Index] | (static_cast<CHAR16>(Data[2 * Index + 1]) << 8));
  }
  VOID Copy(CHAR16 *Target, UINTN From, UINTN Count) const {
    for (UINTN i = 0; i < Count; ++i) Target[i] = At(From + i);
  }
};

// Each round takes one line and its line end. "a\r\nb" gives "a" with LineEndCrLf and start moves
// to 3, then "b" with LineEndNone. An empty text makes no line at all, so the caller has to supply
// the first one.
template <typename Chars>
EFI_STATUS Split(const Chars &Text, UINTN Length) {
  UINTN start = 0;
  while (start < Length) {
    UINTN end = start;
    while (end < Length && Text.At(end) != u'\r' && Text.At(end) != u'\n') ++end;
    UINT32 kind = LineEndNone;
    UINTN next = end;
    if (end < Length) {
      // Keeps the look at the second character inside the text when a line end is its last
      // character.
      BOOLEAN pair = end + 1 < Length;
      if (Text.At(end) == u'\r') {
        kind = pair && Text.At(end + 1) == u'\n' ? LineEndCrLf : LineEndCr;
      } else {
        // Pairs are matched from the left, so "\n\r\n" is one LF CR end followed by an LF end.
        kind = pair && Text.At(end + 1) == u'\r' ? LineEndLfCr : LineEndLf;
      }
      next = end + (kind == LineEndCrLf || kind == LineEndLfCr ? 2 : 1);
    }
    // Allocated at its final length and zeroed, so the copy below needs no terminator of its own.
    EditLine *line = NewLine(nullptr, end - start, kind);
    if (line == nullptr) return EFI_OUT_OF_RESOURCES;
    Text.Copy(line->Text, start, end - start);
    AppendLine(line);
    start = next;
    // A line end last in the text is followed by one more, empty, line.
    if (kind != LineEndNone && start == Length && AppendNewLine() == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Up to two characters of a line end.
UINTN LineEndChars(UINT32 Kind, CHAR16 *Chars) {
  switch (Kind) {
    case LineEndLf: Chars[0] = u'\n'; return 1;
    case LineEndCr: Chars[0] = u'\r'; return 1;
    case LineEndLfCr: Chars[0] = u'\n'; Chars[1] = u'\r'; return 2;
    default: Chars[0] = u'\r'; Chars[1] = u'\n'; return 2;
  }
}

// Gathers output in a block of 2 MiB before handing it on.
class BlockWriter {
 public:
  static constexpr UINTN BlockSize = 0x200000;
  // The block may fail to allocate; Ready must be asked before the first Put.
  explicit BlockWriter(TextWriter &Target) : target_(Target), block_(static_cast<UINT8 *>(AllocatePool(BlockSize))) {}
  bool Ready() const { return static_cast<bool>(block_); }
  EFI_STATUS Put(const VOID *Data, UINTN Size) {
    const UINT8 *bytes = static_cast<const UINT8 *>(Data);
    while (Size > 0) {
      // A full block is written only when more bytes arrive, so the last bytes stay here until the
      // caller calls Flush.
      if (used_ == BlockSize) {
        EFI_STATUS status = Flush();
        if (EFI_ERROR(status)) return status;
      }
      UINTN piece = BlockSize - used_ < Size ? BlockSize - used_ : Size;
      CopyMem(block_.Get() + used_, bytes, piece);
      used_ += piece;
      bytes += piece;
      Size -= piece;
    }
    return EFI_SUCCESS;
  }
  EFI_STATUS PutChars(const CHAR16 *Chars, UINTN Count, BOOLEAN Unicode) {
    // Narrowed or split into bytes a piece at a time.
    UINT8 piece[512];
    while (Count > 0) {
      // The 512 bytes of piece hold 256 UCS-2 characters or 512 8-bit ones.
      UINTN take = Unicode ? (Count < 256 ? Count : 256) : (Count < 512 ? Count : 512);
      for (UINTN i = 0; i < take; ++i) {
        if (Unicode) {
          piece[2 * i] = static_cast<UINT8>(Chars[i]);
          piece[2 * i + 1] = static_cast<UINT8>(Chars[i] >> 8);
        } else {
          // Only the low byte is kept: 0x0141 is written as 0x41.
          piece[i] = static_cast<UINT8>(Chars[i]);
        }
      }
      EFI_STATUS status = Put(piece, Unicode ? 2 * take : take);
      if (EFI_ERROR(status)) return status;
      Chars += take;
      Count -= take;
    }
    return EFI_SUCCESS;
  }
  EFI_STATUS Flush() {
    if (used_ == 0) return EFI_SUCCESS;
    EFI_STATUS status = target_.Write(block_.Get(), used_);
    // The block is emptied even when the write failed, so callers must stop at the first error
    // instead of trying again.
    used_ = 0;
    return status;
  }

 private:
  TextWriter &target_;
  PoolPtr<UINT8> block_;
  UINTN used_ = 0;
};

}  // namespace

EFI_STATUS SplitTextIntoLines(const UINT8 *Data, UINTN Size, UINT32 *FileType) {
  if (Size > 1 && Data[0] == 0xFF && Data[1] == 0xFE) {
    // Checked before the type is set or a line is made.
    if (Size % 2 != 0) return EFI_LOAD_ERROR;
    *FileType = FileTypeUnicode;
    // The mark is not part of the text: 6 bytes leave 2 characters, and a file of the mark alone
    // leaves none.
    return Split(UnicodeChars{Data + 2}, Size / 2 - 1);
  }
  *FileType = FileTypeAscii;
  return Split(AsciiChars{Data}, Size);
}

EFI_STATUS WriteTextLines(TextWriter &Writer) {
  BlockWriter out(Writer);
  if (!out.Ready()) return EFI_OUT_OF_RESOURCES;
  const BOOLEAN unicode = gFileBuffer.FileType == FileTypeUnicode;
  EFI_STATUS status = EFI_SUCCESS;
  if (unicode) {
    static const UINT8 Mark[2] = {0xFF, 0xFE};
    status = out.Put(Mark, sizeof Mark);
  }
  LineList lines = Lines();
  // Used when the first line has no end of its own; later such lines repeat the end written last.
  UINT32 previous = LineEndCrLf;
  for (EditLine *line = lines.First(); line != nullptr && !EFI_ERROR(status); line = lines.Next(*line)) {
    status = out.PutChars(line->Text, line->Size, unicode);
    // The last line gets no end. Since the split adds an empty line after a final line end, "a\n"
    // is held as two lines and comes out as "a\n" again.
    if (EFI_ERROR(status) || lines.Next(*line) == nullptr) break;
    UINT32 kind = line->End != LineEndNone ? line->End : previous;
    previous = kind;
    CHAR16 end[2];
    status = out.PutChars(end, LineEndChars(kind, end), unicode);
  }
  // Hands on the part-filled last block; after an error nothing more is written.
  if (!EFI_ERROR(status)) status = out.Flush();
  return status;
}
