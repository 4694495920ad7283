// comp: compares two files byte by byte and shows the stretches where they differ.
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "debug_command.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/number_text.h"

namespace {

const ArgSpec CompFlags[] = {{u"-n", ArgValue}, {u"-s", ArgValue}, {nullptr, ArgTableEnd}};

constexpr const CHAR16 *Name = u"comp";
constexpr UINT64 NoLimit = ~static_cast<UINT64>(0);

// Each file's resources sit in one object, so CompCommandMain can return at any point and still
// free the path and close the handle.
struct CompFile {
  PoolPtr<CHAR16> path;
  SHELL_FILE_HANDLE handle = nullptr;
  UINT64 size = 0;
  ~CompFile() {
    if (handle != nullptr) ClientCloseFile(&handle);
  }
};

// On failure the message shows the name as typed, while the open uses the path that the search
// found.
SHELL_STATUS OpenCompFile(const CHAR16 *Typed, CompFile *File) {
  File->path.Reset(SearchFileOnPath(Typed));
  if (!File->path) {
    DebugKit::Print(DebugToken::FileNotFound, Name, Typed);
    return SHELL_NOT_FOUND;
  }
  if (EFI_ERROR(ClientOpenByName(File->path.Get(), &File->handle, EFI_FILE_MODE_READ, 0))) {
    // The destructor closes a non-null handle, so a failed open must leave null here.
    File->handle = nullptr;
    DebugKit::Print(DebugToken::CannotOpenFile, Name, Typed);
    return SHELL_NOT_FOUND;
  }
  // The size later caps the display buffers and nothing else; Compare finds the end of each file
  // by reading it.
  ClientGetFileSize(File->handle, &File->size);
  return SHELL_SUCCESS;
}

// "-n" and "-s": a positive number, or "all" for "-n"; Default when the flag is absent.
BOOLEAN ReadCount(const CommandArgs &Args, const CHAR16 *Flag, BOOLEAN AllowAll, UINT64 Default, UINT64 *Value) {
  *Value = Default;
  if (!Args.Has(Flag)) return TRUE;
  const CHAR16 *text = Args.Value(Flag);
  if (text == nullptr) {
    DebugKit::Print(DebugToken::MissingFlagValue, Name, Flag);
    return FALSE;
  }
  // The word matches in either case. For "-s" AllowAll is FALSE, so "all" goes on to the number
  // parser like other text.
  if (AllowAll && StriCmp(text, u"all") == 0) {
    *Value = NoLimit;
    return TRUE;
  }
  // Zero is refused because a limit of 0 would end Compare before its first read, and the command
  // would then report no differences.
  if (EFI_ERROR(TextToUint64(text, Value, FALSE, TRUE)) || *Value == 0) {
    DebugKit::Print(DebugToken::BadFlagValue, Name, text, Flag);
    return FALSE;
  }
  return TRUE;
}

// Prints one side of a block: label and name, position in hex, the bytes in hex, then the same
// bytes as text with a dot for those outside 0x20 to 0x7E. Position is cut to its low 32 bits for
// display.
VOID PrintCompBlock(const CHAR16 *FileName, const CHAR16 *Label, const UINT8 *Bytes, UINTN Count, UINT64 Position,
                    UINTN BufferSize) {
  PrintFormatAt(AtCursor, AtCursor, u"%s: %s\r\n  %08x:", Label, FileName, static_cast<UINT32>(Position));
  for (UINTN i = 0; i < Count; ++i) PrintFormatAt(AtCursor, AtCursor, u" %02x", Bytes[i]);
  // Compare prints once a side is full or both files have ended, so a side shorter than the buffer
  // belongs to a file that ran out. Count may be 0, which leaves just the mark.
  if (Count < BufferSize) DebugKit::Print(DebugToken::EndOfFileMark);
  PrintFormatAt(AtCursor, AtCursor, u"    *");
  for (UINTN i = 0; i < Count; ++i)
    PrintFormatAt(AtCursor, AtCursor, u"%c", Bytes[i] >= 0x20 && Bytes[i] <= 0x7E ? static_cast<CHAR16>(Bytes[i]) : u'.');
  PrintFormatAt(AtCursor, AtCursor, u"*\r\n");
}

// One side of the comparison: the bytes of the current difference.
struct Side {
  UINT8 *bytes;
  UINTN length = 0;
  // Drops the first Count bytes; the freed tail reads as 0.
  VOID Drop(UINTN Count, UINTN Capacity) {
    if (Count >= length) {
      length = 0;
      ZeroMem(bytes, Capacity);
      return;
    }
    // Source and destination overlap when fewer than half of the bytes are dropped, so this relies
    // on CopyMem handling overlap.
    CopyMem(bytes, bytes + Count, length - Count);
    length -= Count;
    ZeroMem(bytes + length, Capacity - length);
  }
};

// Matching holds no bytes and skips equal pairs. Differing collects bytes from both files until a
// block can be printed. Resynchronising throws pairs away until one is equal.
enum class CompState { Matching, Differing, Resynchronising };

// Reads one byte; FALSE at the end of the file.
BOOLEAN NextByte(SHELL_FILE_HANDLE Handle, UINT8 *Byte) {
  UINTN size = 1;
  return !EFI_ERROR(ClientReadFile(Handle, &size, Byte)) && size == 1;
}

// Prints the difference blocks; returns the number printed.
UINT64 Compare(CompFile &One, CompFile &Two, UINT8 *Buffer1, UINT8 *Buffer2, UINTN BufferSize, UINT64 Limit) {
  Side a{Buffer1}, b{Buffer2};
  CompState state = CompState::Matching;
  UINT64 blocks = 0, steps = 0, position = 0;
  BOOLEAN ended1 = FALSE, ended2 = FALSE;
  while (blocks < Limit) {
    UINT8 byte1 = 0, byte2 = 0;
    BOOLEAN got1 = !ended1 && NextByte(One.handle, &byte1);
    BOOLEAN got2 = !ended2 && NextByte(Two.handle, &byte2);
    ended1 = !got1;
    ended2 = !got2;
    if (got1 || got2) ++steps;
    if (ended1 && ended2 && a.length == 0 && b.length == 0) break;
    if (state == CompState::Resynchronising) {
      if (ended1 || ended2) break;
      if (byte1 == byte2) state = CompState::Matching;
      continue;
    }
    if (state == CompState::Matching) {
      if (got1 && got2 && byte1 == byte2) continue;
      // Steps has already counted this round, so positions start at 1: for "abcdef" against
      // "abXdef" the block is shown at position 3.
      position = steps;
      state = CompState::Differing;
    }
    if (got1) a.bytes[a.length++] = byte1;
    if (got2) b.bytes[b.length++] = byte2;
    // A block waits until one side is full or both files have ended; a single ended file keeps the
    // other side filling.
    if (a.length < BufferSize && b.length < BufferSize && !(ended1 && ended2)) continue;

    DebugKit::Print(DebugToken::DifferenceNumber, static_cast<UINT32>(++blocks));
    PrintCompBlock(One.path.Get(), u"File1", a.bytes, a.length, position, BufferSize);
    PrintCompBlock(Two.path.Get(), u"File2", b.bytes, b.length, position, BufferSize);
    // With one side empty there is nothing left to line up, so the rest of the longer file is not
    // shown as further blocks.
    if (a.length == 0 || b.length == 0) break;
    UINTN shorter = a.length < b.length ? a.length : b.length;
    UINTN longer = a.length < b.length ? b.length : a.length;
    // Column 0 is known to differ, so the search for the first equal column starts at 1.
    UINTN same = 1;
    while (same < shorter && a.bytes[same] != b.bytes[same]) ++same;
    UINTN k;
    if (same >= shorter) {
      // No column agrees, so the compared part is dropped and later pairs are skipped until the
      // files agree again. A buffer of one byte takes this path after every block that has a byte
      // on both sides.
      k = shorter;
      state = CompState::Resynchronising;
    } else {
      // Finds where the equal run ends. With a buffer of 4, "cdef" against "XdYf" gives same 1 and
      // k 2, so "ef" and "Yf" stay as the start of the next block and position 3 becomes 5. For
      // "cdef" against "Xdef" k reaches 4 and both sides empty.
      k = same;
      while (k < longer && a.bytes[k] == b.bytes[k]) ++k;
      if (k < longer) {
        state = CompState::Differing;
        position += k;
      } else {
        state = CompState::Matching;
      }
    }
    a.Drop(k, BufferSize);
    b.Drop(k, BufferSize);
  }
  return blocks;
}

}  // namespace

