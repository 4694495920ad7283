// Host text is UTF-8; UEFI text is UCS-2.
#pragma once

#include <string>
#include <string_view>

namespace host {

// False when the text is not valid UTF-8 or holds a character UCS-2 cannot carry.
bool Utf8ToUcs2(std::string_view text, std::u16string *out);
// False for a lone surrogate.
bool Ucs2ToUtf8(std::u16string_view text, std::string *out);
// One UCS-2 character in its UTF-8 form; a surrogate is written in the three-byte form
// like any other, for output that cannot refuse it.
void AppendUtf8(std::string *out, char16_t c);
// The capital of a Basic Latin or Latin-1 small letter; any other character as it is.
// Names on the platform's volumes and its collation compare in this case.
char16_t UpperCaseOf(char16_t c);

}  // namespace host
