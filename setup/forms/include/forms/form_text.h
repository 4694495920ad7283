// Texts of the pages: strings set in every language of a package list, the width of a
// text on screen, a centred pop-up box, and numbers formatted as text.
#pragma once
#include "efi/hii_package.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "efi/system_table.h"

// Sets (or, with StringId 0, creates) the string in every language of the package list
// but the "x-UEFI" ones. The string's id, or 0 when the list has no language or the
// first language that fails; languages done before a failure keep the new text.
EFI_STRING_ID SetStringInAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text);

// Screen columns of a text: 0xFFF0 switches to one column per character, 0xFFF1 to two;
// the markers take none. With LimitIndex, *LimitIndex receives the index of the first
// character that would go past Limit columns (the text's length when none does).
#define NARROW_CHAR 0xFFF0
#define WIDE_CHAR 0xFFF1
UINTN DisplayWidth(const CHAR16 *Text, UINTN Limit = 0, UINTN *LimitIndex = nullptr);

// A box of the given lines (NULL-ended), centred on the console, white on blue. With
// Key, waits for a key and stores it. The console's attribute and cursor are restored.
EFI_STATUS ShowPopupBox(UINTN Attribute, EFI_INPUT_KEY *Key, ...);

// Flags of FormatValueToBuffer.
#define VALUE_LEFT_JUSTIFY 0x01
#define VALUE_COMMA_TYPE 0x08
#define VALUE_PREFIX_ZERO 0x20
#define VALUE_RADIX_HEX 0x80
#define VALUE_MAXIMUM_WIDTH 37

// Value as text into Buffer, whose size BufferSize is in bytes. Width caps the text's
// characters (0 means 37); a value that needs more is EFI_BUFFER_TOO_SMALL, as is a
// buffer that cannot take the text and its NUL.
EFI_STATUS FormatValueToBuffer(CHAR16 *Buffer, UINTN BufferSize, UINTN Flags, INT64 Value, UINTN Width);
