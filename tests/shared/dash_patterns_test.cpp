// The dash table of the PostScript and SVG pictures, whole and row by row, from the patterns the
// line styles are defined with.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/shared/dash_patterns.h"

namespace {

// Styles 1 to 9: dashes at odd positions, gaps at even ones, in steps of 15/1000 inch.
const std::vector<int> defined_rows[dash_style_count] = {
    {8, 2},
    {3, 2},
    {1, 3},
    {16, 2, 1, 2},
    {16, 2, 1, 2, 1, 2},
    {16, 2, 1, 2, 1, 2, 1, 2},
    {16, 2, 16, 2, 1, 2},
    {16, 2, 16, 2, 1, 2, 1, 2},
    {15, 10},
};

TEST(DashPatterns, EveryRowIsTheDefinedPatternEndedByZeros) {
    for (int style = 1; style <= dash_style_count; ++style) {
        SCOPED_TRACE(style);
        const std::vector<int>& row = defined_rows[style - 1];
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(dash_steps[style - 1][i], i < row.size() ? row[i] : 0) << "entry " << i;
        // At the thinnest line (3 units, one step) the pattern is the row itself.
        EXPECT_EQ(dash_pattern_steps(style, 3), row);
    }
}

TEST(DashPatterns, EachEntryGrowsWithTheLineWidthAndStylesAreLimited) {
    const std::vector<int> wide = {8 + 20, 2 + 20};  // 64 units: 64 / 3 - 1 = 20 steps more
    EXPECT_EQ(dash_pattern_steps(1, 64), wide);
    EXPECT_EQ(dash_pattern_steps(2, 6), (std::vector<int>{4, 3}));
    EXPECT_EQ(dash_pattern_steps(12, 3), defined_rows[8]);  // beyond 9: style 9
    EXPECT_TRUE(dash_pattern_steps(0, 3).empty());          // solid
    EXPECT_TRUE(dash_pattern_steps(-1, 3).empty());
}

}  // namespace
