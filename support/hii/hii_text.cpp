// Reading the languages and the strings of a registered package list.
#include "base/guards.h"
#include "platform_language.h"
#include "support/hii.h"

CHAR8 *ListPackageLanguages(EFI_HII_HANDLE Handle) {
  if (!gHiiString) return nullptr;
  CHAR8 scratch = 0;
  UINTN size = 0;
  // The first call passes a real address with size 0 only to learn the needed size; the second
  // fills the buffer.
  if (gHiiString->GetLanguages(gHiiString, Handle, &scratch, &size) != EFI_BUFFER_TOO_SMALL) return nullptr;
  PoolPtr<CHAR8> languages(static_cast<CHAR8 *>(AllocateZeroPool(size)));
  if (!languages) return nullptr;
  if (gHiiString->GetLanguages(gHiiString, Handle, languages.Get(), &size) != EFI_SUCCESS) return nullptr;
  return languages.Release();
}

CHAR16 *LookupHiiText(EFI_HII_HANDLE Handle, EFI_STRING_ID Token, const CHAR8 *Language) {
  PoolPtr<CHAR8> supported(ListPackageLanguages(Handle));
  if (!supported) return nullptr;
  PoolPtr<CHAR8> platform(ReadPlatformLanguage());
  // Candidates are tried in order: the requested language, the platform's, then the list itself,
  // which stands for its first entry. With "en-US;fr-FR", a request for "de" and platform "fr",
  // the result is "fr-FR". Missing ones are replaced because a null ends the argument list.
  PoolPtr<CHAR8> best(MatchSupportedLanguage(supported.Get(), FALSE, Language ? Language : "",
                                             platform ? platform.Get() : "", supported.Get(),
                                             static_cast<const CHAR8 *>(nullptr)));
  if (!best) return nullptr;

  CHAR16 scratch = 0;
  UINTN size = 0;
  if (gHiiString->GetString(gHiiString, best.Get(), Handle, Token, &scratch, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
    return nullptr;
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool(size)));
  if (!text) return nullptr;
  if (gHiiString->GetString(gHiiString, best.Get(), Handle, Token, text.Get(), &size, nullptr) != EFI_SUCCESS)
    return nullptr;
  // The caller owns the text and must free it; the language copies are freed by their guards.
  return text.Release();
}
