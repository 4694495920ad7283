// The front page: its banner from the platform's tables, the language choice, the entries
// of the pages that carry the front-page class, Continue and Reset.
#pragma once
#include "efi/hii_ifr.h"
#include "efi/protocol/hii_config_access.h"

// Form, labels and questions of the front page.
inline constexpr EFI_FORM_ID kFrontPageFormId = 0x1000;
inline constexpr UINT16 kFrontPageLabelStart = 0x1000;
inline constexpr UINT16 kFrontPageLabelEnd = 0xFFFF;
inline constexpr EFI_QUESTION_ID kFrontPageContinue = 0x1000;
inline constexpr EFI_QUESTION_ID kFrontPageReset = 0x1001;
inline constexpr EFI_QUESTION_ID kFrontPageLanguage = 0x1002;
inline constexpr EFI_QUESTION_ID kFrontPageFirstEntry = 0x2000;

// The front page's forms package (behind its 32-bit length, as PublishPackageList takes
// it), a new pool buffer, or NULL.
UINT8 *BuildFrontPageFormsPackage();

// Fills the banner strings of the published front page from the platform's tables.
VOID UpdateFrontPageBanner(EFI_HII_HANDLE FrontPage);

// Builds the front page's content between its labels. StringsList is the application's
// own copy of the strings ("Missing String").
EFI_STATUS BuildFrontPageContent(EFI_HII_HANDLE FrontPage, EFI_HII_HANDLE StringsList);

// Banner line 5 on the left gets the test-key warning when the configuration database
// says so; the text given is returned otherwise (a new pool text either way).
CHAR16 *AdjustBannerLine(EFI_HII_HANDLE FrontPage, UINTN Line, BOOLEAN LeftAligned, const CHAR16 *Text);

// The code at *Cursor up to ';' or the end, NUL-terminated into Buffer (BufferSize
// bytes); *Cursor moves past the ';'. A code too long for the buffer is skipped whole
// and gives an empty Buffer.
VOID NextLanguageCode(const CHAR8 **Cursor, CHAR8 *Buffer, UINTN BufferSize);

// Processor speed in MHz as "G.HH GHz".
VOID FormatProcessorSpeed(UINT16 MegaHertz, CHAR16 *Buffer, UINTN BufferSize);

extern EFI_HII_CONFIG_ACCESS_PROTOCOL gFrontPageAccess;
