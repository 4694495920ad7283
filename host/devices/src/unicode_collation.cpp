/*
 * Compares, matches and converts UCS-2 strings behind two protocol records that differ only in
 * their language code. Comparison and pattern matching fold both sides to upper case through
 * ToUpper, so they agree on which characters are equal. The records are static and shared by every
 * UnicodeCollation object; an object only installs them on a handle of its own and removes them
 * again. No function keeps state between calls.
 */
#include "host/unicode_collation.h"

#include "host/ucs2_text.h"

namespace host {

namespace {

CHAR16 ToUpper(CHAR16 c) { return UpperCaseOf(c); }

CHAR16 ToLower(CHAR16 c) {
  if (c >= u'A' && c <= u'Z') return static_cast<CHAR16>(c + 0x20);
  // Latin-1 capitals lie 0x20 below their small letters, as in ASCII: 0xC4 becomes 0xE4. 0xD7 is
  // the multiplication sign and has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<CHAR16>(c + 0x20);
  return c;
}

INTN EFIAPI StriColl(EFI_UNICODE_COLLATION_PROTOCOL *This, const CHAR16 *Str1, const CHAR16 *Str2) {
  // Testing Str1 for its end is enough: if Str2 ends first, the characters differ and the loop
  // stops there.
  while (*Str1 != 0 && ToUpper(*Str1) == ToUpper(*Str2)) {
    ++Str1;
    ++Str2;
  }
  // The sign gives the order. "ab" against "ABC" stops at 0 and 'C', giving -67.
  return static_cast<INTN>(ToUpper(*Str1)) - static_cast<INTN>(ToUpper(*Str2));
}

// "[set]" at pattern (just past '['): whether c is in it; *end is set past the ']'.
// A set without its ']' matches nothing.
bool MatchSet(CHAR16 c, const CHAR16 *pattern, const CHAR16 **end) {
  CHAR16 upper = ToUpper(c);
  bool found = false;
  CHAR16 previous = 0;
  while (*pattern != u']') {
    if (*pattern == 0) return false;
    // A '-' makes a range only between two characters; first in the set or just before ']' it
    // stands for itself.
    if (*pattern == u'-' && previous != 0 && pattern[1] != 0 && pattern[1] != u']') {
      // A range from the previous character to the next.
      if (upper >= ToUpper(previous) && upper <= ToUpper(pattern[1])) found = true;
      // The end of a range cannot start another: "[a-c-e]" holds a to c, '-' and 'e'.
      previous = 0;
      pattern += 2;
      continue;
    }
    if (ToUpper(*pattern) == upper) found = true;
    previous = *pattern;
    ++pattern;
  }
  *end = pattern + 1;
  return found;
}

// Walks both strings in step and recurses only for '*'. For "*.efi" against "a.b.efi" the tail
// ".efi" fails at the first dot and matches at the second.
BOOLEAN EFIAPI MetaiMatch(EFI_UNICODE_COLLATION_PROTOCOL *This, const CHAR16 *String, const CHAR16 *Pattern) {
  for (;;) {
    CHAR16 p = *Pattern;
    if (p == 0) return *String == 0 ? TRUE : FALSE;
    if (p == u'*') {
      // Skip runs of '*'; then try the rest of the pattern at every position.
      while (*Pattern == u'*') ++Pattern;
      // A trailing '*' takes whatever is left, even nothing.
      if (*Pattern == 0) return TRUE;
      for (; *String != 0; ++String)
        if (MetaiMatch(This, String, Pattern)) return TRUE;
      return MetaiMatch(This, String, Pattern);
    }
    // The pattern still wants a character here, so an exhausted string fails; this also keeps '?'
    // and sets from stepping past the terminator.
    if (*String == 0) return FALSE;
    if (p == u'?') {
      ++String;
      ++Pattern;
      continue;
    }
    if (p == u'[') {
      const CHAR16 *rest = nullptr;
      if (!MatchSet(*String, Pattern + 1, &rest)) return FALSE;
      ++String;
      Pattern = rest;
      continue;
    }
    if (ToUpper(*String) != ToUpper(p)) return FALSE;
    ++String;
    ++Pattern;
  }
}

VOID EFIAPI StrLwr(EFI_UNICODE_COLLATION_PROTOCOL *This, CHAR16 *Str) {
  for (; *Str != 0; ++Str) *Str = ToLower(*Str);
}

VOID EFIAPI StrUpr(EFI_UNICODE_COLLATION_PROTOCOL *This, CHAR16 *Str) {
  for (; *Str != 0; ++Str) *Str = ToUpper(*Str);
}

// Widens each byte to the character of the same value, stopping at FatSize or a zero byte. String
// needs room for FatSize characters and the terminator.
VOID EFIAPI FatToStr(EFI_UNICODE_COLLATION_PROTOCOL *This, UINTN FatSize, const CHAR8 *Fat, CHAR16 *String) {
  for (; FatSize != 0 && *Fat != 0; --FatSize) *String++ = static_cast<CHAR16>(static_cast<UINT8>(*Fat++));
  *String = 0;
}

// Characters a FAT short name may hold besides letters and digits.
bool IsFatCharacter(CHAR16 c) {
  if (c >= 0x80 && c <= 0xFF) return true;
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  // The array includes the literal's terminating zero, which the test below skips.
  for (CHAR16 allowed : u"$%'-_@~`!(){}^#&") {
    if (allowed != 0 && c == allowed) return true;
  }
  return false;
}

// Writes at most FatSize characters, without a terminator and with their case unchanged. TRUE
// means at least one was replaced: "a b.c+" gives "abc_" and TRUE.
BOOLEAN EFIAPI StrToFat(EFI_UNICODE_COLLATION_PROTOCOL *This, const CHAR16 *String, UINTN FatSize, CHAR8 *Fat) {
  BOOLEAN substituted = FALSE;
  for (; *String != 0 && FatSize != 0; ++String) {
    // Short names keep no dots or blanks: the caller splits name and extension.
    if (*String == u'.' || *String == u' ') continue;
    if (IsFatCharacter(*String)) {
      *Fat++ = static_cast<CHAR8>(*String);
    } else {
      *Fat++ = '_';
      substituted = TRUE;
    }
    --FatSize;
  }
  return substituted;
}

CHAR8 kLanguages2[] = "en";
CHAR8 kLanguages[] = "eng";

EFI_UNICODE_COLLATION_PROTOCOL gCollation2 = {StriColl, MetaiMatch, StrLwr, StrUpr, FatToStr, StrToFat, kLanguages2};
EFI_UNICODE_COLLATION_PROTOCOL gCollation = {StriColl, MetaiMatch, StrLwr, StrUpr, FatToStr, StrToFat, kLanguages};

}  // namespace

EFI_UNICODE_COLLATION_PROTOCOL *UnicodeCollation::Collation2() { return &gCollation2; }
EFI_UNICODE_COLLATION_PROTOCOL *UnicodeCollation::Collation() { return &gCollation; }

UnicodeCollation::UnicodeCollation(EFI_BOOT_SERVICES *boot_services) : boot_services_(boot_services) {
  status_ = boot_services_->InstallMultipleProtocolInterfaces(&handle_, &gEfiUnicodeCollation2ProtocolGuid,
                                                              &gCollation2, &gEfiUnicodeCollationProtocolGuid,
                                                              &gCollation, nullptr);
}

UnicodeCollation::~UnicodeCollation() {
  // Nothing was installed if the constructor's call failed, so there is nothing to remove.
  if (!EFI_ERROR(status_))
    boot_services_->UninstallMultipleProtocolInterfaces(handle_, &gEfiUnicodeCollation2ProtocolGuid, &gCollation2,
                                                        &gEfiUnicodeCollationProtocolGuid, &gCollation, nullptr);
}

}  // namespace host
