/*
 * Checks and decodes a label's bytes in two passes: the whole text is validated first, then
 * decoded by the same routine, so one malformed sequence turns the entire label into Latin-1.
 * append_utf8 goes the other way, from one code point to bytes. No state is kept between calls.
 */
#include "drivers/shared/label_text.h"

#include <cstddef>

namespace {

// Decodes the sequence that starts at `at`; on success stores its code point and length.
bool decode_utf8(std::string_view bytes, std::size_t at, char32_t& c, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        c = lead;
        length = 1;
        return true;
    }
    char32_t minimum = 0;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
        minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
        minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    // Must precede the loop, which reads up to length - 1 bytes past the lead.
    if (at + length > bytes.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(at + i);
        if ((next & 0xc0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC gives 0x02, 0x82, then 0x20AC.
        c = (c << 6) | (next & 0x3f);
    }
    return c >= minimum && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

}  // namespace

bool label_is_utf8(std::string_view bytes) {
    char32_t c = 0;
    std::size_t length = 0;
    for (std::size_t at = 0; at < bytes.size(); at += length) {
        if (!decode_utf8(bytes, at, c, length)) return false;
    }
    return true;
}

std::u32string label_code_points(std::string_view bytes) {
    std::u32string points;
    if (!label_is_utf8(bytes)) {
        // Through unsigned char, so that 0xe9 becomes U+00E9 even where char is signed.
        for (char b : bytes)
            points += static_cast<char32_t>(static_cast<unsigned char>(b));
        return points;
    }
    char32_t c = 0;
    std::size_t length = 0;
    for (std::size_t at = 0; at < bytes.size(); at += length) {
        // The result needs no test: label_is_utf8 has accepted these same sequences, so length is
        // set.
        decode_utf8(bytes, at, c, length);
        points += c;
    }
    return points;
}

// The ranges follow the payload bits: U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}
