// The shared cairo renderer on an image surface of any pixel size, as the raster devices use it:
// the scale from device units to pixels, the background, strokes in palette colours and labels.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/palette.h"

namespace {

// The pixel (x, y) of an ARGB32 surface, premultiplied, as 0xAARRGGBB.
std::uint32_t pixel(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    Canvas(int w, int h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
    }
    ~Canvas() {
        cpic_finish();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

TEST(CairoPicture, DrawsInDeviceUnitsScaledToThePixels) {
    // 200 by 100 device units on 100 by 50 pixels.
    Canvas c(100, 50);
    cpic_begin(c.cr, 200, 100, 0.5, picture_background::none);
    cpic_select_color(1);
    cpic_line_width(2);  // 6 units, 3 pixels
    cpic_draw_line(0, 50, 199, 50);
    cpic_end_picture();
    EXPECT_EQ(cpic_status(), CAIRO_STATUS_SUCCESS);
    const PaletteColor& red = palette_color(1);
    std::uint32_t expected = 0xff000000u | red.red << 16 | red.green << 8 | red.blue;
    EXPECT_EQ(pixel(c.surface, 50, 25), expected);
    EXPECT_EQ(pixel(c.surface, 50, 24), expected);
    EXPECT_EQ(pixel(c.surface, 50, 21), 0u) << "the line is 3 pixels wide";
    EXPECT_EQ(pixel(c.surface, 0, 0), 0u) << "no background: transparent";
}

TEST(CairoPicture, AWhiteBackgroundCoversTheSurfaceAgainEachPicture) {
    // The drawing area ends inside the last pixel (2399 units at 0.5 are 1199.5 pixels).
    Canvas c(30, 20);
    cpic_begin(c.cr, 59, 39, 0.5, picture_background::white);
    cpic_draw_line(0, 0, 58, 38);
    cpic_end_picture();
    EXPECT_EQ(pixel(c.surface, 29, 0), 0xffffffffu);
    EXPECT_EQ(pixel(c.surface, 29, 19) >> 24, 0xffu);
    cpic_begin(c.cr, 59, 39, 0.5, picture_background::white);
    cpic_end_picture();
    EXPECT_EQ(pixel(c.surface, 15, 10), 0xffffffffu) << "the former line is painted over";
    cpic_begin(c.cr, 59, 39, 0.5, picture_background::none);
    cpic_end_picture();
    EXPECT_EQ(pixel(c.surface, 15, 10), 0u) << "no background clears the pixels";
}

TEST(CairoPicture, ALabelHasInkAboveItsBaselineRightOfItsPoint) {
    // 300 units (an inch) on 300 pixels: the label is 54.3 pixels high.
    Canvas c(300, 200);
    cpic_begin(c.cr, 300, 200, 1.0, picture_background::none);
    cpic_move(100, 150);
    cpic_text("HH");
    cpic_end_picture();
    int ink_above = 0, ink_below = 0, ink_left = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if ((pixel(c.surface, x, y) >> 24) > 128) {
                (y < 150 ? ink_above : ink_below) += 1;
                ink_left += x < 100;
            }
    EXPECT_GT(ink_above, 500);
    EXPECT_EQ(ink_below, 0) << "H has nothing below the baseline";
    EXPECT_EQ(ink_left, 0);
    // The cap height of a Helvetica-like face is about 0.72 of its size: 39 pixels.
    int top = 150;
    for (int y = 0; y < 150 && top == 150; ++y)
        for (int x = 100; x < 300; ++x)
            if ((pixel(c.surface, x, y) >> 24) > 128) top = y;
    EXPECT_NEAR(150 - top, 39, 3);
}

// Labels have Helvetica-Bold's metrics, as the PostScript, PDF and SVG labels: "Moscow" is 3945
// thousandths of the size wide there (M 833, o 611, s 556, c 556, o 611, w 778), 214 pixels at
// 54.3; its ink starts and ends within a few pixels of that advance. A wider face (DejaVu Sans
// Bold, 16 % wider) falls outside.
TEST(CairoPicture, LabelsHaveHelveticaBoldMetrics) {
    Canvas c(400, 100);
    cpic_begin(c.cr, 400, 100, 1.0, picture_background::none);
    cpic_move(50, 80);
    cpic_text("Moscow");
    cpic_end_picture();
    int left = 400, right = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if ((pixel(c.surface, x, y) >> 24) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR(left, 50, 5);
    EXPECT_NEAR(right + 1 - 50, 3945 * 0.0543, 8);
}

}  // namespace
