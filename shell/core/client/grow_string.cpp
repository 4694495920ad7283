// A pool string that grows as text is appended.
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_library.h"

// Appends up to Count characters to a pool string, reallocating it when the room runs out; the
// caller must go on with *Text, since it may move.
CHAR16 *AppendGrowString(CHAR16 **Text, UINTN *Capacity, const CHAR16 *String, UINTN Count) {
  if (Text == nullptr) return nullptr;
  if (String == nullptr) return *Text;
  // A capacity of 0 means no buffer yet: the old pointer is dropped, not freed.
  if (Capacity != nullptr && *Capacity == 0) *Text = nullptr;
  UINTN length = StrLen(String);
  if (Count == 0 || Count > length) Count = length;

  UINTN used = *Text != nullptr ? StrSize(*Text) : sizeof(CHAR16);
  UINTN needed = used + Count * sizeof(CHAR16);
  UINTN size = needed;
  UINTN oldSize = *Text != nullptr ? used : 0;
  if (Capacity != nullptr) {
    oldSize = *Capacity;
    // Grows in steps with spare room: 3 characters onto an empty text need 8 bytes and get 26.
    size = *Capacity;
    while (size < needed) size += 4 * Count * sizeof(CHAR16) + sizeof(CHAR16);
  }
  if (size != oldSize || *Text == nullptr) {
    CHAR16 *grown = static_cast<CHAR16 *>(ReallocatePool(oldSize, size, *Text));
    if (grown == nullptr) {
      // On failure the old text is lost too.
      FreePool(*Text);
      *Text = nullptr;
      return nullptr;
    }
    *Text = grown;
    if (Capacity != nullptr) *Capacity = size;
  }
  StrnCat(*Text, size / sizeof(CHAR16), String, Count);
  return *Text;
}
