// Lines, markers, text and the multi-point forms, from world coordinates to the device.
#include <cstdlib>
#include <functional>

#include "tests/viewing/viewing_fixture.h"

namespace {

using PrimitivesTest = ViewingTest;

// Segments computed through a long way round may differ from the exact line by a unit.
void expect_near(const std::vector<RecordedSegment>& got, const RecordedSegment& want,
                 const char* name) {
    ASSERT_EQ(got.size(), 1u) << name;
    const RecordedSegment& s = got[0];
    EXPECT_TRUE(std::abs(s.x0 - want.x0) <= 1 && std::abs(s.y0 - want.y0) <= 1 &&
                std::abs(s.x1 - want.x1) <= 1 && std::abs(s.y1 - want.y1) <= 1)
        << name << ": " << s << " instead of " << want;
}

TEST_F(PrimitivesTest, ParallelLineHandsThePipelineTheTruncatedMovePoints) {
    parallel_view(1, 1, 0);  // no window clipping: the pipeline is the device itself
    line_abs_3(3, -2, 0);
    line_abs_3(0.5013, 0.0021, 5);
    EXPECT_EQ(recorded_segments(),
              (std::vector<RecordedSegment>{{500, 250, 2000, 750}, {2000, 750, 750, 249}}));
}

TEST_F(PrimitivesTest, LinesBeforeAnyPictureDrawNothingAndDoNotCrash) {
    line_abs_3(1, 1, 0);
    line_abs_3(-1, 0.5, 2);
    EXPECT_TRUE(recorded_segments().empty());
}

struct FarCase {
    const char* name;
    bool perspective;
    double x, y, z;
    RecordedSegment expected;
};

// The far end lies beyond the 16-bit device range, even beyond the library's guard square; the
// segment that reaches the device is still the true line cut at the viewport's edge.
TEST_F(PrimitivesTest, FarPointsAreClippedAlongTheTrueLine) {
    const FarCase cases[] = {
        {"parallel, 500000 units out", false, 1000, 1000, 0, {1000, 0, 500, 250}},
        {"parallel, 5e9 units out", false, 1e7, 1e7, 0, {1000, 0, 500, 250}},
        {"parallel, 5e305 units out", false, 1e303, -1e303, 0, {500, 250, 1000, 500}},
        {"perspective, just short of the eye", true, 0.5, 0, 1.999999, {500, 250, 1000, 250}},
    };
    for (const FarCase& c : cases) {
        reset({});
        c.perspective ? perspective_view() : parallel_view();
        line_abs_3(c.x, c.y, c.z);
        expect_near(recorded_segments(), c.expected, c.name);
    }
}

struct BothWaysCase {
    const char* name;
    bool perspective;
    ViewVector from, to;
    RecordedSegment expected;
};

// The segment with its ends in a fixed order: the clip stage may hand a segment on reversed.
RecordedSegment unoriented(RecordedSegment s) {
    if (s.x1 < s.x0 || (s.x1 == s.x0 && s.y1 < s.y0)) s = {s.x1, s.y1, s.x0, s.y0};
    return s;
}

// Just short of the eye plane (z = 2) a point lies some 1e18 device units out: its direction is
// exact but a cut computed from it is not. Each segment reaches the device as the same segment
// whichever way it is drawn.
TEST_F(PrimitivesTest, SegmentsReachTheDeviceAlikeDrawnEitherWay) {
    const double eye = 2 - 1e-15;
    const BothWaysCase cases[] = {
        {"within the device", false, {-0.5, 0.5, 0}, {0.25, -0.75, 0}, {250, 125, 625, 437}},
        {"parallel, 5e9 units out", false, {0, 0, 0}, {1e7, 1e7, 0}, {500, 250, 1000, 0}},
        {"parallel, both ends far", false, {-1e7, 0, 0}, {1e7, 0, 0}, {0, 250, 1000, 250}},
        {"by the eye, right edge", true, {0, 0, 0}, {0.5, 0.25, eye}, {500, 250, 1000, 125}},
        {"by the eye, left edge", true, {0.2, 0, 0}, {-0.5, -0.25, eye}, {0, 400, 600, 250}},
        {"through the eye plane", true, {0.5, 0, 0}, {0.5, 0, 4}, {750, 250, 1000, 250}},
    };
    for (const BothWaysCase& c : cases) {
        std::vector<RecordedSegment> drawn[2];
        for (int way = 0; way < 2; ++way) {
            const ViewVector& a = way == 0 ? c.from : c.to;
            const ViewVector& b = way == 0 ? c.to : c.from;
            reset({});
            c.perspective ? perspective_view() : parallel_view();
            move_abs_3(a.x, a.y, a.z);
            line_abs_3(b.x, b.y, b.z);
            for (const RecordedSegment& s : recorded_segments())
                drawn[way].push_back(unoriented(s));
        }
        expect_near(drawn[0], c.expected, c.name);
        EXPECT_EQ(drawn[1], drawn[0]) << c.name << ", drawn back";
    }
}

TEST_F(PrimitivesTest, WithoutWindowClippingTheDeviceGetsTheLineCutToTheSixteenBitRange) {
    parallel_view(1, 1, 0);
    line_abs_3(100, 0.5, 0);  // to (50500, 125)
    ASSERT_EQ(recorded_segments().size(), 1u);
    const RecordedSegment s = recorded_segments()[0];
    EXPECT_EQ((std::vector<int>{s.x0, s.y0, s.x1}), (std::vector<int>{500, 250, 32767}));
    EXPECT_NEAR(s.y1, 250 - 125.0 * (32767 - 500) / 50000, 1);
}

TEST_F(PrimitivesTest, PerspectiveLinesThroughTheEyePlane) {
    // From W = 1 to W = -1: the part in front of the eye runs from x 750 out through the right
    // edge of the viewport.
    perspective_view(0);
    move_abs_3(0.5, 0, 0);
    line_abs_3(0.5, 0, 4);
    EXPECT_TRUE(recorded_segments().empty()) << "without window clipping nothing is drawn";

    reset({});
    perspective_view(1);
    move_abs_3(0.5, 0, 0);
    line_abs_3(0.5, 0, 4);
    expect_near(recorded_segments(), {750, 250, 1000, 250}, "through the eye plane");

    recorded_clear();
    move_abs_3(0.5, 0, 3);
    line_abs_3(-0.5, 0, 5);  // both ends behind the eye
    EXPECT_TRUE(recorded_segments().empty());
}

TEST_F(PrimitivesTest, FrontClippingCountsTheFrontPlaneAsInside) {
    set_view_depth(0.5, 1);  // W >= 0.5 is z <= 1
    set_front_clipping(1);
    perspective_view();
    move_abs_3(0.5, 0, 1);  // exactly on the front plane
    line_abs_3(0.5, 0, 0);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{750, 250, 1000, 250}}));

    recorded_clear();
    move_abs_3(0.5, 0, 1);
    line_abs_3(0.5, 0, 1.5);  // only touches the plane
    EXPECT_TRUE(recorded_segments().empty());

    marker_abs_3(0, 0, 1);  // a marker needs W beyond the front limit
    EXPECT_TRUE(recorded_segments().empty());
    marker_abs_3(0, 0, 0.5);
    EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{500, 250, 500, 250}}));
}

