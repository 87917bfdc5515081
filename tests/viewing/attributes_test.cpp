// Attribute limits, the marker shapes and device control.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/viewing/viewing_fixture.h"

namespace {

using AttributesTest = ViewingTest;

TEST_F(AttributesTest, AttributesAreLimitedToTheirRanges) {
    struct Case {
        std::function<void(std::int16_t)> set;
        std::function<std::int16_t()> get;
        std::int16_t given, stored;
    };
    auto style = [] {
        std::int16_t v;
        return inquire_line_style(v);
    };
    auto width = [] {
        std::int16_t v;
        return inquire_line_width(v);
    };
    auto symbol = [] {
        std::int16_t v;
        return inquire_marker_symbol(v);
    };
    const Case cases[] = {
        {set_line_style, style, -3, 0},         {set_line_style, style, 12, 9},
        {set_line_style, style, 4, 4},          {set_line_width, width, 0, 1},
        {set_line_width, width, 40, 25},        {set_line_width, width, 7, 7},
        {set_marker_symbol, symbol, 0, 1},      {set_marker_symbol, symbol, 10, 9},
        {set_marker_symbol, symbol, -32768, 1}, {set_marker_symbol, symbol, 6, 6},
    };
    for (const Case& c : cases) {
        c.set(c.given);
        EXPECT_EQ(c.get(), c.stored) << c.given;
    }
}

TEST_F(AttributesTest, TheFirstOperationThatNeedsTheDeviceOpensItOnce) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* open;
    };
    const Case cases[] = {
        {"initialize_library", [] { initialize_library(1, 1, 3); }, "open 0"},
        {"open_device", [] { open_device(1); }, "open 1"},
        {"prepare_markers", [] { prepare_markers(1); }, "open 1"},
        {"set_line_style", [] { set_line_style(2); }, "open 0"},
        {"set_line_width", [] { set_line_width(2); }, "open 0"},
        {"set_window_clipping", [] { set_window_clipping(1); }, "open 0"},
        {"begin_picture", [] { begin_picture(1); }, "open 0"},
    };
    for (const Case& c : cases) {
        reset({});
        c.call();
        c.call();
        open_device(0);
        const std::vector<std::string> lines = recorded_lines();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines[0], c.open) << c.name;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.open), 1) << c.name;
        EXPECT_EQ(viewing.device_open, 1) << c.name;
    }
}

TEST_F(AttributesTest, ClosingClosesOnceAndTheNextUseOpensAgain) {
    close_device();  // never opened: the device is not told
    EXPECT_TRUE(recorded_calls().empty());
    open_device(1);
    close_device();
    close_device();
    terminate_library(0);
    open_device(0);
    terminate_library(0);
    EXPECT_EQ(recorded_lines(), (std::vector<std::string>{"open 1", "close", "open 0", "close"}));
    EXPECT_EQ(viewing.device_open, 0);
}

TEST_F(AttributesTest, NewFrameAlwaysEndsTheDevicePicture) {
    new_frame();
    EXPECT_EQ(recorded_lines(), std::vector<std::string>{"end_picture"});
    EXPECT_EQ(viewing.device_open, 0);
    EXPECT_EQ(viewing.picture_open, 0);
}

// Runs initialize_library with the standard input read from a file holding "xy"; returns what
// it printed and the first character left on the standard input.
std::pair<std::string, int> initialize_with_input(std::int16_t out_level, std::int16_t in_level) {
    char name[] = "/tmp/orbel_viewing_stdin_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, "xy", 2), 2);
    close(fd);
    EXPECT_NE(std::freopen(name, "r", stdin), nullptr);
    ::testing::internal::CaptureStdout();
    initialize_library(out_level, in_level, 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const int next = std::getchar();
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    std::remove(name);
    return {out, next};
}

TEST_F(AttributesTest, HigherLevelsAreWarnedOfAndWaitForOneCharacter) {
    const auto quiet = initialize_with_input(1, 1);
    EXPECT_EQ(quiet.first, "");
    EXPECT_EQ(quiet.second, 'x');
    const auto warned = initialize_with_input(2, 0);
    EXPECT_EQ(warned.first, "WARNING: no retained segments or input primitives supported\n\n");
    EXPECT_EQ(warned.second, 'y');
    EXPECT_EQ(initialize_with_input(0, 2).second, 'y');
    EXPECT_EQ(recorded_lines(), std::vector<std::string>{"open 0"});
}

TEST_F(AttributesTest, MarkersAreScaledToThePenOnceForTheRun) {
    reset({.width = 1000, .height = 500, .aspect_x = 1.0, .aspect_y = 0.5, .pen_width = 3});
    prepare_markers(1);
    const auto& k = viewing.marker_strokes;
    using Stroke = std::array<std::int16_t, 4>;
    EXPECT_EQ(k[1], (Stroke{0, -12, 0, 12}));      // plus: 20 -> 12
    EXPECT_EQ(k[2], (Stroke{-12, 0, 12, 0}));      // 40 -> 12
    EXPECT_EQ(k[12], (Stroke{-10, -10, 10, 10}));  // 36 and 18 -> 10
    EXPECT_EQ(k[19], (Stroke{6, -6, 12, 0}));      // 20 and 10 -> 6
    close_device();
    open_device(1);
    prepare_markers(1);
    EXPECT_EQ(k[2], (Stroke{-12, 0, 12, 0})) << "scaled twice";

    // Units twice as tall as wide: horizontal offsets grow, vertical ones shrink.
    reset({.width = 1000, .height = 250, .aspect_x = 1.0, .aspect_y = 0.5, .pen_width = 3});
    prepare_markers(1);
    EXPECT_EQ(viewing.marker_strokes[2], (Stroke{-16, 0, 16, 0}));
    EXPECT_EQ(viewing.marker_strokes[1], (Stroke{0, -8, 0, 8}));
}

TEST_F(AttributesTest, MarkerShapesSitAroundTheirPoint) {
    parallel_view();
    marker_abs_3(0, 0, 0);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{500, 250, 500, 250}}));
    recorded_clear();
    set_marker_symbol(9);  // triangle, point upward: base below (larger y), tip above
    marker_abs_3(0, 0, 0);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{500, 270, 460, 270},
                                                                 {460, 270, 500, 230},
                                                                 {500, 230, 540, 270},
                                                                 {540, 270, 500, 270}}));
}

