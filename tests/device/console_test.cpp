// Numbers as the command line and the data lines read them: never non-finite.
#include <gtest/gtest.h>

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

}  // namespace
