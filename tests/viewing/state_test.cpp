// Start values of the state record and the inquiries.
#include "tests/viewing/viewing_fixture.h"

namespace {

using StateTest = ViewingTest;

TEST_F(StateTest, InquiriesReportTheStartValues) {
    double a, b, c, d, e, f;
    inquire_window(a, b, c, d);
    EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{0, 1, 0, 1}));
    inquire_viewport_3(a, b, c, d, e, f);
    EXPECT_EQ((std::vector<double>{a, b, c, d, e, f}), (std::vector<double>{0, 1, 0, 1, 0, 1}));
    inquire_ndc_space_3(a, b, c);
    EXPECT_EQ((std::vector<double>{a, b, c}), (std::vector<double>{1, 1, 1}));
    inquire_current_position_3(a, b, c);
    EXPECT_EQ((std::vector<double>{a, b, c}), (std::vector<double>{0, 0, 0}));
    // These start with values other than the expected ones, so an inquiry that returns the right
    // result but leaves its argument untouched fails.
    std::int16_t symbol = 0, style = 7, width = 7;
    EXPECT_EQ(inquire_marker_symbol(symbol), 1);
    EXPECT_EQ(symbol, 1);
    EXPECT_EQ(inquire_line_style(style), 0);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(inquire_line_width(width), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(inquire_picture_open(), 0);
    EXPECT_TRUE(recorded_calls().empty()) << "inquiries must not open the device";
}

// The width 0.5 pulls xmax down from 1 to 0.5, while the height 2 leaves ymax at 1: an edge is
// lowered to fit but not raised to fill the space. The depth stays 1, since the two-dimensional
// form doesn't set it.
TEST_F(StateTest, NdcSpaceLowersOnlyTheViewportEdgesBeyondIt) {
    set_ndc_space_2(0.5, 2);
    double xmin, xmax, ymin, ymax, w, h, depth;
    inquire_viewport_2(xmin, xmax, ymin, ymax);
    EXPECT_EQ((std::vector<double>{xmin, xmax, ymin, ymax}), (std::vector<double>{0, 0.5, 0, 1}));
    inquire_ndc_space_3(w, h, depth);
    EXPECT_EQ((std::vector<double>{w, h, depth}), (std::vector<double>{0.5, 2, 1}));
}

// The position is moved away from the origin first, so that the zeros read after the picture
// begins prove a reset and not just the start values.
TEST_F(StateTest, BeginPictureOpensThePictureAndMovesToTheOrigin) {
    set_left_handed(1);
    move_abs_3(3, 4, 5);
    double x, y, z;
    inquire_current_position_3(x, y, z);
    EXPECT_EQ((std::vector<double>{x, y, z}), (std::vector<double>{3, 4, 5}))
        << "z is reported as given, not multiplied by the handedness";
    begin_picture(1);
    EXPECT_EQ(inquire_picture_open(), 1);
    inquire_current_position_3(x, y, z);
    EXPECT_EQ((std::vector<double>{x, y, z}), (std::vector<double>{0, 0, 0}));
    inquire_current_position_2(x, y);
    EXPECT_EQ((std::vector<double>{x, y}), (std::vector<double>{0, 0}));
    std::int16_t style, width;
    EXPECT_EQ(inquire_line_style(style), 0);
    // The start value was 0; beginning the picture is what makes the width 1, while the style
    // stays 0.
    EXPECT_EQ(inquire_line_width(width), 1);
    end_picture();
    EXPECT_EQ(inquire_picture_open(), 0);
}

}  // namespace
