// The line pipeline: what the device is told, how the stages are linked, and each stage's
// arithmetic.
#include <algorithm>

#include "tests/viewing/viewing_fixture.h"

namespace {

using PipelineTest = ViewingTest;

// Compares function addresses, so a null pointer or a function that is none of the four stages
// comes out as "?" and shows up in the failure text of a chain comparison.
std::string stage_name(view_segment_fn f) {
    if (f == &clip_stage) return "clip";
    if (f == &dash_stage) return "dash";
    if (f == &thick_stage) return "thick";
    if (f == &device_stage) return "device";
    return "?";
}

// The linked chain from pipeline_entry to the device, as stage names.
std::string chain() {
    // Follows the three next links from the entry and stops after naming the device. The guard
    // ends the walk after five names, one more than the longest chain of four stages, so links
    // that form a loop give a wrong string instead of a hang. A stage that is neither clip nor
    // dash is followed through thick_next, even an unknown one.
    std::string out;
    view_segment_fn f = viewing.pipeline_entry;
    for (int guard = 0; guard < 5 && f != nullptr; ++guard) {
        if (!out.empty()) out += ' ';
        out += stage_name(f);
        if (f == &device_stage) break;
        f = f == &clip_stage   ? viewing.clip_next
            : f == &dash_stage ? viewing.dash_next
                               : viewing.thick_next;
    }
    return out;
}

// One device capability and line state, with what selection must make of it: told lists the calls
// the device receives, in order, and device_dashes is 1 when the device does the dashing itself.
struct SelectionCase {
    bool has_style, has_width;
    std::int16_t style, width, clipping;
    std::vector<std::string> told;
    const char* chain;
    std::int16_t device_dashes;
};

// Where software thickens the line, the clip stage comes after thick, so the strokes of the band
// are clipped and not just the centre line; otherwise it comes first. A device with only a style
// slot gets style 2 at width 1, but at width 3 it is told style 0, because the dashes must then be
// cut before the line is thickened. The dash stage stays in the chain even when device_dashes is
// 1.
TEST_F(PipelineTest, WhateverTheDeviceOffersIsUsedAndTheRestIsDoneInSoftware) {
    const SelectionCase cases[] = {
        {true, true, 2, 3, 1, {"width 3", "style 2"}, "clip dash device", 1},
        {true, true, 0, 3, 1, {"width 3", "style 0"}, "clip device", 1},
        {true, false, 2, 3, 1, {"style 0"}, "dash thick clip device", 0},
        {true, false, 2, 1, 1, {"style 2"}, "clip dash device", 1},
        {true, false, 0, 3, 0, {"style 0"}, "thick device", 0},
        {false, true, 2, 3, 1, {"width 1"}, "dash thick clip device", 0},
        {false, true, 0, 3, 1, {"width 3"}, "clip device", 0},
        {false, true, 5, 1, 0, {"width 1"}, "dash device", 0},
        {false, false, 2, 1, 1, {}, "clip dash device", 0},
        {false, false, 0, 4, 1, {}, "thick clip device", 0},
        {false, false, 0, 1, 0, {}, "device", 0},
    };
    for (const SelectionCase& c : cases) {
        reset({.has_line_style = c.has_style, .has_line_width = c.has_width});
        // Opening the device is recorded too, so it happens before the clear; what remains for the
        // comparison is what the selection itself sends.
        open_device(0);
        recorded_clear();
        // The fields are written directly, so the explicit call below is the one selection that
        // the recorded calls belong to.
        viewing.line_style = c.style;
        viewing.line_width = c.width;
        viewing.window_clipping = c.clipping;
        select_line_pipeline();
        std::string name = c.has_style ? "style slot, " : "";
        name += c.has_width ? "width slot, " : "";
        name += "style ";
        name += std::to_string(c.style);
        name += ", width ";
        name += std::to_string(c.width);
        EXPECT_EQ(recorded_lines(), c.told) << name;
        EXPECT_EQ(chain(), c.chain) << name;
        EXPECT_EQ(viewing.device_dashes, c.device_dashes) << name;
    }
}

// The width is 0 until the first picture sets it.
TEST_F(PipelineTest, TheFirstPictureSetsStyleThenWidth) {
    set_window_clipping(1);
    begin_picture(1);
    EXPECT_EQ(recorded_lines(), (std::vector<std::string>{"open 0", "width 0", "style 0", "width 0",
                                                          "style 0", "width 1", "style 0"}));
}

// With aspect_x at 1 the expected values fit 10 * width * aspect_y / height, without a fraction
// and never below 10: 1000 * 1.0 / 500 gives 20, 1000 * 0.5 / 1000 gives 5 and is raised to 10,
// and 7999 * 0.725 / 5799 gives 10.0005, which is stored as 10.
TEST_F(PipelineTest, DashAspectIsTenTimesTheUnitShapeAndAtLeastTen) {
    struct Case {
        std::int16_t width, height;
        double aspect_x, aspect_y;
        std::int16_t dash_aspect;
    };
    const Case cases[] = {
        {1000, 500, 1.0, 0.5, 10},    {999, 1000, 1.0, 1.0, 10},   // 9.99
        {1000, 500, 1.0, 1.0, 20},    {1000, 1000, 1.0, 0.5, 10},  // 5
        {7999, 5799, 1.0, 0.725, 10},
    };
    for (const Case& c : cases) {
        reset(
            {.width = c.width, .height = c.height, .aspect_x = c.aspect_x, .aspect_y = c.aspect_y});
        select_line_pipeline();
        EXPECT_EQ(viewing.dash_aspect, c.dash_aspect) << c.width << " x " << c.height;
    }
}

// Software dashing, window clipping off: dash_stage -> device.
void software_dashes(std::int16_t style, std::int16_t width = 1) {
    viewing.line_style = style;
    viewing.line_width = width;
    select_line_pipeline();
    recorded_clear();
}

TEST_F(PipelineTest, DashPatternRunsOnFromSegmentToSegment) {
    reset({.has_line_style = false});
    software_dashes(1);
    // Style 1 has gaps of 5 and dashes of 8 pen widths. Each grows by the line width 1 and is
    // multiplied by the pen width 3: (5 + 1) * 3 = 18 and (8 + 1) * 3 = 27.
    EXPECT_EQ(viewing.dash_lengths, (std::array<std::int64_t, 8>{18, 27, 18, 27, 18, 27, 18, 27}));
    viewing.pipeline_entry(0, 40, 100, 40);
    EXPECT_EQ(recorded_segments(),
              (std::vector<RecordedSegment>{{0, 40, 27, 40}, {45, 40, 72, 40}, {90, 40, 100, 40}}));
    // The dash that starts at 90 is element 5 and would run to 117. The segment ends at 100, so 17
    // units are left for the next one.
    EXPECT_EQ(viewing.dash_index, 5);
    EXPECT_EQ(viewing.dash_remaining, 17);
    recorded_clear();
    // The 17 units left over run from 40 to 57. Gap 6, dash 7 and gap 0 follow, then dash 1 starts
    // at 120 and has drawn 20 of its 27 units at the end, which leaves 7.
    viewing.pipeline_entry(100, 40, 100, 140);  // a vertex: the dash goes on downward
    EXPECT_EQ(recorded_segments(),
              (std::vector<RecordedSegment>{
                  {100, 40, 100, 57}, {100, 75, 100, 102}, {100, 120, 100, 140}}));
    recorded_clear();
    viewing.pipeline_entry(5, 5, 5, 5);  // zero length: dropped, the pattern stands
    EXPECT_TRUE(recorded_segments().empty());
    EXPECT_EQ(viewing.dash_index, 1);
    EXPECT_EQ(viewing.dash_remaining, 7);
    // Selecting the pipeline again drops the partly used dash and starts over with the full
    // element 1.
    select_line_pipeline();
    EXPECT_EQ(viewing.dash_index, 1);
    EXPECT_EQ(viewing.dash_remaining, 27);
}

TEST_F(PipelineTest, PatternsWithEmptyElementsAndWideLinesLengthenEveryElement) {
    reset({.has_line_style = false, .has_line_width = false});
    software_dashes(5, 2);  // dash 9, gap 4, dash 1, gap 4, dash 1, gap 0, dash 0, gap 4
    // The lengthening applies to non-zero elements only: (9 + 2) * 3 = 33 and (1 + 2) * 3 = 9, but
    // 0 stays 0. Otherwise the empty gap and dash at the end would become visible.
    EXPECT_EQ(viewing.dash_lengths, (std::array<std::int64_t, 8>{18, 33, 18, 9, 18, 9, 0, 0}));
    reset({.pen_width = 12, .has_line_style = false});
    software_dashes(9);
    EXPECT_EQ(viewing.dash_lengths,
              (std::array<std::int64_t, 8>{132, 192, 132, 192, 132, 192, 0, 0}));
}

// Line styles 1 to 9 as the system defines them: eight lengths in pen widths, gaps at even
// positions and dashes at odd ones, walked from element 1 on.
constexpr std::int16_t defined_patterns[9][8] = {
    {5, 8, 5, 8, 5, 8, 5, 8},   {5, 3, 5, 3, 5, 3, 5, 3},   {4, 1, 4, 1, 4, 1, 4, 1},
    {4, 8, 4, 1, 4, 8, 4, 1},   {4, 9, 4, 1, 4, 1, 0, 0},   {4, 10, 4, 1, 4, 1, 4, 1},
    {4, 10, 4, 10, 4, 1, 0, 0}, {4, 10, 4, 10, 4, 1, 4, 1}, {10, 15, 10, 15, 10, 15, 0, 0},
};

// The dashes of a fresh horizontal line from x0 to x1 on a device with square units: each
// non-zero element lengthened by the line width and counted in pen widths; an element that would
// reach the line's end is cut there, and a zero-length dash is still a piece.
std::vector<RecordedSegment> defined_dashes(const std::int16_t (&row)[8], int width, int pen,
                                            int x0, int x1, int y) {
    std::vector<RecordedSegment> out;
    // The loop has no end condition of its own; it returns when an element reaches x1, which needs
    // at least one non-zero element in the row. With style 5, width 1 and pen 3 from 250, the
    // pieces are 250 to 280, 295 to 301, 316 to 322, then the empty dash as a point at 322, and
    // after a gap of 15 the next period at 337.
    for (int x = x0, k = 1;; k = (k + 1) % 8) {
        const int length = row[k] == 0 ? 0 : (row[k] + width) * pen;
        const bool dash = k % 2 == 1;
        if (x + length >= x1) {
            if (dash) out.push_back({x, y, x1, y});
            return out;
        }
        if (dash) out.push_back({x, y, x + length, y});
        x += length;
    }
}

// Every style through the whole chain (clip, dash, device) on a device that cannot dash: a line
// of 500 units, two periods of the longest pattern, from device (250, 250) to (750, 250).
TEST_F(PipelineTest, EveryLineStyleIsDashedAsDefined) {
    reset({.pen_width = 3, .has_line_style = false});
    parallel_view();
    for (std::int16_t style = 1; style <= 9; ++style) {
        // The expected pieces start at element 1 with nothing used up, so setting the style must
        // also restart the pattern that the previous line left half-way.
        set_line_style(style);
        recorded_clear();
        move_abs_3(-0.5, 0, 0);
        line_abs_3(0.5, 0, 0);
        EXPECT_EQ(recorded_segments(),
                  defined_dashes(defined_patterns[style - 1], 1, 3, 250, 750, 250))
            << "style " << style;
    }
}

// A segment given to the clip stage, what must come out, and whether the result runs against the
// direction of the input.
struct ClipCase {
    RecordedSegment in;
    std::vector<RecordedSegment> out;
    std::int16_t reversed;
};

// The results run towards larger y, or towards larger x where y is equal. {0, 10, 10, 0} is
// therefore handed on from its other end with reversed 1, while {10, 0, 0, 10} is turned once for
// x and once for y and ends with 0. The cut keeps the slope: from (990, 7) to (1010, 9) the edge x
// = 1000 is met at y = 8.
TEST_F(PipelineTest, ClipStageKeepsThePartInsideAndTellsWhetherItTurnedTheSegment) {
    const ClipCase cases[] = {
        {{-10, 5, 10, 5}, {{0, 5, 10, 5}}, 0},
        {{-20, 5, -10, 5}, {}, 0},
        {{10, 0, 0, 0}, {{0, 0, 10, 0}}, 1},
        {{990, 7, 1010, 9}, {{990, 7, 1000, 8}}, 0},
        {{1010, 5, 1020, 5}, {}, 0},
        {{5, -10, 5, 10}, {{5, 0, 5, 10}}, 0},
        {{5, 490, 5, 520}, {{5, 490, 5, 500}}, 0},
        {{5, 10, 5, -30}, {{5, 0, 5, 10}}, 1},
        {{0, 10, 10, 0}, {{10, 0, 0, 10}}, 1},
        {{10, 0, 0, 10}, {{10, 0, 0, 10}}, 0},  // turned twice
        {{-10, -10, 10, 10}, {{0, 0, 10, 10}}, 0},
        {{1000, 500, 1000, 500}, {{1000, 500, 1000, 500}}, 0},  // a point on the corner
        {{-40000, 250, 40000, 250}, {{0, 250, 1000, 250}}, 0},
    };
    parallel_view();
    for (const ClipCase& c : cases) {
        recorded_clear();
        clip_stage(c.in.x0, c.in.y0, c.in.x1, c.in.y1);
        EXPECT_EQ(recorded_segments(), c.out) << c.in;
        // The flag is compared only where a segment comes out; for a dropped one its value is left
        // open.
        if (!c.out.empty()) {
            EXPECT_EQ(viewing.reversed, c.reversed) << c.in;
        }
    }
}

// The clip stage turns this segment into 0 to 100, but the dashes must still be counted from 100:
// 27 down to 73, a gap of 18 to 55, and so on, until the last dash is cut at the edge 0. The flag
// has to be back at 0 after the call.
TEST_F(PipelineTest, DashingAfterClippingRunsFromTheOriginalStart) {
    reset({.has_line_style = false});
    parallel_view();
    set_line_style(1);
    recorded_clear();
    viewing.pipeline_entry(100, 0, -50, 0);
    EXPECT_EQ(recorded_segments(),
              (std::vector<RecordedSegment>{{100, 0, 73, 0}, {55, 0, 28, 0}, {10, 0, 0, 0}}));
    EXPECT_EQ(viewing.reversed, 0);
}

struct ThickCase {
    RecordedSegment in;
    std::vector<RecordedSegment> out;
};

// Three strokes of a 3-unit pen lie 3 units apart, at 104, 101 and 98 for the horizontal line, and
// the caps join the outer strokes at both ends. The diagonal takes four strokes, each shifted from
// the one before by 3 in x or in y alone. The order counts: start cap, strokes, end cap.
TEST_F(PipelineTest, ThickStageDrawsABandOfPenStrokesWithEndCaps) {
    const ThickCase cases[] = {
        {{0, 100, 200, 100},
         {{0, 98, 0, 104},  // start cap
          {0, 104, 200, 104},
          {0, 101, 200, 101},
          {0, 98, 200, 98},
          {200, 104, 200, 98}}},  // end cap
        {{100, 0, 100, 200},
         {{102, 0, 96, 0},
          {96, 0, 96, 200},
          {99, 0, 99, 200},
          {102, 0, 102, 200},
          {96, 200, 102, 200}}},
        {{100, 100, 200, 200},
         {{101, 99, 97, 103},
          {97, 103, 197, 203},
          {100, 103, 200, 203},
          {100, 100, 200, 200},
          {103, 100, 203, 200},
          {197, 203, 201, 199}}},
        {{5, 5, 5, 5}, {}},  // length zero: nothing
    };
    for (const ThickCase& c : cases) {
        reset({.has_line_style = false, .has_line_width = false});
        // The stage is called directly below, but it still depends on the width and the link that
        // this selection sets up.
        software_dashes(0, 3);  // thick -> device
        thick_stage(c.in.x0, c.in.y0, c.in.x1, c.in.y1);
        EXPECT_EQ(recorded_segments(), c.out) << c.in;
    }
}

TEST_F(PipelineTest, OnePenStrokesNeedNoCaps) {
    reset({.pen_width = 1, .has_line_style = false, .has_line_width = false});
    software_dashes(0, 3);
    thick_stage(0, 100, 200, 100);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{
                                       {0, 101, 200, 101}, {0, 100, 200, 100}, {0, 99, 200, 99}}));
}

