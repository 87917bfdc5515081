// The viewing transformation: the device mapping, validation and the repairs.
#include <cmath>
#include <functional>

#include "tests/viewing/viewing_fixture.h"

namespace {

using ViewTest = ViewingTest;

// A world point and the device coordinates it must land on; dx and dy are positions, not
// differences.
struct Landing {
    double x, y, z;
    int dx, dy;
};

// On this device x lands at 500 + 500 x and y at 250 - 250 y, since device y grows downward:
// (-0.25, 0.5) gives (375, 125). The z values 7, -3 and 1000 must make no difference under this
// projection.
TEST_F(ViewTest, ParallelViewFillsTheDeviceFromItsTopLeftCorner) {
    parallel_view();
    EXPECT_EQ(viewing.clip_xmin, 0);
    EXPECT_EQ(viewing.clip_xmax, 1000);
    EXPECT_EQ(viewing.clip_ymin, 0);
    EXPECT_EQ(viewing.clip_ymax, 500);
    const Landing cases[] = {
        {0, 0, 0, 500, 250},       {1, 1, 0, 1000, 0},          {-1, -1, 7, 0, 500},
        {0.5, -0.5, -3, 750, 375}, {-0.25, 0.5, 1e3, 375, 125},
    };
    for (const Landing& c : cases) {
        move_abs_3(c.x, c.y, c.z);
        EXPECT_EQ(viewing.cp_dev.x, c.dx) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(viewing.cp_dev.y, c.dy) << c.x << " " << c.y << " " << c.z;
    }
}

// The axes are the vectors divided by their lengths: lengths whose reciprocal is inexact (49,
// 103) must give the very axes and landings of a unit normal.
TEST_F(ViewTest, OnlyTheDirectionOfTheNormalCounts) {
    for (const double length : {1.0, 49.0, 103.0}) {
        reset({});
        set_view_plane_normal(0, 0, length);
        set_view_up_3(0, length, 0);
        parallel_view();
        // These comparisons are exact on purpose. Landings are truncated, so an axis component
        // just below 1 would turn 1000 into 999.
        EXPECT_EQ(viewing.view_n.z, 1) << length;
        EXPECT_EQ(viewing.view_u.x, 1) << length;
        EXPECT_EQ(viewing.view_v.y, 1) << length;
        move_abs_3(1, 1, 0);
        EXPECT_EQ(viewing.cp_dev.x, 1000) << length;
        EXPECT_EQ(viewing.cp_dev.y, 0) << length;
    }
}

// With the eye at z = 2 the depth is W = 1 - z / 2, and distances from the centre are divided by
// it. At z = 1, W is 0.5 and x = 0.5 lands at 500 + 250 / 0.5 = 1000; at z = -2, W is 2 and x =
// -0.5 lands at 500 - 250 / 2 = 375.
TEST_F(ViewTest, PerspectiveViewDividesByTheDepth) {
    perspective_view();
    const Landing cases[] = {
        {0, 0, 0, 500, 250},    {1, 1, 0, 1000, 0},      {-1, -1, 0, 0, 500},
        {0.5, 0, 1, 1000, 250},  // half-way to the eye doubles the distance from the centre
        {0, -0.5, 1, 500, 500}, {-0.5, 0, -2, 375, 250},
    };
    for (const Landing& c : cases) {
        move_abs_3(c.x, c.y, c.z);
        EXPECT_DOUBLE_EQ(viewing.cp_h.w, 1 - c.z / 2);
        EXPECT_EQ(truncate_to_int16(viewing.cp_h.x / viewing.cp_h.w), c.dx) << c.x << " " << c.z;
        EXPECT_EQ(truncate_to_int16(viewing.cp_h.y / viewing.cp_h.w), c.dy) << c.y << " " << c.z;
    }
    // The start point is the position left by the last row of the table, so a row added after it
    // changes the expected segment.
    line_abs_3(0.5, 0, 1);  // from (-0.5, 0, -2)
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{375, 250, 1000, 250}}));
}

TEST_F(ViewTest, LeftHandedWorldMirrorsPointsAndVectorsAlike) {
    // Handedness is chosen before the normal and the projection are given, because their z is
    // negated when they are stored.
    set_left_handed(1);
    set_view_plane_normal(0, 0, 1);  // the eye and the normal are stored with z negated
    perspective_view();
    move_abs_3(0.5, 0, 1);
    EXPECT_DOUBLE_EQ(viewing.cp_h.w, 0.5);
    EXPECT_EQ(truncate_to_int16(viewing.cp_h.x / viewing.cp_h.w), 0)
        << "seen from the other side, +x runs to the left";
}

