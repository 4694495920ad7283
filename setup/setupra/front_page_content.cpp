// The content of the front page between its labels, and its Config Access.
#include "base/ascii.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "efi/global_variable.h"
#include "forms/form_sets.h"
#include "forms/form_text.h"
#include "front_page.h"
#include "support/hii.h"
#include "support/variable.h"

namespace {

constexpr EFI_STRING_ID kLanguageNameToken = 1;
constexpr EFI_STRING_ID kContinue = 8, kSelectLanguage = 9, kSelectLanguageHelp = 10, kReset = 13, kBlank = 19,
                        kMissingString = 20;
constexpr const CHAR8 *kDefaultLanguageCodes = "en;fr;en-US;fr-FR";
constexpr UINTN kLanguageCodeSize = 64;
constexpr UINTN kMaxLanguages = 64;

// The language list of the page last built, and the names already added for it.
CHAR8 *gLanguageCodes = nullptr;
// Position of the current language in gLanguageCodes, counting entries that are not offered. It
// stays 0 when PlatformLang matches none.
UINT8 gCurrentLanguage = 0;
struct LanguageName {
  CHAR8 Code[kLanguageCodeSize];
  EFI_STRING_ID Name;
};
// Remembers which string names which code, so that rebuilding the page does not add the same names
// again.
LanguageName gLanguageNames[kMaxLanguages];
UINTN gLanguageNameCount = 0;

// A string of the list in exactly that language, a new pool text, or NULL.
CHAR16 *ReadStringInLanguage(EFI_HII_HANDLE List, EFI_STRING_ID Id, const CHAR8 *Language) {
  if (!gHiiString) return nullptr;
  UINTN size = 0;
  // Called without a buffer to learn the size. Any answer but EFI_BUFFER_TOO_SMALL means there is
  // no such string in this language.
  EFI_STATUS status = gHiiString->GetString(gHiiString, Language, List, Id, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return nullptr;
  // One zeroed character more than the reported size keeps the text terminated.
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool(size + sizeof(CHAR16))));
  if (!text || gHiiString->GetString(gHiiString, Language, List, Id, text.Get(), &size, nullptr) != EFI_SUCCESS)
    return nullptr;
  return text.Release();
}

// The string naming a language, added to the page once and reused on later builds.
EFI_STRING_ID LanguageNameString(EFI_HII_HANDLE FrontPage, const CHAR8 *Code) {
  for (UINTN i = 0; i < gLanguageNameCount; ++i)
    if (AsciiStrCmp(gLanguageNames[i].Code, Code) == 0) return gLanguageNames[i].Name;
  PoolPtr<CHAR16> name(ReadStringInLanguage(FrontPage, kLanguageNameToken, Code));
  if (!name) {
    // A language without a name string is shown by its code, widened character by character: "fr"
    // becomes u"fr". The cast to UINT8 keeps bytes above 0x7F from being sign-extended.
    const UINTN length = AsciiStrLen(Code);
    name.Reset(static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16))));
    if (!name) return 0;
    for (UINTN i = 0; i < length; ++i) name[i] = static_cast<UINT8>(Code[i]);
  }
  EFI_STRING_ID id = SetStringInAllLanguages(FrontPage, 0, name.Get());
  // With the table full the string is still returned and usable, but a later build adds it anew.
  if (id && gLanguageNameCount < kMaxLanguages) {
    AsciiStrCpy(gLanguageNames[gLanguageNameCount].Code, kLanguageCodeSize, Code);
    gLanguageNames[gLanguageNameCount++].Name = id;
  }
  return id;
}

// A text of another list copied into the front page; "Missing String" when it cannot be read.
EFI_STRING_ID CopyStringInto(EFI_HII_HANDLE FrontPage, EFI_HII_HANDLE From, EFI_STRING_ID Id,
                             const CHAR16 *Missing) {
  // Id 0 means the form set gave no string, so it is not looked up and the fallback text is used.
  PoolPtr<CHAR16> text(Id ? LookupHiiText(From, Id, nullptr) : nullptr);
  return SetStringInAllLanguages(FrontPage, 0, text ? text.Get() : Missing);
}

