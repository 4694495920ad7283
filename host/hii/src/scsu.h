// Decoding SCSU (the Standard Compression Scheme for Unicode, Unicode Technical Standard
// #6), the compressed form HII string packages may hold strings in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::hii {

// Decodes one NUL-terminated SCSU string starting at bytes[0] (at most size bytes).
// *consumed is set to the bytes read, terminator included. False for a string that
// runs past size, uses a reserved tag, or needs characters beyond UCS-2 (the
// extended-window tags).
bool DecodeScsu(const uint8_t *bytes, size_t size, std::u16string *text, size_t *consumed);

}  // namespace host::hii
