// Text lines from a file: UCS-2 when the file begins with the byte-order mark, else 8-bit.
#include "base/guards.h"
#include "base/pool.h"
#include "shell/client_files.h"

namespace {

constexpr CHAR16 ByteOrderMark = 0xFEFF;
// Bytes read per call; the file is then put back just after the line.
constexpr UINTN BlockBytes = 512;

}  // namespace

EFI_STATUS ReadLineInto(SHELL_FILE_HANDLE Handle, CHAR16 *Buffer, UINTN *Size, BOOLEAN Truncate, BOOLEAN *Ascii) {
  if (Handle == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  const UINTN capacity = Buffer != nullptr ? *Size / sizeof(CHAR16) : 0;
  if (capacity > 0) Buffer[0] = 0;
  BOOLEAN ascii = Ascii != nullptr ? *Ascii : FALSE;

  UINT64 position = 0;
  EFI_STATUS status = ClientGetFilePosition(Handle, &position);
  if (EFI_ERROR(status)) return status;
  if (position == 0) {
    CHAR16 mark = 0;
    UINTN size = sizeof(mark);
    status = ClientReadFile(Handle, &size, &mark);
    if (EFI_ERROR(status)) return status;
    ascii = !(size == sizeof(mark) && mark == ByteOrderMark);
    if (ascii) {
      status = ClientSetFilePosition(Handle, 0);
      if (EFI_ERROR(status)) return status;
    } else {
      position = sizeof(mark);
    }
    if (Ascii != nullptr) *Ascii = ascii;
  }

  const UINTN unit = ascii ? 1 : sizeof(CHAR16);
  UINT8 block[BlockBytes];
  UINTN count = 0;
  UINT64 consumed = 0;  // bytes of the line, its line feed included
  BOOLEAN end = FALSE;
  BOOLEAN line_feed = FALSE;
  while (!end && !line_feed) {
    UINTN size = sizeof(block);
    status = ClientReadFile(Handle, &size, block);
    if (EFI_ERROR(status)) return status;
    const UINTN whole = size - size % unit;
    // A lone byte of a UCS-2 file at its end is no character.
    end = whole == 0;
    for (UINTN at = 0; at < whole && !line_feed; at += unit) {
      CHAR16 character = ascii ? block[at] : static_cast<CHAR16>(block[at] | block[at + 1] << 8);
      consumed += unit;
      line_feed = character == u'\n';
      if (line_feed) break;
      // Room is always kept for the NUL.
      if (count + 1 < capacity) Buffer[count] = character;
      ++count;
    }
    // A half character left in the block is read again with the next one.
    if (!end && !line_feed && whole != size) {
      status = ClientSetFilePosition(Handle, position + consumed);
      if (EFI_ERROR(status)) return status;
    }
  }
  if (end && count == 0) return EFI_END_OF_FILE;

  UINTN stored = count + 1 <= capacity ? count : (capacity > 0 ? capacity - 1 : 0);
  if (capacity > 0) Buffer[stored] = 0;
  while (stored > 0 && Buffer[stored - 1] == u'\r') Buffer[--stored] = 0;
  if (count + 1 > capacity) {
    *Size = (count + 1) * sizeof(CHAR16);
    ClientSetFilePosition(Handle, Truncate ? position + consumed : position);
    return EFI_BUFFER_TOO_SMALL;
  }
  if (line_feed) {
    status = ClientSetFilePosition(Handle, position + consumed);
    if (EFI_ERROR(status)) return status;
  }
  return end ? EFI_END_OF_FILE : EFI_SUCCESS;
}

CHAR16 *ReadLineAlloc(SHELL_FILE_HANDLE Handle, BOOLEAN *Ascii) {
  UINTN size = 0;
  EFI_STATUS status = ReadLineInto(Handle, nullptr, &size, FALSE, Ascii);
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  PoolPtr<CHAR16> line(static_cast<CHAR16 *>(AllocateZeroPool(size)));
  if (!line) return nullptr;
  status = ReadLineInto(Handle, line.Get(), &size, FALSE, Ascii);
  // The last line of a file without a line feed ends with EFI_END_OF_FILE.
  if (EFI_ERROR(status) && !(status == EFI_END_OF_FILE && line[0] != 0)) return nullptr;
  return line.Release();
}