// Builds the language question from PlatformLangCodes, or from the default codes if that variable
// cannot be read. The list is kept in gLanguageCodes because ChooseLanguage later turns the chosen
// number back into a code by walking the same list.
EFI_STATUS AddLanguageChoice(EFI_HII_HANDLE FrontPage, OpcodeBuffer *Buf) {
  PoolPtr<CHAR8> platformLang;
  {
    VOID *value = nullptr;
    UINTN size = 0;
    if (ReadVariableToPool(u"PlatformLang", &gEfiGlobalVariableGuid, &value, &size) == EFI_SUCCESS) {
      platformLang.Reset(static_cast<CHAR8 *>(ReallocatePool(size, size + 1, value)));
      if (!platformLang) FreePool(value);
    }
  }
  VOID *codes = nullptr;
  UINTN size = 0;
  CHAR8 *list = nullptr;
  if (ReadVariableToPool(u"PlatformLangCodes", &gEfiGlobalVariableGuid, &codes, &size) == EFI_SUCCESS) {
    list = static_cast<CHAR8 *>(ReallocatePool(size, size + 1, codes));
    if (!list) FreePool(codes);
  }
  if (!list) list = AsciiStrDuplicate(kDefaultLanguageCodes);
  if (!list) return EFI_OUT_OF_RESOURCES;
  // The old list is released only once a new one is in hand, so a failed build leaves the earlier
  // list usable.
  FreePool(gLanguageCodes);
  gLanguageCodes = list;

  OpcodeBuffer *options = NewOpcodeBuffer();
  if (!options) return EFI_OUT_OF_RESOURCES;
  gCurrentLanguage = 0;
  CHAR8 code[kLanguageCodeSize];
  UINT8 index = 0;
  // Option values are one byte wide, which bounds the index. It advances for skipped codes too:
  // "en;;fr" offers en as 0 and fr as 2, and ChooseLanguage counts the same way.
  for (const CHAR8 *cursor = gLanguageCodes; *cursor && index < 0xFF; ++index) {
    NextLanguageCode(&cursor, code, sizeof code);
    if (!code[0]) continue;  // an empty or over-long code offers nothing to choose
    const EFI_STRING_ID name = LanguageNameString(FrontPage, code);
    UINT8 flags = 0;
    // The match is exact: with the default list, "en-US" selects index 2 and not "en" at 0.
    if (platformLang && AsciiStrCmp(code, platformLang.Get()) == 0) {
      flags = EFI_IFR_OPTION_DEFAULT;
      gCurrentLanguage = index;
    }
    if (!CreateOneOfOptionOpcode(options, name, flags, EFI_IFR_TYPE_NUM_SIZE_8, index)) {
      FreeOpcodeBuffer(options);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // Variable store and offset are 0, so no storage stands behind the question: its value comes
  // from FrontPageCallback on RETRIEVE, and a choice goes back there on CHANGED.
  UINT8 *made = CreateOneOfOpcode(Buf, kFrontPageLanguage, 0, 0, kSelectLanguage, kSelectLanguageHelp,
                                  EFI_IFR_FLAG_CALLBACK, EFI_IFR_NUMERIC_SIZE_1, options);
  FreeOpcodeBuffer(options);
  return made ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// One reference per form set of the front-page class, in the database's order.
EFI_STATUS AddPageEntries(EFI_HII_HANDLE FrontPage, EFI_HII_HANDLE StringsList, OpcodeBuffer *Buf) {
  PoolPtr<CHAR16> missing(LookupHiiText(StringsList, kMissingString, nullptr));
  const CHAR16 *missingText = missing ? missing.Get() : u"Missing String";
  PoolPtr<EFI_HII_HANDLE> handles(ListHiiHandles());
  if (!handles) return EFI_SUCCESS;
  UINTN position = 0;
  for (UINTN i = 0; handles[i]; ++i) {
    EFI_STRING_ID title = 0, help = 0;
    EFI_GUID formSet{};
    // Package lists without a form set of the front-page class get no entry.
    if (!FindFormSetByClass(handles[i], &gFrontPageFormSetClassGuid, &title, &help, &formSet)) continue;
    const EFI_STRING_ID prompt = CopyStringInto(FrontPage, handles[i], title, missingText);
    const EFI_STRING_ID helpCopy = CopyStringInto(FrontPage, handles[i], help, missingText);
    PoolPtr<CHAR16> pathText(GetPackageListDevicePathText(handles[i]));
    const EFI_STRING_ID path = pathText ? SetStringInAllLanguages(FrontPage, 0, pathText.Get()) : 0;
    // Question ids follow the entries made, not the handles: if handles 0, 3 and 5 match, they get
    // 0x2000, 0x2001 and 0x2002.
    if (!CreateGotoFormSetOpcode(Buf, prompt, helpCopy, static_cast<EFI_QUESTION_ID>(kFrontPageFirstEntry + position),
                                 &formSet, path))
      return EFI_OUT_OF_RESOURCES;
    ++position;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FrontPageExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Request,
                                         const CHAR16 **Progress, EFI_STRING *Results) {
  // The page keeps no configuration of its own, so requests are answered with EFI_NOT_FOUND and
  // Progress points at the start of the request.
  if (!Progress || !Results) return EFI_INVALID_PARAMETER;
  *Progress = Request;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FrontPageRouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Configuration,
                                       const CHAR16 **Progress) {
  if (!Configuration || !Progress) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}

// Writes the chosen language; nothing for a value past the list.
EFI_STATUS ChooseLanguage(UINT8 Value) {
  // No list exists until the page's content has been built.
  if (!gLanguageCodes) return EFI_SUCCESS;
  CHAR8 code[kLanguageCodeSize];
  UINT8 index = 0;
  for (const CHAR8 *cursor = gLanguageCodes; *cursor; ++index) {
    NextLanguageCode(&cursor, code, sizeof code);
    if (index != Value) continue;
    // A position whose code is empty was not offered as an option, so nothing is written for it.
    if (!code[0]) return EFI_SUCCESS;
    gCurrentLanguage = index;
    // The size counts the terminating NUL, so "fr" is stored as 3 bytes.
    EFI_STATUS status = gRT->SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid,
                                         EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                             EFI_VARIABLE_RUNTIME_ACCESS,
                                         AsciiStrLen(code) + 1, code);
    return EFI_ERROR(status) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FrontPageCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION Action,
                                    EFI_QUESTION_ID QuestionId, UINT8, EFI_IFR_TYPE_VALUE *Value,
                                    EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  // The entries for other pages, numbered from 0x2000, are turned away here and left to the
  // browser.
  if (QuestionId != kFrontPageContinue && QuestionId != kFrontPageReset && QuestionId != kFrontPageLanguage)
    return EFI_UNSUPPORTED;
  if (Action == EFI_BROWSER_ACTION_RETRIEVE) {
    // Supplies the value the language question shows when the browser loads it.
    if (QuestionId == kFrontPageLanguage && Value) Value->u8 = gCurrentLanguage;
    return EFI_SUCCESS;
  }
  if (Action != EFI_BROWSER_ACTION_CHANGED) return EFI_UNSUPPORTED;
  if (!Value || !ActionRequest) return EFI_INVALID_PARAMETER;
  switch (QuestionId) {
    case kFrontPageReset:
      gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
      return EFI_SUCCESS;
    // EXIT makes the browser leave the page. ShowFrontPage looks only for RESET, so the
    // application carries on without the reset popup.
    case kFrontPageContinue:
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_EXIT;
      return EFI_SUCCESS;
    // Only the language question can get here, since other ids were turned away at the top.
    default:
      return ChooseLanguage(Value->u8);
  }
}

}  // namespace

EFI_HII_CONFIG_ACCESS_PROTOCOL gFrontPageAccess = {FrontPageExtractConfig, FrontPageRouteConfig, FrontPageCallback};

// Collects all opcodes in start, behind the opening label, while end holds just the closing label.
// The order of the calls is the order on screen: language, blank line, page entries, blank line,
// Continue, Reset.
EFI_STATUS BuildFrontPageContent(EFI_HII_HANDLE FrontPage, EFI_HII_HANDLE StringsList) {
  OpcodeBuffer *start = NewOpcodeBuffer();
  OpcodeBuffer *end = NewOpcodeBuffer();
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
  if (start && end && CreateLabelOpcode(start, kFrontPageLabelStart) && CreateLabelOpcode(end, kFrontPageLabelEnd)) {
    status = AddLanguageChoice(FrontPage, start);
    if (!EFI_ERROR(status) && !CreateSubtitleOpcode(start, kBlank, FALSE)) status = EFI_OUT_OF_RESOURCES;
    if (!EFI_ERROR(status)) status = AddPageEntries(FrontPage, StringsList, start);
    if (!EFI_ERROR(status) && !(CreateSubtitleOpcode(start, kBlank, FALSE) &&
                                CreateActionOpcode(start, kFrontPageContinue, kContinue, kContinue) &&
                                CreateActionOpcode(start, kFrontPageReset, kReset, kReset)))
      status = EFI_OUT_OF_RESOURCES;
    // The form is touched only when every opcode was made, so a failure on the way does not leave
    // a half-built page.
    if (!EFI_ERROR(status))
      status = UpdateFormBetweenLabels(FrontPage, nullptr, kFrontPageFormId, start, end);
  }
  // Released on success as well as failure, since the buffers serve only to carry the opcodes into
  // the update.
  FreeOpcodeBuffer(start);
  FreeOpcodeBuffer(end);
  return status;
}