// Software dashing drops a point, and so does the thick stage, as the tests above show. Here
// neither one works on the segment, so both points arrive.
TEST_F(PipelineTest, ZeroLengthSegmentsReachTheDeviceOnlyUndashedAndNarrow) {
    parallel_view();  // clip -> device
    clip_stage(7, 7, 7, 7);
    set_line_style(2);  // clip -> dash, passing whole on a dashing device
    viewing.pipeline_entry(8, 8, 8, 8);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{7, 7, 7, 7}, {8, 8, 8, 8}}));
}

struct LengthCase {
    view_coord dx, dy, h;
};

// The expected values are those of the approximation, not the exact root: (3, 4) gives 4 instead
// of 5, (40, 30) gives 48 instead of 50. The sign of the differences must not matter.
TEST_F(PipelineTest, ApproximateLength) {
    const LengthCase cases[] = {
        {100, 100, 141},     {100, 0, 100},       {0, 100, 100}, {-30, 0, 30},
        {0, -30, 30},        {0, 0, 0},           {3, 4, 4},     {40, 30, 48},
        {-10, 200, 200},     {7999, 7999, 11331},  // beyond the 16-bit range of 10 |dx|
        {-7999, 3000, 8374},
    };
    // Set by hand because no pipeline is selected in this test; 10 stands for square units, so
    // neither axis is weighted.
    viewing.dash_aspect = 10;
    for (const LengthCase& c : cases) {
        EXPECT_EQ(approximate_length(c.dx, c.dy), c.h) << c.dx << ", " << c.dy;
    }
}

}  // namespace
