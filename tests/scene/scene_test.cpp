// The scene code's requests to the viewing library, in world coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "device/keyboard.h"
#include "tests/scene/fake_viewing.h"

namespace {

using Calls = std::vector<std::string>;

// Gives each test fresh state. The application's settings, the points and the recorded calls are
// globals, so whatever one test leaves behind would otherwise show up in the next.
class Scene : public ::testing::Test {
   protected:
    void SetUp() override {
        // The reset has to precede compute_view_rotation, which stores its result in app.
        app = AppState{};
        points = PointStore{};
        scene_calls.clear();
        keyboard_use_script("");  // no key is ever waiting, whatever terminal runs the tests
        compute_view_rotation(3.0, 0.0, 0.0);  // looking along -x: r0 = x, r1 = y, r2 = z
    }

    // Appends to the store, so it relies on the reset in SetUp. last_point is an index, not a
    // count: three points give 2.
    static void set_points(const std::vector<Point3>& list) {
        for (const auto& p : list) {
            points.px.push_back(static_cast<float>(p.x));
            points.py.push_back(static_cast<float>(p.y));
            points.pz.push_back(static_cast<float>(p.z));
        }
        points.last_point = static_cast<std::int16_t>(list.size() - 1);
    }

    // Ties the label to a point by its index, counted from 0 in the order given to set_points.
    static void add_label(int point, const std::string& label) {
        points.label_point.push_back(static_cast<std::int16_t>(point));
        points.label_text.push_back(label);
        ++points.label_count;
    }

    // Each pair is a repeat count and a style value: {{2, 0x11}, {1, 0x21}} asks for two curves
    // with 0x11, then one with 0x21.
    static void set_styles(const std::vector<std::pair<long, std::int16_t>>& list) {
        for (const auto& [count, value] : list) {
            app.style_repeat[static_cast<std::size_t>(app.style_count)] = count;
            app.styles[static_cast<std::size_t>(app.style_count)] = value;
            ++app.style_count;
        }
    }

    // The calls of draw_data without the attribute settings at its start and end.
    static Calls drawing_calls() {
        Calls out;
        for (const auto& c : scene_calls) {
            if (c.rfind("move", 0) == 0 || c.rfind("line", 0) == 0 || c.rfind("marker", 0) == 0 ||
                c.rfind("text", 0) == 0)
                out.push_back(c);
        }
        return out;
    }
};

// With "-t" every visible point gets a line down to its foot in the XY plane; the feet are
// joined to the previous foot only while a curve is drawn as lines, never between markers.
TEST_F(Scene, DropLinesJoinTheFeetOfCurvesButNotOfMarkers) {
    struct Case {
        const char* name;
        std::vector<std::pair<long, std::int16_t>> styles;
        Calls calls;
    };
    const Case cases[] = {
        {"line curve",
         {},
         {"style 0", "color 0", "width 0", "move 2 0 1", "line 2 0 1", "line 2 0 0", "move 2 0 1",
          "line 2 1 1", "line 2 1 0", "line 2 0 0", "move 2 1 1", "line 2 2 1", "line 2 2 0",
          "line 2 1 0", "move 2 2 1", "width 1", "style 0", "color 0"}},
        {"markers",
         {{1, -0x23}},
         {"symbol 3", "color 2", "marker 2 0 1", "line 2 0 0", "move 2 0 1", "marker 2 1 1",
          "line 2 1 0", "move 2 1 1", "marker 2 2 1", "line 2 2 0", "move 2 2 1", "width 1",
          "style 0", "color 0"}},
    };
    for (const Case& c : cases) {
        // The framework runs SetUp once per test, not once per turn of this loop; without the call
        // the second case would add its points to those of the first.
        SetUp();
        set_points({{2, 0, 1}, {2, 1, 1}, {2, 2, 1}});
        set_styles(c.styles);
        app.opt_drop_lines = 1;
        draw_data();
        EXPECT_EQ(scene_calls, c.calls) << c.name;
    }
}

// One row: the style value, the attribute calls it must produce first, and the first call that
// draws or moves.
struct StyleCase {
    std::int16_t value;
    Calls attributes;
    const char* first_point;
};

class StyleValues : public Scene, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleValues, DigitsGiveWidthColourAndDashOrMarker) {
    set_points({{2, 0, 1}, {2, 1, 1}});
    set_styles({{1, GetParam().value}});
    draw_data();
    // Only as many leading calls are compared as the row lists; what follows them is left to other
    // tests.
    Calls head(scene_calls.begin(), scene_calls.begin() + GetParam().attributes.size());
    EXPECT_EQ(head, GetParam().attributes);
    EXPECT_EQ(drawing_calls().front(), GetParam().first_point);
}