struct ViewportCase {
    double xmin, xmax, ymin, ymax;
    bool accepted;
};

// The rows bracket the tolerance: 0.0009 beyond the limits passes, 0.0011 does not. Equal or
// swapped edges are refused however small the values. An accepted edge is kept as given and not
// pulled back to 0 or 1, while a refused viewport is replaced as a whole.
TEST_F(ViewTest, ViewportIsCheckedWithATolerance) {
    const ViewportCase cases[] = {
        {0, 1.0009, 0, 1, true},   {-0.0009, 1, 0, 1, true}, {0, 1, -0.0009, 1.0009, true},
        {-0.0011, 1, 0, 1, false}, {0, 1.0011, 0, 1, false}, {0, 1, 0, 1.0011, false},
        {0.5, 0.5, 0, 1, false},   {0, 1, 0.6, 0.4, false},
    };
    for (const ViewportCase& c : cases) {
        reset({});
        set_viewport_3(c.xmin, c.xmax, c.ymin, c.ymax, 0, 1);
        const std::string out = begin_picture_output();
        double xmin, xmax, ymin, ymax;
        inquire_viewport_2(xmin, xmax, ymin, ymax);
        if (c.accepted) {
            EXPECT_EQ(out, "") << c.xmin << " " << c.xmax << " " << c.ymin << " " << c.ymax;
            EXPECT_EQ((std::vector<double>{xmin, xmax, ymin, ymax}),
                      (std::vector<double>{c.xmin, c.xmax, c.ymin, c.ymax}));
        } else {
            // Searching backwards from position 0 can match only at the start, so this checks the
            // first line of the message and leaves the values after it open.
            EXPECT_EQ(out.rfind("invalid viewport\n", 0), 0u) << out;
            EXPECT_EQ((std::vector<double>{xmin, xmax, ymin, ymax}),
                      (std::vector<double>{0, 1, 0, 1}));
        }
    }
}

TEST_F(ViewTest, InvalidViewportMessageShowsTheValuesBeforeTheRepair) {
    set_viewport_3(-0.5, 1, 0.25, 0.75, 0, 1);
    EXPECT_EQ(begin_picture_output(),
              "invalid viewport\n"
              "\n need 0 <= -0.500000=vp_xmin < 1.000000=vp_xmax <= 1.000000=ndc_width"
              "\n  and 0 <= 0.250000=vp_ymin < 0.750000=vp_ymax <= 1.000000=ndc_height");
}

struct RepairCase {
    const char* name;
    std::function<void()> setup;
    const char* message;
    bool repeats;  // the repair is not stored, so the next picture reports it again
};

// The ndc case shows one bad value causing two messages: the width -1 has already lowered vp_xmax
// to -1 when it is set, so the viewport is reported as well, against the repaired width 1. Cases
// that don't repeat have had their stored value replaced, so the second picture finds nothing to
// report.
TEST_F(ViewTest, RepairsAreReportedOnceWhenStoredAndAtEveryPictureOtherwise) {
    const RepairCase cases[] = {
        {"zero normal", [] { set_view_plane_normal(0, 0, 0); },
         "view plane normal has no length\n\n", true},
        {"zero up", [] { set_view_up_3(0, 0, 0); }, "up vector has no length\n\n", false},
        {"up along the normal", [] { set_view_up_3(0, 0, -3); },
         "view plane normal and up vector are in same direction\n\n", true},
        {"zero projection", [] { set_parallel_projection(0, 0, 0); },
         "parallel/perspective vector has no length\n\n", false},
        {"ndc space", [] { set_ndc_space_2(-1, 1); },
         "invalid ndc coordinate limits\ninvalid viewport\n"
         "\n need 0 <= 0.000000=vp_xmin < -1.000000=vp_xmax <= 1.000000=ndc_width"
         "\n  and 0 <= 0.000000=vp_ymin < 1.000000=vp_ymax <= 1.000000=ndc_height",
         false},
        {"eye level with the VRP", [] { set_perspective_projection(1, 0, 0); },
         "can't project view reference point onto view plane \n\n", true},
        {"eye in the view plane",
         [] {
             // The eye's z equals the distance of the view plane, which is what puts the eye into
             // that plane.
             set_perspective_projection(0, 0, 2);
             set_view_plane_distance(2);
         },
         "center of projection is in view plane \n\n", false},
        {"window without width", [] { set_window(0.5, 0.5, 0, 1); },
         "window has no width or height\n\n", false},
        {"window without height", [] { set_window(0, 1, 2, 2); },
         "window has no width or height\n\n", false},
    };
    for (const RepairCase& c : cases) {
        reset({});
        c.setup();
        EXPECT_EQ(begin_picture_output(), c.message) << c.name;
        EXPECT_EQ(begin_picture_output(), c.repeats ? c.message : "") << c.name;
        // Drawing goes on with the repaired values.
        recorded_clear();
        // Clipping is switched on so that the bounds below apply, and the clear after it removes
        // whatever the switch sent to the device.
        set_window_clipping(1);
        recorded_clear();
        line_abs_3(0.1, 0.1, 0.1);
        // No segment at all passes too; the loop only bounds what does arrive.
        for (const RecordedSegment& s : recorded_segments()) {
            EXPECT_TRUE(s.x0 >= 0 && s.x1 <= 1000 && s.y0 >= 0 && s.y1 <= 500) << c.name << s;
        }
    }
}

