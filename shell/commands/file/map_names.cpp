// Mapping-name tests of the map command.
#include "map_names.h"

#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_registration.h"

namespace {

BOOLEAN Matches(const CHAR16 *Name, const CHAR16 *Pattern, BOOLEAN Caseless) {
  if (!Caseless) return StrCmp(Name, Pattern) == 0;
  // The collation protocol is bound at the first caseless match; if it still can't be had, StriCmp
  // compares the texts without wildcards.
  if (gCommandSupport.Collation == nullptr) BindCollation();
  EFI_UNICODE_COLLATION_PROTOCOL *collation = gCommandSupport.Collation;
  if (collation == nullptr) return StriCmp(Name, Pattern) == 0;
  return collation->MetaiMatch(collation, Name, Pattern);
}

}  // namespace

BOOLEAN MatchNameInList(const CHAR16 *List, const CHAR16 *Pattern, BOOLEAN Caseless, BOOLEAN Strip,
                        CHAR16 **Matched) {
  // Cleared first, so every FALSE return leaves the caller a null pointer.
  if (Matched != nullptr) *Matched = nullptr;
  if (List == nullptr || Pattern == nullptr) return FALSE;
  // An empty list or a trailing ';' adds no name to test, but an empty name between two ';' is
  // tested.
  for (const CHAR16 *start = List; *start != 0;) {
    const CHAR16 *end = StrChr(start, u';');
    UINTN length = end != nullptr ? static_cast<UINTN>(end - start) : StrLen(start);
    PoolPtr<CHAR16> name(AllocateZeroPoolOf<CHAR16>(length + 1));
    if (!name) return FALSE;
    CopyMem(name.Get(), start, length * sizeof(CHAR16));
    UINTN kept = length;
    // The range works because ':' directly follows '9' in character order: "FS10:" goes from kept
    // 5 to 2. A name of digits alone becomes empty.
    if (Strip) {
      while (kept > 0 && name[kept - 1] >= u'0' && name[kept - 1] <= u':') --kept;
    }
    // Compared without the stripped end; handed back whole.
    CHAR16 cut = name[kept];
    name[kept] = 0;
    BOOLEAN matched = Matches(name.Get(), Pattern, Caseless);
    name[kept] = cut;
    if (matched) {
      // The caller now owns the copy and must free it.
      if (Matched != nullptr) *Matched = name.Release();
      return TRUE;
    }
    if (end == nullptr) break;
    start = end + 1;
  }
  return FALSE;
}

BOOLEAN IsMapNameText(const CHAR16 *Text, UINTN Length) {
  if (Text == nullptr) return FALSE;
  // Zero Length gives TRUE; a terminator within Length gives FALSE and ends the reading there.
  for (UINTN i = 0; i < Length; ++i) {
    CHAR16 c = Text[i];
    BOOLEAN letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    BOOLEAN digit = c >= u'0' && c <= u'9';
    if (!letter && !digit) return FALSE;
  }
  return TRUE;
}