SHELL_STATUS EFIAPI CompCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, CompFlags}, args, &status)) return status;
  if (args.Count() < 2) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 2) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  CompFile one, two;
  // Both files are tried before either status is tested, so two bad names give two messages.
  SHELL_STATUS first = OpenCompFile(args.At(1), &one);
  SHELL_STATUS second = OpenCompFile(args.At(2), &two);
  if (first != SHELL_SUCCESS) return first;
  if (second != SHELL_SUCCESS) return second;

  UINT64 limit = 0, bufferSize = 0;
  if (!ReadCount(args, u"-n", TRUE, 10, &limit) || !ReadCount(args, u"-s", FALSE, 4, &bufferSize))
    return SHELL_INVALID_PARAMETER;
  UINT64 larger = one.size > two.size ? one.size : two.size;
  // No block can be longer than the larger file: sizes 2 and 3 with the default of 4 give a buffer
  // of 3. This also keeps a huge "-s" from asking for a huge allocation.
  if (bufferSize > larger) bufferSize = larger;
  // Two empty files still need a buffer of one byte.
  if (bufferSize == 0) bufferSize = 1;
  // Where UINTN is 32 bits, a larger count would be cut by the casts below.
  if (bufferSize != static_cast<UINTN>(bufferSize)) return SHELL_OUT_OF_RESOURCES;
  PoolPtr<UINT8> buffer1(static_cast<UINT8 *>(AllocateZeroPool(static_cast<UINTN>(bufferSize))));
  PoolPtr<UINT8> buffer2(static_cast<UINT8 *>(AllocateZeroPool(static_cast<UINTN>(bufferSize))));
  if (!buffer1 || !buffer2) return SHELL_OUT_OF_RESOURCES;

  UINT64 blocks = Compare(one, two, buffer1.Get(), buffer2.Get(), static_cast<UINTN>(bufferSize), limit);
  // Differences are told by the message alone; the command succeeds either way.
  DebugKit::Print(blocks > 0 ? DebugToken::Differences : DebugToken::NoDifferences);
  return SHELL_SUCCESS;
}