TEST_F(PrimitivesTest, MarkerIsDrawnWholeOrNotAtAll) {
    parallel_view();
    set_marker_symbol(2);
    marker_abs_3(1, 0, 0);  // on clip_xmax: the strokes reach beyond it, unclipped
    EXPECT_EQ(recorded_segments(),
              (std::vector<RecordedSegment>{{1000, 230, 1000, 270}, {960, 250, 1040, 250}}));
    recorded_clear();
    marker_abs_3(1.002, 0, 0);  // device x 1001
    EXPECT_TRUE(recorded_calls().empty());

    perspective_view();
    marker_abs_3(0, 0, 2);  // at the eye
    marker_abs_3(0, 0, 3);  // behind it
    EXPECT_TRUE(recorded_calls().empty());
}

TEST_F(PrimitivesTest, TextIsSentWholeAtTheCurrentPointOrNotAtAll) {
    parallel_view();
    move_abs_3(0.5, 0.5, 0);
    text("   ");
    text(" \t\n\v\f\r");
    text("");
    EXPECT_TRUE(recorded_calls().empty());
    text("  a");
    EXPECT_EQ(recorded_lines(), (std::vector<std::string>{"move 750 125", "text 750 125   a"}));
    double x, y, z;
    inquire_current_position_3(x, y, z);
    EXPECT_EQ((std::vector<double>{x, y, z}), (std::vector<double>{0.5, 0.5, 0}));

    recorded_clear();
    move_abs_3(-1.01, 0, 0);  // starts outside: suppressed, never cut
    text("label");
    EXPECT_TRUE(recorded_calls().empty());

    parallel_view(1, 1, 0);
    move_abs_3(100, 0, 0);  // beyond the 16-bit range, which no device can show
    text("far");
    EXPECT_TRUE(recorded_calls().empty());
}

TEST_F(PrimitivesTest, PerspectiveTextUsesTheDividedPoint) {
    perspective_view();
    move_abs_3(0.5, 0, 1);
    text("x");
    move_abs_3(0, 0, 3);
    text("behind");
    EXPECT_EQ(recorded_lines(), (std::vector<std::string>{"move 1000 250", "text 1000 250 x"}));
}

// An oblique parallel view in which z shows: world (x, y, z) lands at device
// (500 + 100 x, 250 - 100 (y - z)).
void oblique_view() {
    set_ndc_space_2(2, 1);
    set_viewport_3(0, 2, 0, 1, 0, 1);
    set_window(-5, 5, -2.5, 2.5);
    set_window_clipping(0);
    set_parallel_projection(0, 1, 1);
    begin_picture(1);
}

RecordedSegment seg(double x0, double y0, double z0, double x1, double y1, double z1) {
    auto dx = [](double x) { return static_cast<int>(500 + 100 * x); };
    auto dy = [](double y, double z) { return static_cast<int>(250 - 100 * (y - z)); };
    return {dx(x0), dy(y0, z0), dx(x1), dy(y1, z1)};
}

