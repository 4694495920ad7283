// The buffer's file name: checking names and making the names of new files.
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/text_buffer.h"
#include "shell/client_files.h"
#include "support/print.h"

// Judges a name character by character, but its length only by the part after the last backslash
// or colon, so a path ending in either is refused. SetTextFileName runs this check before it
// touches gFileBuffer, while MakeNewFileName asks the file system about numbered names instead.
BOOLEAN IsValidEditName(const CHAR16 *Name) {
  if (Name == nullptr) return FALSE;
  const CHAR16 *last = Name;
  for (const CHAR16 *at = Name; *at != 0; ++at) {
    CHAR16 c = *at;
    if (c < 32 || c == u'"' || c == u'*' || c == u'/' || c == u'<' || c == u'>' || c == u'?' || c == u'|')
      return FALSE;
    if (c == u'\\' || c == u':') last = at + 1;
  }
  UINTN length = StrLen(last);
  return length >= 1 && length <= 255;
}

EFI_STATUS SetTextFileName(const CHAR16 *Name) {
  if (!IsValidEditName(Name)) return EFI_INVALID_PARAMETER;
  CHAR16 *copy = StrDuplicate(Name);
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  // The old name goes only once the copy exists, so a failed allocation leaves the buffer's name
  // in place.
  FreePool(gFileBuffer.FileName);
  gFileBuffer.FileName = copy;
  return EFI_SUCCESS;
}

CHAR16 *MakeNewFileName(const CHAR16 *Extension) {
  CHAR16 name[32 + 256];
  // Tries 0 to 65534; a probe result other than EFI_NOT_FOUND counts as taken.
  for (UINT32 number = 0; number < 0xFFFF; ++number) {
    FormatTextBuffer(name, sizeof name, u"NewFile%d.%s", number, Extension);
    // Taken as it stands: the name holds no pattern.
    if (ProbeExactName(name) == EFI_NOT_FOUND) return StrDuplicate(name);
  }
  return nullptr;
}
