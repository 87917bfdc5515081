// Label bytes read as UTF-8 where they are valid UTF-8, else as Latin-1.
#include "drivers/shared/label_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The raw label bytes, whether they count as UTF-8, and the code points either reading must give.
struct LabelCase {
    const char* name;
    std::string bytes;
    bool utf8;
    std::u32string points;
};

class LabelText : public ::testing::TestWithParam<LabelCase> {};

// The way back through append_utf8 is checked only for valid UTF-8: the Latin-1 byte E9 becomes
// U+00E9, which encodes as the two bytes C3 A9, so such a label can't return to its own bytes.
TEST_P(LabelText, DecodesValidUtf8ElseLatin1) {
    const auto& c = GetParam();
    EXPECT_EQ(label_is_utf8(c.bytes), c.utf8);
    EXPECT_EQ(label_code_points(c.bytes), c.points);
    if (c.utf8) {
        std::string again;
        for (char32_t p : c.points)
            append_utf8(again, p);
        EXPECT_EQ(again, c.bytes);
    }
}

// One malformed sequence makes the whole label Latin-1, each byte giving the code point of the
// same value: 61 C3 gives U+0061 U+00C3. The overlong, surrogate and above_unicode rows follow the
// bit pattern of a sequence, so only a check of the values rejects them.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelText,
    ::testing::Values(LabelCase{"ascii", "start", true, U"start"},
                      LabelCase{"utf8_two_bytes", "caf\xc3\xa9", true, U"caf\u00e9"},
                      LabelCase{"utf8_three_bytes", "\xe2\x82\xac 5", true, U"\u20ac 5"},
                      LabelCase{"utf8_four_bytes", "\xf0\x9f\x8c\x8d", true, U"\U0001f30d"},
                      LabelCase{"latin1", "caf\xe9", false, U"caf\u00e9"},
                      LabelCase{"truncated_sequence", "a\xc3", false, U"a\u00c3"},
                      LabelCase{"overlong_slash", "\xc0\xaf", false, U"\u00c0\u00af"},
                      LabelCase{"surrogate", "\xed\xa0\x80", false, U"\u00ed\u00a0\u0080"},
                      LabelCase{"above_unicode", "\xf4\x90\x80\x80", false,
                                U"\u00f4\u0090\u0080\u0080"},
                      LabelCase{"lone_continuation", "\x80x", false, U"\u0080x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