// The replacement axes are x and y even though the normal is x itself, so they are fixed values
// and not derived from the normal.
TEST_F(ViewTest, UpVectorAlongTheNormalGivesTheStandardAxes) {
    set_view_plane_normal(1, 0, 0);
    set_view_up_3(2, 0, 0);
    begin_picture_output();
    EXPECT_EQ((std::vector<double>{viewing.view_u.x, viewing.view_u.y, viewing.view_u.z}),
              (std::vector<double>{1, 0, 0}));
    EXPECT_EQ((std::vector<double>{viewing.view_v.x, viewing.view_v.y, viewing.view_v.z}),
              (std::vector<double>{0, 1, 0}));
}

// Only the width is bad here, yet the valid range -1 to 1 is replaced along with it. The finite
// check matters because scaling by a window width of 0 would give infinities or NaN.
TEST_F(ViewTest, RepairedWindowIsTheStartWindow) {
    set_window(3, 3, -1, 1);
    begin_picture_output();
    double umin, umax, vmin, vmax;
    inquire_window(umin, umax, vmin, vmax);
    EXPECT_EQ((std::vector<double>{umin, umax, vmin, vmax}), (std::vector<double>{0, 1, 0, 1}));
    move_abs_3(0.5, 0.5, 0);
    EXPECT_TRUE(std::isfinite(viewing.cp_h.x) && std::isfinite(viewing.cp_h.y));
}

TEST_F(ViewTest, EyeLevelWithTheVrpIsDrawnAsIfTheEyeWereOneUnitAway) {
    set_perspective_projection(1, 0, 0);
    begin_picture_output();
    // Taken as D = 1, which makes W = 1 + z here.
    move_abs_3(0, 0, 0);
    EXPECT_DOUBLE_EQ(viewing.cp_h.w, 1);
    move_abs_3(0, 0, 0.5);
    EXPECT_DOUBLE_EQ(viewing.cp_h.w, 1.5);
}

// Under parallel projection the depth W is the signed distance from the VRP along the normal.
TEST_F(ViewTest, ParallelFrontAndBackClippingCutAtTheDepthAlongTheNormal) {
    set_view_depth(0.5, 0.75);
    EXPECT_EQ(set_front_clipping(1), 1);
    parallel_view();
    line_abs_3(-1, 0, 0);
    recorded_clear();
    // W is (x + 1) / 2 along this line, so it reaches 0.5 at x = 0, which is device x 500.
    line_abs_3(1, 0, 1);  // W runs from 0 to 1; in front of 0.5 from x = 0 on
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{500, 250, 1000, 250}}));

    // With the front limit off, the part below W = 0.5 must come back, and only the back limit
    // cuts.
    set_front_clipping(0);
    EXPECT_EQ(set_back_clipping(1), 1);
    // The line above left the position at (1, 0, 1), so the same line needs its start set again.
    move_abs_3(-1, 0, 0);
    recorded_clear();
    line_abs_3(1, 0, 1);  // kept up to W = 0.75, x = 0.5
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{0, 250, 750, 250}}));
    EXPECT_EQ(set_back_clipping(0), 0) << "parallel projection needs no depth of its own";

    // A marker exactly on the front plane is dropped, although a line keeps its part from that
    // plane on; at 0.6 the marker is drawn as a point.
    set_front_clipping(1);
    recorded_clear();
    marker_abs_3(0, 0, 0.5);  // on the front plane: culled
    marker_abs_3(0, 0, 0.6);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{500, 250, 500, 250}}));
}

}  // namespace
