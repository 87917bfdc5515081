// orbel-png's PNG encoding against cairo's own (libpng's) encoding of the same surface: both files
// decoded by ImageMagick give the same pixels, colour and alpha, for each kind of picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>

#include "drivers/shared/png_encode.h"
#include "tests/support/png_image.h"
#include "tests/support/process.h"

namespace {

struct EncodeCase {
    const char* name;
    cairo_format_t format;
    int width, height;
    std::function<void(cairo_t*)> draw;
    const char* color_type;  // what the file's header says ("3" indexed, "2" RGB, "6" RGBA)
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

// Flat colours without antialiasing: a handful of pixel values.
void flat_boxes(cairo_t* cr, double alpha) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double colors[][3] = {{1, 1, 1}, {0.75, 0, 0}, {0, 0.2, 0.8}, {0, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        cairo_set_source_rgba(cr, colors[k][0], colors[k][1], colors[k][2], alpha);
        cairo_rectangle(cr, 7 * k, 3 * k, 20, 11);
        cairo_fill(cr);
    }
}

// A gradient across, in more than 256 colours, each pixel's alpha `alpha` or, below 0, falling
// from 1 to 0 down the image.
void gradient(cairo_t* cr, double alpha) {
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) {
            cairo_set_source_rgba(cr, x / 299.0, (x % 17) / 16.0, y / 39.0,
                                  alpha < 0 ? 1 - y / 39.0 : alpha);
            cairo_rectangle(cr, x, y, 1, 1);
            cairo_fill(cr);
        }
    }
}

// 256 distinct greens, one a pixel on 16 rows of 16, and `extra` more pixels in a 17th row: the
// first of them in a colour beyond those, the last pixel of the image, and the rest white.
void palette_edge(cairo_t* cr, bool extra) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int k = 0; k < 256; ++k) {
        cairo_set_source_rgb(cr, 0.5, k / 255.0, 0.25);
        cairo_rectangle(cr, k % 16, k / 16, 1, 1);
        cairo_fill(cr);
    }
    if (extra) {
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 15, 16, 1, 1);
        cairo_fill(cr);
    }
}

class PngEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PngEncode, DecodesAsCairosOwnEncoding) {
    const EncodeCase& c = GetParam();
    TempDir dir;
    cairo_surface_t* surface = cairo_image_surface_create(c.format, c.width, c.height);
    cairo_t* cr = cairo_create(surface);
    c.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    std::filesystem::path ours = dir.path() / "ours.png", reference = dir.path() / "cairo.png";
    std::FILE* out = std::fopen(ours.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(png_encode_surface(surface, {300, "t\xc3\xadtulo", "test"}, out));
    std::fclose(out);
    ASSERT_EQ(cairo_surface_write_to_png(surface, reference.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);

    PngImage a = png_read(ours, dir.path()), b = png_read(reference, dir.path());
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_TRUE(a.rgb == b.rgb) << "the colours differ";
    EXPECT_EQ(a.has_alpha, b.has_alpha);
    EXPECT_TRUE(a.alpha == b.alpha) << "the alpha channels differ";
    std::string report = png_report(ours);
    EXPECT_NE(report.find(std::string("png:IHDR.color-type-orig: ") + c.color_type),
              std::string::npos)
        << report;
    // The title in Latin-1 (tEXt), beside the program; the surface's pHYs at 300 per inch.
    std::vector<std::string> texts;
    std::string phys;
    for (const auto& chunk : png_chunks(dir.read("ours.png"))) {
        if (chunk.type == "tEXt") texts.push_back(chunk.data);
        if (chunk.type == "pHYs") phys = chunk.data;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("Title\0t\xedtulo", 12),
                                               std::string("Software\0test", 13)}));
    // 11811 pixels per metre, twice, and the metre as the unit.
    EXPECT_EQ(phys, std::string("\0\0\x2e\x23\0\0\x2e\x23\x01", 9));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PngEncode,
    ::testing::Values(EncodeCase{"FewColoursIndexed", CAIRO_FORMAT_RGB24, 60, 30,
                                 [](cairo_t* cr) { flat_boxes(cr, 1.0); }, "3"},
                      EncodeCase{"OnePixel", CAIRO_FORMAT_RGB24, 1, 1,
                                 [](cairo_t* cr) {
                                     cairo_set_source_rgb(cr, 0.5, 0.25, 1);
                                     cairo_paint(cr);
                                 },
                                 "3"},
                      EncodeCase{"FewColoursPartlyTransparent", CAIRO_FORMAT_ARGB32, 60, 30,
                                 [](cairo_t* cr) { flat_boxes(cr, 0.6); }, "3"},
                      EncodeCase{"FullPaletteIndexed", CAIRO_FORMAT_RGB24, 16, 16,
                                 [](cairo_t* cr) { palette_edge(cr, false); }, "3"},
                      EncodeCase{"OneColourBeyondThePaletteInTheLastPixel", CAIRO_FORMAT_RGB24, 16,
                                 17, [](cairo_t* cr) { palette_edge(cr, true); }, "2"},
                      EncodeCase{"ManyColoursTrueColour", CAIRO_FORMAT_RGB24, 300, 40,
                                 [](cairo_t* cr) { gradient(cr, 1.0); }, "2"},
                      EncodeCase{"ManyColoursOpaqueWithAlphaChannel", CAIRO_FORMAT_ARGB32, 300, 40,
                                 [](cairo_t* cr) { gradient(cr, 1.0); }, "2"},
                      EncodeCase{"ManyColoursEveryAlpha", CAIRO_FORMAT_ARGB32, 300, 40,
                                 [](cairo_t* cr) { gradient(cr, -1.0); }, "6"}),
    [](const auto& info) { return std::string(info.param.name); });

// A title beyond Latin-1 goes into an international text chunk, in UTF-8.
TEST(PngEncode, ATitleBeyondLatin1IsInternationalText) {
    TempDir dir;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    std::FILE* out = std::fopen((dir.path() / "t.png").c_str(), "wb");
    EXPECT_TRUE(png_encode_surface(surface, {150, "\xe6\x97\xa5\xe6\x9c\xac", "x"}, out));
    std::fclose(out);
    cairo_surface_destroy(surface);
    std::string itxt;
    for (const auto& chunk : png_chunks(dir.read("t.png")))
        if (chunk.type == "iTXt") itxt = chunk.data;
    // Keyword, its end, no compression (flag, method), empty language and translation.
    EXPECT_EQ(itxt, std::string("Title\0\0\0\0\0\xe6\x97\xa5\xe6\x9c\xac", 16));
}

TEST(PngEncode, AnotherFormatIsRefused) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    TempDir dir;
    std::FILE* out = std::fopen((dir.path() / "a8.png").c_str(), "wb");
    EXPECT_FALSE(png_encode_surface(surface, {}, out));
    std::fclose(out);
    cairo_surface_destroy(surface);
}

}  // namespace
