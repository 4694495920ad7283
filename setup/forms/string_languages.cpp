/*
 * Stores one text under one string id for the languages of a package list, cutting the
 * semicolon-separated language list apart in place.
 */
#include "base/ascii.h"
#include "base/guards.h"
#include "base/memory.h"
#include "forms/form_text.h"
#include "support/hii.h"

EFI_STRING_ID SetStringInAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text) {
  if (!gHiiString || !Text) return 0;
  PoolPtr<CHAR8> languages(ListPackageLanguages(HiiHandle));
  if (!languages) return 0;
  bool any = false;
  for (CHAR8 *language = languages.Get(); *language;) {
    CHAR8 *end = language;
    while (*end && *end != ';') ++end;
    const bool last = *end == 0;
    *end = 0;
    // Empty entries and tags starting with "x-UEFI" are skipped.
    if (*language && AsciiStrnCmp(language, "x-UEFI", 6) != 0) {
      // With StringId 0 the first language creates the string and receives its id; later languages
      // then set their text under that id.
      EFI_STATUS status = StringId == 0
                              ? gHiiString->NewString(gHiiString, HiiHandle, &StringId, language, nullptr, Text, nullptr)
                              : gHiiString->SetString(gHiiString, HiiHandle, StringId, language, Text, nullptr);
      // Languages already written keep the new text.
      if (EFI_ERROR(status)) return 0;
      any = true;
    }
    if (last) break;
    language = end + 1;
  }
  return any ? StringId : 0;
}
