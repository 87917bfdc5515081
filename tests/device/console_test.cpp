// Numbers as the command line and the data lines read them (never non-finite), and as the
// dialogue answers and the configuration file read them (exactly as the C library does).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace
