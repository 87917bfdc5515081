// How the colour drivers read a label's bytes: text that is valid UTF-8 is taken as UTF-8, any
// other text byte by byte as Latin-1, so that a label typed in either reads as typed.
#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). Plain ASCII is valid UTF-8.
bool label_is_utf8(std::string_view bytes);

// The label's characters as Unicode code points: decoded as UTF-8 when label_is_utf8 holds,
// otherwise one code point per byte (Latin-1).
std::u32string label_code_points(std::string_view bytes);

// Appends code point `c` (at most U+10FFFF, no surrogate) to `out` encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);