// The nine marker shapes as the system defines them, stroke by stroke: offsets (x1, y1, x2, y2)
// from the marker's device point, y down, before they are fitted to the device.
using Stroke = std::array<int, 4>;
const std::vector<Stroke> defined_markers[9] = {
    {{0, 0, 0, 0}},                                             // 1 dot
    {{0, -20, 0, 20}, {-40, 0, 40, 0}},                         // 2 plus
    {{-20, -18, 20, 18}, {-20, 18, 20, -18}, {-40, 0, 40, 0}},  // 3 asterisk
    {{-20, 18, 20, 18},
     {20, 18, 40, 0},
     {40, 0, 20, -18},
     {20, -18, -20, -18},
     {-20, -18, -40, 0},
     {-40, 0, -20, 18}},                       // 4 hexagon
    {{-36, -18, 36, 18}, {36, -18, -36, 18}},  // 5 diagonal cross
    {{-36, 0, -36, 18},
     {-36, 18, 36, 18},
     {36, 18, 36, -18},
     {36, -18, -36, -18},
     {-36, -18, -36, 0}},  // 6 square
    {{20, -10, 40, 0},
     {40, 0, 0, 20},
     {0, 20, -40, 0},
     {-40, 0, 0, -20},
     {0, -20, 20, -10}},                                                           // 7 diamond
    {{0, -20, -40, -20}, {-40, -20, 0, 20}, {0, 20, 40, -20}, {40, -20, 0, -20}},  // 8 point down
    {{0, 20, -40, 20}, {-40, 20, 0, -20}, {0, -20, 40, 20}, {40, 20, 0, 20}},      // 9 point up
};

// Square units with a pen of 10 units fit the shapes with the factors 1 across and 2 down, so
// every offset of the definition shows in the strokes the device receives.
TEST_F(AttributesTest, EveryMarkerShapeIsDrawnStrokeByStroke) {
    reset({.width = 1000, .height = 500, .aspect_x = 1.0, .aspect_y = 0.5, .pen_width = 10});
    prepare_markers(0);
    parallel_view();
    for (std::int16_t m = 1; m <= 9; ++m) {
        set_marker_symbol(m);
        recorded_clear();
        marker_abs_3(0.25, -0.5, 0);
        const auto x = static_cast<int>(viewing.cp_dev.x), y = static_cast<int>(viewing.cp_dev.y);
        std::vector<RecordedSegment> expected;
        for (const Stroke& k : defined_markers[m - 1])
            expected.push_back({x + k[0], y + 2 * k[1], x + k[2], y + 2 * k[3]});
        EXPECT_EQ(recorded_segments(), expected) << "marker " << m;
    }
}

// A marker at the end of the 16-bit device range (the widest HP-GL plot reaches it): a stroke
// that passes the range is cut along its own line, in its own direction, not bent by limiting
// each coordinate on its own.
TEST_F(AttributesTest, MarkerStrokesBeyondTheSixteenBitRangeAreCutAlongTheirLine) {
    parallel_view();
    set_marker_symbol(9);
    viewing.cp_dev = {32760, 250};
    draw_marker();
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{32760, 270, 32720, 270},
                                                                 {32720, 270, 32760, 230},
                                                                 {32760, 230, 32767, 237},
                                                                 {32767, 270, 32760, 270}}));
    recorded_clear();
    // Left of and above the range: the strokes wholly outside it are dropped, the rising side
    // is cut at both edges.
    viewing.cp_dev = {-32770, -32770};
    draw_marker();
    EXPECT_EQ(recorded_segments(),
              (std::vector<RecordedSegment>{{-32748, -32768, -32730, -32750},
                                            {-32730, -32750, -32768, -32750}}));
}

TEST_F(AttributesTest, MarkersAreSolidOnADashingDevice) {
    parallel_view();
    set_line_style(3);
    recorded_clear();
    marker_abs_3(0, 0, 0);
    EXPECT_EQ(recorded_lines(),
              (std::vector<std::string>{"style 0", "line 500 250 500 250", "width 1", "style 3"}));

    // A wide dashed line is the library's on a device without dev_line_width: the device was
    // told style 0 and is left alone.
    reset({.has_line_width = false});
    parallel_view();
    set_line_width(2);
    set_line_style(3);
    recorded_clear();
    marker_abs_3(0, 0, 0);
    EXPECT_EQ(recorded_lines(), std::vector<std::string>{"line 500 250 500 250"});

    reset({.has_line_style = false});
    parallel_view();
    set_line_style(3);
    recorded_clear();
    marker_abs_3(0, 0, 0);
    EXPECT_EQ(recorded_lines(), std::vector<std::string>{"line 500 250 500 250"});
}

}  // namespace
