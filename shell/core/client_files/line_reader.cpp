// Text lines from a file: UCS-2 when the file begins with the byte-order mark, else 8-bit.
#include "base/guards.h"
#include "base/pool.h"
#include "shell/client_files.h"

namespace {

constexpr CHAR16 ByteOrderMark = 0xFEFF;

// Reads one character; *End at the end of the file. A lone byte at the end of a UCS-2
// file is half a character, not one.
EFI_STATUS ReadCharacter(SHELL_FILE_HANDLE Handle, BOOLEAN Ascii, CHAR16 *Character, BOOLEAN *End) {
  const UINTN wanted = Ascii ? 1 : sizeof(CHAR16);
  UINTN size = wanted;
  UINT8 bytes[2] = {0, 0};
  EFI_STATUS status = ClientReadFile(Handle, &size, bytes);
  if (EFI_ERROR(status)) return status;
  *End = size < wanted;
  *Character = Ascii ? bytes[0] : static_cast<CHAR16>(bytes[0] | bytes[1] << 8);
  return EFI_SUCCESS;
}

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

  UINTN count = 0;
  BOOLEAN end = FALSE;
  for (;;) {
    CHAR16 character = 0;
    status = ReadCharacter(Handle, ascii, &character, &end);
    if (EFI_ERROR(status)) return status;
    if (end || character == u'\n') break;
    // Room is always kept for the NUL.
    if (count + 1 < capacity) Buffer[count] = character;
    ++count;
  }
  if (end && count == 0) return EFI_END_OF_FILE;

  UINTN stored = count + 1 <= capacity ? count : (capacity > 0 ? capacity - 1 : 0);
  if (capacity > 0) Buffer[stored] = 0;
  while (stored > 0 && Buffer[stored - 1] == u'\r') Buffer[--stored] = 0;
  if (count + 1 > capacity) {
    *Size = (count + 1) * sizeof(CHAR16);
    if (!Truncate) ClientSetFilePosition(Handle, position);
    return EFI_BUFFER_TOO_SMALL;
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
