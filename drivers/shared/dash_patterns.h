// The dash patterns of line styles 1 to 9, drawn alike by the PostScript build and the SVG
// document writer, so that a dashed curve looks the same on paper and on screen.
#pragma once

#include <algorithm>
#include <vector>

inline constexpr int dash_style_count = 9;

// One row per style, in steps of 15/1000 inch; a row ends at its first 0 (at most 8 entries).
// Odd positions are dashes, even positions gaps.
inline constexpr unsigned char dash_steps[dash_style_count][8] = {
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

// The dashes and gaps of line style `style` (limited to 1 .. 9; none for 0 or less), in steps of
// 15/1000 inch, each lengthened by the line width: an entry e at a line width of `width_units`
// (1/300 inch, integer division) gives width_units / 3 + e - 1 steps.
inline std::vector<int> dash_pattern_steps(int style, int width_units) {
    std::vector<int> steps;
    if (style <= 0) return steps;
    for (unsigned char e : dash_steps[std::min(style, dash_style_count) - 1]) {
        if (e == 0) break;
        steps.push_back(width_units / 3 + e - 1);
    }
    return steps;
}
