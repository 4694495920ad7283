// Choosing a language from a supported-language list.
#include <stdarg.h>

#include "base/ascii.h"
#include "base/memory.h"
#include "base/pool.h"
#include "support/hii.h"
#include "platform_language.h"

namespace {

constexpr UINTN kIsoCodeLength = 3;

CHAR8 *CopyEntry(const CHAR8 *Entry, UINTN Length) {
  auto *copy = static_cast<CHAR8 *>(AllocateZeroPool(Length + 1));
  if (copy) CopyMem(copy, Entry, Length);
  return copy;
}

UINTN CodeLength(const CHAR8 *Text) {
  UINTN length = 0;
  while (Text[length] != 0 && Text[length] != ';') ++length;
  return length;
}

// Entries are taken whole only: a tail shorter than a code is no entry.
const CHAR8 *FindIsoEntry(const CHAR8 *Supported, const CHAR8 *Candidate, UINTN Length) {
  for (const CHAR8 *entry = Supported; AsciiStrnLen(entry, kIsoCodeLength) == kIsoCodeLength;
       entry += kIsoCodeLength) {
    if (CompareMem(entry, Candidate, Length) == 0) return entry;
  }
  return nullptr;
}

// The first entry at least Length long that begins with the candidate's Length characters.
const CHAR8 *FindRfcEntry(const CHAR8 *Supported, const CHAR8 *Candidate, UINTN Length, UINTN *EntryLength) {
  const CHAR8 *entry = Supported;
  for (;;) {
    while (*entry == ';') ++entry;
    if (*entry == 0) return nullptr;
    UINTN length = CodeLength(entry);
    if (length >= Length && CompareMem(entry, Candidate, Length) == 0) {
      *EntryLength = length;
      return entry;
    }
    entry += length;
  }
}

// The position of the last '-' before Length, or 0 when there is none.
UINTN ShortenAtDash(const CHAR8 *Candidate, UINTN Length) {
  while (Length > 0) {
    --Length;
    if (Candidate[Length] == '-') return Length;
  }
  return 0;
}

// Returns the copy through *Result; false when the candidate matched nothing.
bool MatchCandidate(const CHAR8 *Supported, BOOLEAN Iso639, const CHAR8 *Candidate, CHAR8 **Result) {
  if (Iso639) {
    UINTN length = AsciiStrnLen(Candidate, kIsoCodeLength);
    if (length == 0) return false;
    const CHAR8 *entry = FindIsoEntry(Supported, Candidate, length);
    if (!entry) return false;
    *Result = CopyEntry(entry, kIsoCodeLength);
    return true;
  }
  for (UINTN length = CodeLength(Candidate); length > 0; length = ShortenAtDash(Candidate, length)) {
    UINTN entryLength = 0;
    const CHAR8 *entry = FindRfcEntry(Supported, Candidate, length, &entryLength);
    if (entry) {
      *Result = CopyEntry(entry, entryLength);
      return true;
    }
  }
  return false;
}

}  // namespace

CHAR8 *MatchSupportedLanguage(const CHAR8 *Supported, BOOLEAN Iso639, const CHAR8 *Candidate, ...) {
  if (!Supported) return nullptr;
  va_list args;
  va_start(args, Candidate);
  CHAR8 *result = nullptr;
  for (const CHAR8 *candidate = Candidate; candidate; candidate = va_arg(args, const CHAR8 *)) {
    if (MatchCandidate(Supported, Iso639, candidate, &result)) break;
  }
  va_end(args);
  return result;
}

CHAR8 *ChoosePlatformLanguage(const CHAR8 *Supported, const CHAR8 *Language) {
  CHAR8 *platform = ReadPlatformLanguage();
  CHAR8 *best = MatchSupportedLanguage(Supported, FALSE, Language ? Language : "", platform ? platform : "",
                                       Supported, static_cast<const CHAR8 *>(nullptr));
  FreePool(platform);
  return best;
}
