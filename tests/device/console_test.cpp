// Numbers as the command line and the data lines read them (never non-finite), and as the
// dialogue answers and the configuration file read them (exactly as the C library does).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "device/console.h"

namespace {

TEST(TextToFiniteReal, LeadingNumberOrRefusal) {
    struct Case {
        const char* text;
        bool finite;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5},     {"-2e3x", true, -2000.0}, {"abc", true, 0.0},
        {"", true, 0.0},        {" 7", true, 7.0},        {"nan", false, 9.0},
        {"-inf", false, 9.0},   {"infinity", false, 9.0}, {"1e999", false, 9.0},
        {"-1e400", false, 9.0},
    };
    for (const auto& c : cases) {
        double v = 9.0;
        EXPECT_EQ(text_to_finite_real(c.text, v), c.finite) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(ScanReal, StopsAtANonFiniteField) {
    const char* p = "1 nan 3";
    double a = 0, b = 5;
    EXPECT_TRUE(scan_real(p, a));
    EXPECT_FALSE(scan_real(p, b));
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 5.0);
}

// The texts on which strtod-style and scanf-style reading part ways, and those that overflow or
// are not finite.
const char* const scanned_texts[] = {
    "0x",       "0x 5",     "1e",      "1e 2",       "1e+",     "1e+ 3",     "1e- 4",   ".",
    ". 5",      "+",        "+ 1",     "-",          "-.5 .5",  "5.",        "..5",     "+-3",
    "0x1p3",    "0X1P-2 4", "0x1.8 2", "0x.p1",      "0xg 1",   "  7  8",    "\t9\n10", " -.5e1z 2",
    "inf 5",    "-inf -2",  "infx 3",  "infinity 1", "nan 5",   "nan(12) 3", "1e400 2", "-1e999 7",
    "1e-400 3", "",         " ",       "x 1",        "12abc 4", "3,4",       "0 0",     "007 08",
};

// The two answers are read exactly as sscanf "%lf %lf" reads them; a NaN counts as no number.
TEST(ScanTwoReals, ReadsAsTheCLibrarysScanf) {
    for (const char* text : scanned_texts) {
        double want_first = -7.0, want_second = -7.0;
        int want = std::sscanf(text, "%lf %lf", &want_first, &want_second);
        if (want < 0) want = 0;  // an empty answer: nothing read
        if (want >= 1 && std::isnan(want_first)) {
            want = 0;
            want_first = want_second = -7.0;
        } else if (want == 2 && std::isnan(want_second)) {
            want = 1;
            want_second = -7.0;
        }
        double first = -7.0, second = -7.0;
        EXPECT_EQ(scan_two_reals(text, first, second), want) << text;
        EXPECT_EQ(first, want_first) << text;
        EXPECT_EQ(second, want_second) << text;
    }
}

// A configuration real is atof of its token; only a NaN is replaced, by 0 as for no number.
TEST(TextToReal, ReadsAsTheCLibrarysAtof) {
    for (const char* text : scanned_texts) {
        const double want = std::atof(text);
        EXPECT_EQ(text_to_real(text), std::isnan(want) ? 0.0 : want) << text;
    }
    EXPECT_EQ(text_to_real("1e400"), HUGE_VAL);
    EXPECT_EQ(text_to_real("nan"), 0.0);
}

// Integers take the characters that "%d" and atol take; a value beyond the range is limited to
// it (where the C library's result is undefined).
TEST(ScanInt, ReadsAsTheCLibrarysScanfAndAtol) {
    for (const char* text : scanned_texts) {
        int want = -7, got = -7;
        const int read = std::sscanf(text, "%d", &want);
        EXPECT_EQ(scan_int(text, got), read == 1) << text;
        EXPECT_EQ(got, read == 1 ? want : -7) << text;
        EXPECT_EQ(text_to_long(text), std::atol(text)) << text;
    }
    int v = 0;
    EXPECT_TRUE(scan_int("99999999999", v));
    EXPECT_EQ(v, INT_MAX);
    EXPECT_TRUE(scan_int("-99999999999", v));
    EXPECT_EQ(v, INT_MIN);
    EXPECT_EQ(text_to_long("-99999999999999999999"), LONG_MIN);
}

// The data reader's scan_real over a bounded line must accept exactly what strtod accepts and
// give the same value, bit for bit: the strtod-based scan_real is the reference.
void expect_same_as_strtod(const std::string& text) {
    const char* ref = text.c_str();
    const char* fast = text.c_str();
    double ref_value = 42.0, fast_value = 42.0;
    const bool ref_ok = scan_real(ref, ref_value);
    const bool fast_ok = scan_real(fast, text.c_str() + text.size(), fast_value);
    EXPECT_EQ(fast_ok, ref_ok) << '"' << text << '"';
    EXPECT_EQ(fast - text.c_str(), ref - text.c_str()) << '"' << text << '"';
    std::uint64_t ref_bits = 0, fast_bits = 0;
    std::memcpy(&ref_bits, &ref_value, sizeof ref_bits);
    std::memcpy(&fast_bits, &fast_value, sizeof fast_bits);
    EXPECT_EQ(fast_bits, ref_bits) << '"' << text << "\" " << fast_value << " " << ref_value;
}

TEST(ScanRealInALine, AcceptsAndRoundsAsStrtod) {
    const std::vector<std::string> cases = {
        // Signs, points and exponents without digits.
        "",
        " ",
        "0",
        "-0",
        "+0",
        "+.5",
        "-.5",
        ".",
        "-",
        "+",
        "+-1",
        "-+1",
        "--1",
        "- 1",
        "1e",
        "1e+",
        "1e-",
        "1E5",
        "1e5x",
        "1.e5",
        ".e5",
        "e5",
        "5.",
        "5..5",
        "1e5.5",
        "00012",
        "0000.5e0001",
        "1e-0",
        "1_000",
        "1,5",
        "1 2 3",
        // What ends a plain decimal: a byte that could go on as an exponent or a hexadecimal
        // form, a line end, or the most digits that it reads directly.
        "12x",
        "0.x",
        "1.5X2",
        "1.5E",
        "-7.25e-1",
        "000000000000000x1",
        "0.5\n",
        "0.5\r",
        "123456789012345",
        "1234567890.12345",
        "1234567890.123456",
        "0.999999999999999",
        // White space that strtod skips, and bytes it does not.
        "\t\v\f\r\n 7",
        "\xa0"
        "5",
        "\xc2\xa0"
        "5",
        // Hexadecimal forms.
        "0x1p3",
        "0X1P-2",
        "-0x.8",
        "+0x10",
        "0x",
        "0xg",
        "0x1.fffffffffffffp1023",
        "0x1p99999",
        // Not finite.
        "inf",
        "-inf",
        "INF",
        "nan",
        "-nan",
        "nan(123)",
        "infinity",
        "infinit",
        "in",
        "1e400",
        "-1e400",
        "1.7976931348623159e308",
        "1e0000000000000000000005",
        // Tiny values and subnormals.
        "1e-400",
        "-1e-400",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "1e-99999999999999999999",
        "0e999999999999",
        "0.0e-99999999",
        // 17 significant digits, halfway cases and long mantissas.
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "0.10000000000000001",
        "0.29999999999999999",
        "9007199254740993",
        "9007199254740993.0000000000000000001",
        "3.1415926535897932384626433832795028841971693993751058209749445923078164062862",
        "123456789012345678901234567890",
        std::string("0.").append(300, '0').append("1"),
        std::string("1").append(700, '0').append("e-700"),
        std::string(400, '9').append("e-400"),
    };
    for (const auto& c : cases)
        expect_same_as_strtod(c);

    // Random numbers of up to 20 significant digits across the whole exponent range.
    std::mt19937_64 random(17);
    for (int i = 0; i < 5000; ++i) {
        std::string digits = std::to_string(random());
        digits.resize(1 + random() % digits.size());
        const auto point = random() % (digits.size() + 1);
        std::string text = random() % 2 ? "-" : "";
        text.append(digits, 0, point);
        text += '.';
        text.append(digits, point);
        text += 'e';
        text += std::to_string(static_cast<int>(random() % 680) - 345);
        expect_same_as_strtod(text);
    }
    // Plain decimals of up to 17 digits without an exponent, as data files mostly hold them.
    for (int i = 0; i < 5000; ++i) {
        std::string digits = std::to_string(random());
        digits.resize(1 + random() % 17);
        const auto point = random() % (digits.size() + 1);
        std::string text = random() % 2 ? "-" : "";
        text.append(digits, 0, point);
        if (random() % 4 != 0) text += '.';
        text.append(digits, point);
        if (random() % 2) text.append(" 1", 2);
        expect_same_as_strtod(text);
    }
}

TEST(ScanRealInALine, ReadsTheFieldsOfADataLine) {
    const std::string line = " 1.5\t-2e1 +.25 x";
    const char* p = line.c_str();
    const char* end = p + line.size();
    double v[4] = {0, 0, 0, 9};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(scan_real(p, end, v[i]));
    EXPECT_FALSE(scan_real(p, end, v[3]));
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -20.0);
    EXPECT_EQ(v[2], 0.25);
    EXPECT_EQ(v[3], 9.0);
    EXPECT_EQ(p, line.c_str() + 14);  // before the blank and the x
}

}  // namespace