RecordedSegment dot(double x, double y, double z) {
    return seg(x, y, z, x, y, z);
}

struct FormCase {
    const char* name;
    std::function<void()> call;
    std::vector<RecordedSegment> expected;
    ViewVector position_after;
};

const double xs[] = {1, 0, -1};
const double ys[] = {0, 1, -1};
const double zs[] = {0, 0, 1};

TEST_F(PrimitivesTest, MultiPointFormsVisitTheirPointsFromTheCurrentPosition) {
    // Each case starts at the current position c = (1, 1, 1).
    const FormCase cases[] = {
        {"polyline_abs_3",
         [] { polyline_abs_3(xs, ys, zs, 3); },
         {seg(1, 0, 0, 0, 1, 0), seg(0, 1, 0, -1, -1, 1)},
         {-1, -1, 1}},
        {"polyline_abs_2",
         [] { polyline_abs_2(xs, ys, 3); },
         {seg(1, 0, 1, 0, 1, 1), seg(0, 1, 1, -1, -1, 1)},
         {-1, -1, 1}},
        {"polyline_rel_3",
         [] { polyline_rel_3(xs, ys, zs, 3); },
         {seg(2, 1, 1, 2, 2, 1), seg(2, 2, 1, 1, 1, 2)},
         {1, 1, 2}},
        {"polyline_rel_2",
         [] { polyline_rel_2(xs, ys, 3); },
         {seg(2, 1, 1, 2, 2, 1), seg(2, 2, 1, 1, 1, 1)},
         {1, 1, 1}},
        {"polygon_abs_3",
         [] { polygon_abs_3(xs, ys, zs, 3); },
         {seg(1, 0, 0, 0, 1, 0), seg(0, 1, 0, -1, -1, 1), seg(-1, -1, 1, 1, 0, 0)},
         {1, 0, 0}},
        {"polygon_abs_2",
         [] { polygon_abs_2(xs, ys, 3); },
         {seg(1, 0, 1, 0, 1, 1), seg(0, 1, 1, -1, -1, 1), seg(-1, -1, 1, 1, 0, 1)},
         {1, 0, 1}},
        {"polygon_rel_3",
         [] { polygon_rel_3(xs, ys, zs, 3); },
         {seg(2, 1, 1, 1, 2, 1), seg(1, 2, 1, 0, 0, 2), seg(0, 0, 2, 2, 1, 1)},
         {2, 1, 1}},
        {"polygon_rel_2",
         [] { polygon_rel_2(xs, ys, 3); },
         {seg(2, 1, 1, 2, 2, 1), seg(2, 2, 1, 1, 1, 1), seg(1, 1, 1, 2, 1, 1)},
         {2, 1, 1}},
        {"polymarker_abs_3",
         [] { polymarker_abs_3(xs, ys, zs, 3); },
         {dot(1, 0, 0), dot(0, 1, 0), dot(-1, -1, 1)},
         {-1, -1, 1}},
        {"polymarker_abs_2",
         [] { polymarker_abs_2(xs, ys, 3); },
         {dot(1, 0, 1), dot(0, 1, 1), dot(-1, -1, 1)},
         {-1, -1, 1}},
        {"polymarker_rel_3",
         [] { polymarker_rel_3(xs, ys, zs, 3); },
         {dot(2, 1, 1), dot(1, 2, 1), dot(0, 0, 2)},
         {0, 0, 2}},
        {"polymarker_rel_2",
         [] { polymarker_rel_2(xs, ys, 3); },
         {dot(2, 1, 1), dot(1, 2, 1), dot(0, 0, 1)},
         {0, 0, 1}},
        {"polyline of one point only moves", [] { polyline_abs_3(xs, ys, zs, 1); }, {}, {1, 0, 0}},
        {"polygon of one point closes on itself",
         [] { polygon_abs_3(xs, ys, zs, 1); },
         {dot(1, 0, 0)},
         {1, 0, 0}},
        {"no polymarkers", [] { polymarker_abs_3(xs, ys, zs, 0); }, {}, {1, 1, 1}},
        // Counts below the minimum do nothing and read nothing.
        {"polyline of none", [] { polyline_abs_3(nullptr, nullptr, nullptr, 0); }, {}, {1, 1, 1}},
        {"polygon of -1", [] { polygon_rel_2(nullptr, nullptr, -1); }, {}, {1, 1, 1}},
        {"polymarkers of -5",
         [] { polymarker_rel_3(nullptr, nullptr, nullptr, -5); },
         {},
         {1, 1, 1}},
    };
    for (const FormCase& c : cases) {
        reset({});
        oblique_view();
        move_abs_3(1, 1, 1);
        recorded_clear();
        c.call();
        EXPECT_EQ(recorded_segments(), c.expected) << c.name;
        double x, y, z;
        inquire_current_position_3(x, y, z);
        EXPECT_EQ((std::vector<double>{x, y, z}),
                  (std::vector<double>{c.position_after.x, c.position_after.y, c.position_after.z}))
            << c.name;
    }
}

}  // namespace