// Read by hex digits, 0x123 gives width 1, colour 2 and, from the last digit 3, line style 2, one
// less than the digit; a last digit of 0 gives style 0 as well. Negative values select markers:
// -0x25 is symbol 5 in colour 2. Zero is a marker too, symbol 6 in colour 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StyleValues,
    ::testing::Values(StyleCase{0x123, {"style 2", "color 2", "width 1"}, "move 2 0 1"},
                      StyleCase{0x310, {"style 0", "color 1", "width 3"}, "move 2 0 1"},
                      StyleCase{-0x25, {"symbol 5", "color 2"}, "marker 2 0 1"},
                      StyleCase{0, {"symbol 6", "color 0"}, "marker 2 0 1"}));

struct VisibilityCase {
    Point3 p;
    bool visible;
};

class Visibility : public Scene, public ::testing::WithParamInterface<VisibilityCase> {};

// The observer is on the positive x axis, so a point's distance from the line of sight comes from
// y and z alone. At x = -2 the point on the axis is hidden, while the one at y = 1.5 passes beside
// the disc. The rows 0.9995 and 0.99 pin down the edge: the first, just under the surface in
// front, still counts as visible, the second, just within the outline behind, does not.
TEST_P(Visibility, SphereHidesWhatIsInsideOrBehindItsDisc) {
    const auto& p = GetParam().p;
    EXPECT_EQ(point_visible(p.x, p.y, p.z), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(Table, Visibility,
                         ::testing::Values(VisibilityCase{{-2, 0, 0}, false},
                                           VisibilityCase{{-2, 1.5, 0}, true},
                                           VisibilityCase{{0.5, 0, 0}, false},
                                           VisibilityCase{{0.9995, 0, 0}, true},
                                           VisibilityCase{{-1, 0, 1}, true},  // on the outline
                                           VisibilityCase{{-1, 0, 0.99}, false}));

TEST_F(Scene, HiddenPointsMoveButDrawNothingAndDropTheirLabel) {
    set_points({{2, 0, 0}, {-2, 0, 0}, {2, 0, 2}});
    add_label(1, "behind");
    add_label(2, "front");
    draw_data();
    // The hidden point is reached by a move instead of a line. Its label leaves no text, yet the
    // second move to the same place appears, as it does after a label that is drawn. The next line
    // then starts from the hidden point.
    EXPECT_EQ(drawing_calls(), (Calls{"move 2 0 0", "line 2 0 0", "move -2 0 0", "move -2 0 0",
                                      "line 2 0 2", "text front", "move 2 0 2"}));
}

TEST_F(Scene, BreaksEndCurvesAndStyleValuesServeInTurn) {
    set_points({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {2, 4, 0}});
    add_label(1, "a");
    add_label(2, "");  // a file break draws nothing
    add_label(3, "b");
    app.opt_break = 1;
    set_styles({{2, 0x11}, {1, 0x21}});
    draw_data();
    // Labels at points 1, 2 and 3 cut the five points into four curves: 0 to 1, then 2, 3 and 4
    // alone. The first two take 0x11 (colour 1), the third 0x21 (colour 2), and the last value
    // goes on serving the fourth. The final three calls put the attributes back.
    EXPECT_EQ(scene_calls,
              (Calls{"style 0", "color 1", "width 0", "move 2 0 0", "line 2 0 0", "line 2 1 0",
                     "text a",  "style 0", "color 1", "width 0",    "move 2 2 0", "line 2 2 0",
                     "text ",   "style 0", "color 2", "width 0",    "move 2 3 0", "line 2 3 0",
                     "text b",  "style 0", "color 2", "width 0",    "move 2 4 0", "line 2 4 0",
                     "width 1", "style 0", "color 0"}));
}

TEST_F(Scene, WithoutBreaksLabelsAreDrawnAndTheCurveGoesOn) {
    set_points({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
    add_label(1, "mid");
    draw_data();
    // The text is followed by a move back to its point, so that the next line starts there and not
    // at the end of the text.
    EXPECT_EQ(drawing_calls(), (Calls{"move 2 0 0", "line 2 0 0", "line 2 1 0", "text mid",
                                      "move 2 1 0", "line 2 2 0"}));
}

TEST_F(Scene, RepeatCountsZeroServesNoCurveNegativeServesAll) {
    set_points({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
    // Labels at points 0 and 1, with breaks on, make three curves of one point each.
    add_label(0, "x");
    add_label(1, "y");
    app.opt_break = 1;
    set_styles({{0, 0x11}, {-2, 0x31}, {1, 0x41}});
    draw_data();
    int colour3 = 0, colour4 = 0, colour1 = 0;
    for (const auto& c : scene_calls) {
        colour1 += c == "color 1";
        colour3 += c == "color 3";
        colour4 += c == "color 4";
    }
    EXPECT_EQ(colour1, 0);
    EXPECT_EQ(colour3, 4);  // three curves, then once more when the points have run out
    EXPECT_EQ(colour4, 0);
}

TEST_F(Scene, RemainingRepeatsAfterTheDataRunOutOnlySetAttributes) {
    set_points({{2, 0, 0}, {2, 1, 0}});
    set_styles({{3, 0x52}});
    draw_data();
    // The single curve uses one of three repeats. The attributes are then set one more time, not
    // twice, before the closing reset.
    EXPECT_EQ(scene_calls,
              (Calls{"style 1", "color 5", "width 0", "move 2 0 0", "line 2 0 0", "line 2 1 0",
                     "style 1", "color 5", "width 0", "width 1", "style 0", "color 0"}));
}

// A key waiting when the data's turn comes leaves them out, and the user is told so.
TEST_F(Scene, AWaitingKeyStopsTheDataAndSaysHowManyWereDrawn) {
    set_points({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
    // Replaces the empty script from SetUp, so a key is already waiting when draw_data begins.
    keyboard_use_script("x");
    ::testing::internal::CaptureStderr();
    draw_data();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "drawing stopped by a key press: 0 of 3 points drawn\n");
    EXPECT_EQ(drawing_calls(), Calls{});
    EXPECT_TRUE(keyboard_key_waiting());  // left for the key commands

    // With no key waiting the same points are drawn without a message, which shows that the notice
    // depends on the key alone.
    keyboard_use_script("");
    ::testing::internal::CaptureStderr();
    draw_data();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// SetUp places the observer at (3, 0, 0), so the rotation is the identity and the other tests can
// use world coordinates as view coordinates.
TEST_F(Scene, ViewRotationRowsForAnObserverOnTheXAxis) {
    const double expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(app.view_rotation[i][k], expected[i][k], 1e-15);
}

TEST_F(Scene, ViewRotationFirstRowPointsAtTheObserver) {
    // The squared length is 4 + 12 + 1 = 17, so the first row must be this vector divided by the
    // root of 17.
    compute_view_rotation(2.0, -2.0 * std::sqrt(3.0), 1.0);
    double len = std::sqrt(17.0);
    EXPECT_NEAR(app.view_rotation[0][0], 2.0 / len, 1e-12);
    EXPECT_NEAR(app.view_rotation[0][1], -2.0 * std::sqrt(3.0) / len, 1e-12);
    EXPECT_NEAR(app.view_rotation[0][2], 1.0 / len, 1e-12);
    EXPECT_NEAR(app.view_rotation[1][2], 0.0, 1e-15);  // r1 is horizontal
    EXPECT_GT(app.view_rotation[2][2], 0.0);           // r2 points upward
}

TEST_F(Scene, SphereOutlineIs72SegmentsStartingFiveDegreesPastTheTop) {
    app.sphere_radius = 2.0;
    draw_sphere();
    // Two attribute calls, then one move and 72 lines, each spanning 5 degrees.
    ASSERT_EQ(scene_calls.size(), 2u + 73u);
    EXPECT_EQ(scene_calls[0], "color 0");
    EXPECT_EQ(scene_calls[1], "width 1");
    char first[64];
    // Formatted with %g like the recorder, so both sides round alike. Five degrees is pi / 36, and
    // with radius 2 the line reads "move 0 -0.174311 1.99239".
    std::snprintf(first, sizeof first, "move %g %g %g", 0.0, -2 * std::sin(M_PI / 36),
                  2 * std::cos(M_PI / 36));
    EXPECT_EQ(scene_calls[2], first);
    EXPECT_EQ(scene_calls.back().substr(0, 4), "line");
}

// The colour is the middle digit of 0x131. With a negative first value no colour call is made, so
// the width comes first.
TEST_F(Scene, SphereTakesTheFirstStyleColourOnlyWhenPositive) {
    set_styles({{1, 0x131}});
    draw_sphere();
    EXPECT_EQ(scene_calls[0], "color 3");
    scene_calls.clear();
    app.styles[0] = -0x31;
    draw_sphere();
    EXPECT_EQ(scene_calls[0], "width 1");
}

TEST_F(Scene, FrameAxesMeetAtTheAxisOrigin) {
    // The ranges are chosen to show where the axes cross. The z range contains 0, so they meet at
    // z = 0; x from 1 to 3 and y from -2 to -1 do not, and there the minimum is taken, which gives
    // (1, -2, 0).
    points.xmin = 1, points.xmax = 3, points.ymin = -2, points.ymax = -1, points.zmin = -1,
    points.zmax = 1;
    app.opt_frame = 1;
    draw_frame();
    // One colour call and three axes of a move and a line each, then a second colour call and 16
    // calls for the box.
    ASSERT_EQ(scene_calls.size(), 1u + 6u + 1u + 16u);
    EXPECT_EQ(Calls(scene_calls.begin(), scene_calls.begin() + 7),
              (Calls{"color 1", "move 1 -2 0", "line 3 -2 0", "move 1 -2 0", "line 1 -1 0",
                     "move 1 -2 -1", "line 1 -2 1"}));
    EXPECT_EQ(scene_calls[7], "color 5");
    EXPECT_EQ(scene_calls[8], "move 1 -2 -1");
    EXPECT_EQ(scene_calls.back(), "line 1 -2 1");
}

TEST_F(Scene, FrameIsDrawnOnlyWhenAskedFor) {
    draw_frame();
    EXPECT_TRUE(scene_calls.empty());
}

}  // namespace
