// orbel-tty on a pseudo-terminal that plays a terminal with or without sixel images: which
// picture the program chooses, and its sixel images as libsixel's sixel2png decodes them,
// compared with orbel-png's picture of the same view at the same pixel size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drivers/shared/palette.h"
#include "drivers/tty/sixel_image.h"
#include "tests/support/png_image.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"
#include "tests/support/pty_terminal.h"

namespace {

const std::string orbel_tty = ORBEL_TTY;
constexpr char right_key[] = "\x1b[C";

// Six points on the axes two units out, as blue markers round the black sphere outline.
constexpr char six_points[] = "2 0 0\n0 2 0\n-2 0 0\n0 -2 0\n0 0 2\n0 0 -2\n";

bool has_image(const std::string& out) {
    return !sixel_images(out).empty() || !kitty_images(out).empty();
}

// The first kitty image in `out` as a picture, or why it is none.
PngImage first_kitty_image(const std::string& out) {
    PngImage image;
    const std::vector<KittyImage> images = kitty_images(out);
    if (images.empty() || images.front().rgb.empty()) {
        image.error = "no kitty image that can be read";
        return image;
    }
    image.width = images.front().width;
    image.height = images.front().height;
    image.rgb = images.front().rgb;
    return image;
}

bool shows_picture(const std::string& out) {
    return has_image(out) || has_braille(out);
}

// The sixel image decoded by sixel2png and read back by ImageMagick.
PngImage decode(const std::string& image, const TempDir& dir, const std::string& name) {
    dir.write(name + ".six", image);
    const std::string png = (dir.path() / (name + ".png")).string();
    RunResult r = run_tool("sixel2png", "libsixel-bin",
                           {"-i", (dir.path() / (name + ".six")).string(), "-o", png});
    PngImage decoded;
    if (r.status != 0) {
        decoded.error = "sixel2png: " + r.err;
        return decoded;
    }
    return png_read(png, dir.path());
}

// Runs orbel-tty on `data` with `args`, waits for its first picture and quits; the terminal's
// output.
std::string first_picture(const TempDir& dir, const std::vector<std::string>& args,
                          PtyTerminalSize size, PtyAnswers answers) {
    PtyTerminal terminal(orbel_tty, args, dir.path(), size, answers);
    EXPECT_TRUE(terminal.wait_for(shows_picture)) << dir.read("errors.txt");
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), 0) << dir.read("errors.txt");
    return terminal.output();
}

// --- which picture -----------------------------------------------------------------------------

struct DetectionCase {
    const char* name;
    PtyAnswers answers;
    const char* config;       // VECTOTY.CFG, none when empty
    const char* picture;      // "sixel", "kitty" or "braille"
    const char* errors = "";  // the reason for the picture, said on the error stream
};

class TtyDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(TtyDetection, ChoosesThePicture) {
    const DetectionCase& c = GetParam();
    TempDir dir;
    dir.write("six.dat", six_points);
    if (*c.config) dir.write("VECTOTY.CFG", c.config);
    PtyTerminalSize size{100, 36, 1000, 720};
    const std::string out = first_picture(dir, {"six.dat", "-m", "-35"}, size, c.answers);
    const std::string picture = c.picture;
    EXPECT_EQ(!sixel_images(out).empty(), picture == "sixel");
    EXPECT_EQ(!kitty_images(out).empty(), picture == "kitty");
    EXPECT_EQ(has_braille(out), picture == "braille");
    EXPECT_NE(dir.read("report.txt").find("scale factor 1.000000\n"), std::string::npos);
    const std::string reason = "the terminal does not show ";
    EXPECT_EQ(dir.read("errors.txt").find(reason) != std::string::npos, *c.errors != 0);
    if (*c.errors) {
        EXPECT_NE(dir.read("errors.txt").find(c.errors), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TtyDetection,
    ::testing::Values(
        DetectionCase{"SixelTerminal", PtyAnswers::sixel, "", "sixel"},
        DetectionCase{"KittyTerminal", PtyAnswers::kitty, "", "kitty"},
        DetectionCase{"TerminalWithoutImages", PtyAnswers::plain, "", "braille"},
        DetectionCase{"TerminalThatNeverAnswers", PtyAnswers::silent, "", "braille"},
        DetectionCase{"AutoOnSixelTerminal", PtyAnswers::sixel, "-p auto\n", "sixel"},
        DetectionCase{"BrailleForced", PtyAnswers::sixel, "-p braille\n", "braille"},
        DetectionCase{"SixelForcedOnATerminalWithout", PtyAnswers::plain, "-p sixel\n", "braille",
                      "the terminal does not show sixel images: the picture is drawn in braille\n"},
        DetectionCase{"SixelForcedOnKitty", PtyAnswers::kitty, "-p sixel\n", "braille",
                      "the terminal does not show sixel images: the picture is drawn in braille\n"},
        DetectionCase{"KittyForcedOnASixelTerminal", PtyAnswers::sixel, "-p kitty\n", "braille",
                      "the terminal does not show kitty images: the picture is drawn in braille\n"},
        DetectionCase{"SixelForcedSilent", PtyAnswers::silent, "+p sixel\n", "sixel"},
        DetectionCase{"KittyForcedSilent", PtyAnswers::silent, "-p kitty\n", "kitty"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TtyPixels, AnUnknownPictureKindIsAnIllegalParameter) {
    TempDir dir;
    dir.write("six.dat", six_points);
    dir.write("VECTOTY.CFG", "-p pixels\n");
    RunResult r = run_program(orbel_tty, {"six.dat"}, in_dir(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "illegal parameter pixels in configuration file VECTOTY.CFG\n");
}

// --- the image ---------------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    PtyTerminalSize terminal;
    int width, height;  // of the image
};

class TtyImageSize : public ::testing::TestWithParam<SizeCase> {};

// The image fills the text area but its last line, the message line.
TEST_P(TtyImageSize, FillsTheTextAreaAboveTheMessageLine) {
    const SizeCase& c = GetParam();
    TempDir dir;
    dir.write("six.dat", six_points);
    dir.write("VECTOTY.CFG", "-p sixel\n");
    const std::string out = first_picture(dir, {"six.dat"}, c.terminal, PtyAnswers::sixel);
    const std::vector<std::string> images = sixel_images(out);
    ASSERT_FALSE(images.empty());
    PngImage image = decode(images.front(), dir, "first");
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Sources, TtyImageSize,
                         ::testing::Values(
                             // TIOCGWINSZ's pixel fields, even when the terminal answers otherwise.
                             SizeCase{"PixelFields", {100, 36, 1000, 720, 640, 480}, 1000, 700},
                             // The answer to the text-area-size request.
                             SizeCase{"SizeAnswer", {80, 30, 0, 0, 720, 480}, 720, 464},
                             // Neither: ten by twenty pixels a cell.
                             SizeCase{"DefaultCell", {80, 30, 0, 0, 0, 0}, 800, 580}),
                         [](const auto& info) { return std::string(info.param.name); });

// Grey ink (the black sphere outline, anti-aliased): every channel alike and dark enough.
bool grey_ink(const PngImage& image, int x, int y) {
    if (!image.inside(x, y)) return false;
    const unsigned char* p = image.pixel(x, y);
    const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    return spread < 12 && image.ink(x, y) > 0.3;
}

bool grey_ink_near(const PngImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (grey_ink(image, x + dx, y + dy)) return true;
    return false;
}

// The sphere outline (and the black marker strokes) lie where orbel-png puts them for the same
// view and the same picture size in pixels: 1000 by 700, the drawing area of both.
// The first image in `out` as the terminal that `answers` plays reads it.
PngImage first_image(const std::string& out, PtyAnswers answers, const TempDir& dir) {
    if (answers == PtyAnswers::kitty) return first_kitty_image(out);
    const std::vector<std::string> images = sixel_images(out);
    if (images.empty()) {
        PngImage none;
        none.error = "no sixel image";
        return none;
    }
    return decode(images.front(), dir, "first");
}

// The picture as each image protocol sends it.
class TtyPicture : public ::testing::TestWithParam<PtyAnswers> {};

TEST_P(TtyPicture, TheSphereOutlineWhereOrbelPngPutsIt) {
    TempDir dir;
    dir.write("six.dat", six_points);
    const std::string out =
        first_picture(dir, {"six.dat", "-m", "-35"}, {100, 36, 1000, 720}, GetParam());
    PngImage tty = first_image(out, GetParam(), dir);
    ASSERT_EQ(tty.error, "");

    dir.write("png.cfg", "-r 96\n-s 10.4166667 7.2916667\n");
    RunResult r = run_program(orbel_program_path("orbel-png"), {"six.dat", "-m", "-35", "&png.cfg"},
                              in_dir(dir.path()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    PngImage png = png_read(dir.path() / "six.png", dir.path());
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, tty.width);
    ASSERT_EQ(png.height, tty.height);

    int outline = 0, missing = 0, extra = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            if (grey_ink(png, x, y)) {
                ++outline;
                if (!grey_ink_near(tty, x, y)) ++missing;
            }
            if (grey_ink(tty, x, y) && !grey_ink_near(png, x, y)) ++extra;
        }
    }
    EXPECT_GT(outline, 600);  // a circle of some 200 pixels' radius
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(extra, 0);
}

// kitty: each picture replaces the one before (the old image is deleted before the new one is
// sent), the terminal is asked not to answer, and after Q no image is left.
TEST(TtyKitty, EachPictureReplacesTheLastAndNoneIsLeftAfterTheEnd) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    PtyTerminal terminal(orbel_tty, {"cities.dat", "-ll", "-f", "-m", "-13"}, dir.path(),
                         {100, 36, 1000, 720}, PtyAnswers::kitty);
    ASSERT_TRUE(terminal.wait_for(has_image));
    terminal.type(right_key);
    EXPECT_TRUE(
        terminal.wait_for([](const std::string& out) { return kitty_images(out).size() == 2; }));
    terminal.type("Q");
    EXPECT_EQ(terminal.wait_exit(), 0);
    const std::string& out = terminal.output();
    const std::vector<KittyImage> images = kitty_images(out);
    ASSERT_EQ(images.size(), 2u);
    for (const KittyImage& image : images) {
        EXPECT_EQ(image.width, 1000);
        EXPECT_EQ(image.height, 700);
        EXPECT_FALSE(image.rgb.empty());
        EXPECT_NE(image.keys.find("q=2"), std::string::npos);
        EXPECT_NE(image.keys.find("i=1"), std::string::npos);
    }
    const std::string remove = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
    const std::size_t second = out.rfind("\x1b_Ga=T");
    const std::size_t first = out.find("\x1b_Ga=T");
    ASSERT_NE(first, second);
    EXPECT_NE(out.rfind(remove, second), std::string::npos);
    EXPECT_GT(out.rfind(remove, second), first);
    // After the last image: deleted, then the normal screen.
    const std::size_t removed = out.find(remove, second);
    ASSERT_NE(removed, std::string::npos);
    EXPECT_LT(removed, out.rfind("\x1b[?1049l"));
    EXPECT_NE(dir.read("report.txt").find("last viewpoint was ("), std::string::npos);
}

// How far (in channel units) a pixel lies from the nearest blend of palette colour c with white,
// and that c.
struct NearestBlend {
    double distance;
    int color;
};

NearestBlend nearest_blend(const unsigned char* p) {
    NearestBlend best{1e9, -1};
    for (int c = 0; c < palette_color_count; ++c) {
        const PaletteColor& k = palette_color(static_cast<std::int16_t>(c));
        const double d[3] = {k.red - 255.0, k.green - 255.0, k.blue - 255.0};
        const double v[3] = {p[0] - 255.0, p[1] - 255.0, p[2] - 255.0};
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double t = std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd, 0.0, 1.0);
        double e = 0;
        for (int i = 0; i < 3; ++i)
            e += (v[i] - t * d[i]) * (v[i] - t * d[i]);
        if (std::sqrt(e) < best.distance) best = {std::sqrt(e), c};
    }
    return best;
}

// Each pixel is white, a palette colour or a blend of one with white (anti-aliasing), and the
// labels and markers (colour 1) and the frame's box (colour 5) show their own colours.
TEST_P(TtyPicture, StrokesAndLabelsInThePaletteColours) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    const std::string out = first_picture(dir, {"cities.dat", "-ll", "-f", "-m", "-13"},
                                          {100, 36, 1000, 720}, GetParam());
    PngImage image = first_image(out, GetParam(), dir);
    ASSERT_EQ(image.error, "");
    // Sixel colour registers are set in whole percent: a channel comes back within 1.3 of its
    // value.
    const PaletteColor& red = palette_color(1);
    auto is_red = [&red](const unsigned char* p) {
        return std::abs(p[0] - red.red) <= 2 && std::abs(p[1] - red.green) <= 2 &&
               std::abs(p[2] - red.blue) <= 2;
    };
    int exact_red = 0, off_palette = 0, orange = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            if (is_red(p)) ++exact_red;
            const NearestBlend blend = nearest_blend(p);
            // The few pixels where two strokes cross blend two colours.
            if (blend.distance > 24) ++off_palette;
            if (blend.color == 5 && image.ink(x, y) > 0.2) ++orange;
        }
    }
    EXPECT_GT(exact_red, 300);  // the solid strokes of the names' letters
    EXPECT_GT(orange, 500);     // twelve edges of the box
    EXPECT_LT(off_palette, 50);
}

// With -m in the configuration file every stroke and label is black: the picture holds greys
// alone (black blended with white at the edges).
TEST_P(TtyPicture, NoColoursWithMonochromeInTheConfigurationFile) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    dir.write("VECTOTY.CFG", "-m\n");
    const std::string out = first_picture(dir, {"cities.dat", "-ll", "-f", "-m", "-13"},
                                          {100, 36, 1000, 720}, GetParam());
    PngImage image = first_image(out, GetParam(), dir);
    ASSERT_EQ(image.error, "");
    int ink = 0, coloured = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 12) ++coloured;
            if (image.ink(x, y) > 0.5) ++ink;
        }
    }
    EXPECT_GT(ink, 2000);
    EXPECT_EQ(coloured, 0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TtyPicture,
                         ::testing::Values(PtyAnswers::sixel, PtyAnswers::kitty),
                         [](const auto& info) {
                             return std::string(info.param == PtyAnswers::kitty ? "Kitty"
                                                                                : "Sixel");
                         });

// A pixel keeps its colour from one picture to the next whatever the colours of the picture
// before: black pixels in a picture of white alone take the white register, and black in the next
// picture, which has black among its colours, is black again.
TEST(SixelImage, EachPictureMapsItsPixelsAfresh) {
    TempDir dir;
    constexpr int side = 8;
    std::vector<std::uint32_t> pixels(side * side, 0xFFFFFF);
    for (int k = 0; k < side; ++k)
        pixels[static_cast<std::size_t>(k * side + k)] = 0x000000;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels.data());
    std::string white_only, with_black;
    ASSERT_TRUE(sixel_encode_image(bytes, side, side, 4 * side, 0, white_only));
    ASSERT_TRUE(sixel_encode_image(bytes, side, side, 4 * side, 1u << 0, with_black));
    sixel_release();
    PngImage first = decode(white_only, dir, "white"), second = decode(with_black, dir, "black");
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(first.hex(3, 3), "#ffffff");
    EXPECT_EQ(second.hex(3, 3), "#000000");
    EXPECT_EQ(second.hex(3, 4), "#ffffff");
}

// --- keys --------------------------------------------------------------------------------------

// The end report after Right and Q is the braille picture's, and each key's picture is sent.
TEST(TtyPixels, TheReportAfterRightAndQuitIsTheBrailleOne) {
    std::string reports[2];
    for (int pixels = 0; pixels < 2; ++pixels) {
        TempDir dir;
        dir.write("cities.dat", read_example("cities.dat"));
        PtyTerminal terminal(orbel_tty, {"cities.dat", "-ll", "-f", "-m", "-13"}, dir.path(),
                             {100, 36, 1000, 720}, pixels ? PtyAnswers::sixel : PtyAnswers::plain);
        ASSERT_TRUE(terminal.wait_for(shows_picture));
        const std::size_t before = terminal.output().size();
        terminal.type(right_key);
        if (pixels) {
            EXPECT_TRUE(terminal.wait_for(
                [](const std::string& out) { return sixel_images(out).size() == 2; }));
        } else {
            EXPECT_TRUE(terminal.wait_for(
                [before](const std::string& out) { return has_braille(out.substr(before)); }));
        }
        terminal.type("Q");
        EXPECT_EQ(terminal.wait_exit(), 0);
        reports[pixels] = dir.read("report.txt");
    }
    EXPECT_NE(reports[0].find("last viewpoint was ("), std::string::npos);
    EXPECT_EQ(reports[1], reports[0]);
}

// Keys that come faster than pictures cut them short; a cut picture is never sent, the last
// key's picture is: twenty arrows at once give two images, the first picture and the last.
TEST(TtyPixels, APictureCutShortByAKeyIsNeverSent) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    PtyTerminal terminal(orbel_tty, {"cities.dat", "-ll", "-f", "-m", "-13"}, dir.path(),
                         {100, 36, 1000, 720}, PtyAnswers::sixel);
    ASSERT_TRUE(terminal.wait_for(has_image));
    std::string keys;
    for (int k = 0; k < 20; ++k)
        keys += right_key;
    terminal.type(keys);
    EXPECT_TRUE(
        terminal.wait_for([](const std::string& out) { return sixel_images(out).size() >= 2; }));
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), 0);
    const std::vector<std::string> images = sixel_images(terminal.output());
    ASSERT_EQ(images.size(), 2u);
    // The last is whole: as much ink as the first, turned by 300 degrees.
    PngImage first = decode(images[0], dir, "first"), last = decode(images[1], dir, "last");
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(last.error, "");
    auto ink = [](const PngImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                sum += image.ink(x, y);
        return sum;
    };
    EXPECT_GT(ink(last), 0.7 * ink(first));
    EXPECT_NE(dir.read("report.txt").find("last viewpoint was ("), std::string::npos);
    // The message about the cut picture goes when the whole one is shown: the message line (the
    // 36th) is erased after the last image.
    EXPECT_NE(dir.read("errors.txt").find("drawing stopped by a key press"), std::string::npos);
    const std::string& out = terminal.output();
    EXPECT_NE(out.find("\x1b[36;1H\x1b[2K", out.rfind(images[1])), std::string::npos);
}

// The status screen is the terminal's text, as in braille, and any key brings the picture back.
TEST(TtyPixels, TheStatusScreenIsText) {
    TempDir dir;
    dir.write("six.dat", six_points);
    PtyTerminal terminal(orbel_tty, {"six.dat"}, dir.path(), {100, 36, 1000, 720},
                         PtyAnswers::sixel);
    ASSERT_TRUE(terminal.wait_for(has_image));
    terminal.type("?");
    EXPECT_TRUE(terminal.wait_for([](const std::string& out) {
        // Blanks are not written on an empty screen: the words stand apart.
        return out.find("Commands") != std::string::npos && out.find("<press") != std::string::npos;
    }));
    terminal.type(" ");
    EXPECT_TRUE(
        terminal.wait_for([](const std::string& out) { return sixel_images(out).size() == 2; }));
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), 0);
}

// --- the mouse ---------------------------------------------------------------------------------

struct Viewpoint {
    double x = 0, y = 0, z = 0, scale = 0;
};

// The viewpoint and scale factor of an end report.
Viewpoint report_viewpoint(const std::string& report) {
    Viewpoint v;
    const std::size_t at = report.find("last viewpoint was (");
    if (at == std::string::npos ||
        std::sscanf(report.c_str() + at, "last viewpoint was (%lf, %lf, %lf),\nscale factor %lf",
                    &v.x, &v.y, &v.z, &v.scale) != 4)
        v.scale = -1;
    return v;
}

// Runs orbel-tty on the six points, waits for its picture, sends `events` as the terminal would
// and quits; the end report's view. In both modes the mouse is reported unless `config` says not.
Viewpoint view_after(const std::string& events, PtyAnswers answers, std::string& output,
                     const char* config = "") {
    TempDir dir;
    dir.write("six.dat", six_points);
    if (*config) dir.write("VECTOTY.CFG", config);
    PtyTerminal terminal(orbel_tty, {"six.dat"}, dir.path(), {100, 36, 1000, 720}, answers);
    EXPECT_TRUE(terminal.wait_for(shows_picture));
    terminal.type(events + "Q");
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(dir.read("debug"), "");  // no event was an illegal key
    output = terminal.output();
    return report_viewpoint(dir.read("report.txt"));
}

// A drag of the first button a quarter of the width to the right turns the observer 90 degrees
// to the left, one down raises it, a notch of the wheel away from the user enlarges 1.25 times;
// a press and release alone do nothing and the other buttons neither. With -n the mouse is not
// reported.
TEST(TtyMouse, ADragTurnsAndRaisesTheViewAndTheWheelZooms) {
    for (PtyAnswers answers : {PtyAnswers::plain, PtyAnswers::sixel}) {
        SCOPED_TRACE(answers == PtyAnswers::plain ? "braille" : "pixels");
        std::string out;
        const Viewpoint start = view_after("", answers, out);
        ASSERT_GT(start.scale, 0);
        EXPECT_NE(out.find("\x1b[?1002h\x1b[?1006h"), std::string::npos);
        EXPECT_GT(out.rfind("\x1b[?1006l\x1b[?1002l"), out.rfind("\x1b[?1006h"));

        const std::string click = "\x1b[<0;40;10M\x1b[<0;40;10m\x1b[<2;40;10M\x1b[<2;50;10m";
        const Viewpoint clicked = view_after(click, answers, out);
        EXPECT_DOUBLE_EQ(clicked.x, start.x);
        EXPECT_DOUBLE_EQ(clicked.z, start.z);

        // Across: from column 10 to 35 of 100 in two moves; then down 35 / 6 rows, and up the
        // wheel once.
        const std::string drag = "\x1b[<0;10;5M\x1b[<32;20;5M\x1b[<32;35;5M\x1b[<0;35;5m";
        const Viewpoint turned = view_after(drag, answers, out);
        EXPECT_NEAR(turned.x, start.y, 1e-5);
        EXPECT_NEAR(turned.y, -start.x, 1e-5);
        EXPECT_NEAR(turned.z, start.z, 1e-5);
        EXPECT_NEAR(turned.scale, start.scale, 1e-6);

        const Viewpoint raised =
            view_after("\x1b[<0;10;5M\x1b[<32;10;12M\x1b[<0;10;12m", answers, out);
        EXPECT_GT(raised.z, start.z + 0.01);
        EXPECT_NEAR(raised.x, start.x, 1e-5);

        const Viewpoint zoomed = view_after("\x1b[<64;50;18M", answers, out);
        EXPECT_NEAR(zoomed.scale, 1.25 * start.scale, 1e-6);
        EXPECT_NEAR(zoomed.x, start.x, 1e-5);

        view_after("", answers, out, "-n\n");
        EXPECT_EQ(out.find("\x1b[?1006h"), std::string::npos);
    }
}

std::string number_text(double v) {
    char t[64];
    std::snprintf(t, sizeof t, "%f", v);
    return t;
}

// Inked pixels of `a` with no inked pixel of `b` at or next to them (anti-aliasing of the same
// lines may differ by a pixel for views that differ in the sixth decimal).
int unmatched_ink(const PngImage& a, const PngImage& b) {
    auto inked = [](const PngImage& image, int x, int y) {
        return image.inside(x, y) && image.ink(x, y) > 0.3;
    };
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!inked(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = inked(b, x + dx, y + dy);
            if (!near) ++count;
        }
    }
    return count;
}

// orbel-ps's picture of the six points from the viewpoint and scale factor `v` (-o, -s).
PsDocument ps_picture(const Viewpoint& v, const TempDir& dir) {
    RunResult r = run_program(orbel_program_path("orbel-ps"),
                              {"six.dat", "-o", number_text(v.x), number_text(v.y),
                               number_text(v.z), "-s", number_text(v.scale)},
                              in_dir(dir.path()));
    if (r.status != 0) {
        PsDocument failed;
        failed.error = "orbel-ps: " + r.out + r.err;
        return failed;
    }
    return ps_decode_file(dir.path() / "six.ps");
}

// A terminal that says it knows the reports in pixels (1016, reset: state 2) is asked for them,
// and a drag of a quarter of the picture's width in pixels turns the observer 90 degrees; one
// that does not know them (state 0) stays with cells; the mode goes off with the mouse at the
// end.
TEST(TtyMouse, ADragInPixelsWhereTheTerminalReportsThem) {
    for (PtyAnswers answers : {PtyAnswers::plain, PtyAnswers::sixel}) {
        SCOPED_TRACE(answers == PtyAnswers::plain ? "braille" : "pixels");
        std::string out;
        const Viewpoint start = view_after("", answers, out);
        ASSERT_GT(start.scale, 0);
        EXPECT_NE(out.find("\x1b[?1016$p"), std::string::npos);  // the question
        EXPECT_EQ(out.find("\x1b[?1016h"), std::string::npos);

        // 1000 pixels across 100 cells: from pixel 100 to 350 of the picture's 1000.
        const std::string pixel_drag = "\x1b[<0;100;50M\x1b[<32;200;50M\x1b[<32;350;50M";
        const Viewpoint turned = view_after("\x1b[?1016;2$y" + pixel_drag, answers, out);
        ASSERT_NE(out.find("\x1b[?1016h"), std::string::npos);
        ASSERT_NE(out.rfind("\x1b[?1016l"), std::string::npos);
        EXPECT_GT(out.rfind("\x1b[?1016l"), out.rfind("\x1b[?1016h"));
        EXPECT_NEAR(turned.x, start.y, 1e-5);
        EXPECT_NEAR(turned.y, -start.x, 1e-5);
        EXPECT_NEAR(turned.z, start.z, 1e-5);

        // Not known: the same reports are cells, a drag of 25 cells from column 10.
        const Viewpoint in_cells =
            view_after("\x1b[?1016;0$y\x1b[<0;10;5M\x1b[<32;35;5M", answers, out);
        EXPECT_EQ(out.find("\x1b[?1016h"), std::string::npos);
        EXPECT_NEAR(in_cells.x, start.y, 1e-5);
        EXPECT_NEAR(in_cells.y, -start.x, 1e-5);
    }
}

// A drag and a notch of the wheel leave on the screen the picture of the view that the end
// report gives: the last image is the picture a run started with that view (-o, -s) draws, and
// orbel-ps draws that view as the one the drag and the wheel were to make (a quarter turn to the
// left, 1.25 times larger).
TEST(TtyMouse, TheScreenShowsTheReportedViewAndOrbelPsDrawsIt) {
    std::string out;
    const Viewpoint start = view_after("", PtyAnswers::kitty, out);
    ASSERT_GT(start.scale, 0);
    const Viewpoint expected{start.y, -start.x, start.z, 1.25 * start.scale};

    TempDir dir;
    dir.write("six.dat", six_points);
    PtyTerminal again(orbel_tty,
                      {"six.dat", "-o", number_text(expected.x), number_text(expected.y),
                       number_text(expected.z), "-s", number_text(expected.scale)},
                      dir.path(), {100, 36, 1000, 720}, PtyAnswers::kitty);
    ASSERT_TRUE(again.wait_for(
        [](const std::string& shown) { return first_kitty_image(shown).error.empty(); }));
    const PngImage wanted = first_kitty_image(again.output());
    ASSERT_EQ(wanted.error, "");
    again.type("Q");
    EXPECT_EQ(again.wait_exit(), 0);

    TempDir drag_dir;
    drag_dir.write("six.dat", six_points);
    PtyTerminal terminal(orbel_tty, {"six.dat"}, drag_dir.path(), {100, 36, 1000, 720},
                         PtyAnswers::kitty);
    ASSERT_TRUE(terminal.wait_for(has_image));
    terminal.type("\x1b[<0;10;5M\x1b[<32;20;5M\x1b[<32;35;5M\x1b[<0;35;5m\x1b[<64;50;18M");
    // The picture after the moves, however many of them joined.
    PngImage last;
    EXPECT_TRUE(terminal.wait_for([&](const std::string& shown) {
        const std::vector<KittyImage> images = kitty_images(shown);
        if (images.size() < 2 || images.back().rgb.empty()) return false;
        last.width = images.back().width;
        last.height = images.back().height;
        last.rgb = images.back().rgb;
        return last.width == wanted.width && last.height == wanted.height &&
               unmatched_ink(last, wanted) == 0 && unmatched_ink(wanted, last) == 0;
    })) << unmatched_ink(last, wanted)
        << " and " << unmatched_ink(wanted, last) << " inked pixels without a counterpart";
    terminal.type("Q");
    EXPECT_EQ(terminal.wait_exit(), 0);
    const Viewpoint reported = report_viewpoint(drag_dir.read("report.txt"));
    ASSERT_GT(reported.scale, 0);

    const PsDocument from_report = ps_picture(reported, drag_dir);
    const PsDocument from_drag = ps_picture(expected, dir);
    ASSERT_EQ(from_report.error, "");
    ASSERT_EQ(from_drag.error, "");
    ASSERT_FALSE(from_report.picture.segments.empty());
    std::string why;
    EXPECT_TRUE(pictures_match(from_report.picture, from_drag.picture, 0.001, &why)) << why;
}

// --- a late answer ----------------------------------------------------------------------------

// The terminal's answers after the wait (a slow connection): dropped with one message, no bell
// and nothing in "debug", and the report is as without them.
TEST(TtyLateAnswer, IsDroppedWithOneMessage) {
    std::string reports[2];
    for (int late = 0; late < 2; ++late) {
        TempDir dir;
        dir.write("six.dat", six_points);
        PtyTerminal terminal(orbel_tty, {"six.dat"}, dir.path(), {100, 36, 1000, 720},
                             PtyAnswers::silent);
        ASSERT_TRUE(terminal.wait_for(shows_picture));
        if (late) {
            terminal.type("\x1b[4;720;1000t\x1b_Gi=31;OK\x1b\\\x1b[?62;1;2;6;9;15;22c");
            terminal.type("\x1b[4;720;1000t\x1b[?62;1;2;6;9;15;22c");
        }
        terminal.type("Q");
        EXPECT_EQ(terminal.wait_exit(), 0);
        const std::string errors = dir.read("errors.txt");
        const std::string message = "the terminal answered too late";
        EXPECT_EQ(errors.find(message) != std::string::npos, late == 1) << errors;
        EXPECT_EQ(errors.find(message), errors.rfind(message));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "debug"));
        reports[late] = dir.read("report.txt");
        EXPECT_EQ(reports[late].find('\a'), std::string::npos);
    }
    EXPECT_EQ(reports[1], reports[0]);
}

// --- resize ------------------------------------------------------------------------------------

// The width and height in the raster attributes ("Pan;Pad;Ph;Pv) of a sixel image.
std::pair<int, int> sixel_size(const std::string& image) {
    int pan = 0, pad = 0, width = 0, height = 0;
    const std::size_t at = image.find('"');
    if (at == std::string::npos ||
        std::sscanf(image.c_str() + at, "\"%d;%d;%d;%d", &pan, &pad, &width, &height) != 4)
        return {0, 0};
    return {width, height};
}

// A terminal whose size changes gets a picture of the new size without a key: an image of the
// new text area above its message line, or the braille picture again under the new scrolling
// region.
TEST(TtyResize, ANewPictureOfTheNewSizeComesWithoutAKey) {
    for (bool pixels : {true, false}) {
        SCOPED_TRACE(pixels ? "pixels" : "braille");
        TempDir dir;
        dir.write("cities.dat", read_example("cities.dat"));
        PtyTerminal terminal(orbel_tty, {"cities.dat", "-ll", "-f", "-m", "-13"}, dir.path(),
                             {100, 36, 1000, 720}, pixels ? PtyAnswers::sixel : PtyAnswers::plain);
        ASSERT_TRUE(terminal.wait_for(shows_picture));
        const std::size_t before = terminal.output().size();
        terminal.resize({80, 30, 800, 600});
        if (pixels) {
            ASSERT_TRUE(terminal.wait_for(
                [](const std::string& out) { return sixel_images(out).size() == 2; }));
            const std::vector<std::string> images = sixel_images(terminal.output());
            EXPECT_EQ(sixel_size(images[0]), std::make_pair(1000, 700));
            EXPECT_EQ(sixel_size(images[1]), std::make_pair(800, 580));  // 29 lines of 20
        } else {
            EXPECT_TRUE(terminal.wait_for([before](const std::string& out) {
                const std::size_t region = out.find("\x1b[1;29r", before);
                return region != std::string::npos && has_braille(out.substr(region));
            }));
        }
        terminal.type("q");
        EXPECT_EQ(terminal.wait_exit(), 0);
        EXPECT_EQ(dir.read("errors.txt"), "");
    }
}

// A terminal that tells the largest image it shows is asked again after a resize: the picture of
// a window that grew is as large as the new answer allows.
TEST(TtyResize, TheLargestImageIsAskedAgain) {
    TempDir dir;
    dir.write("six.dat", six_points);
    PtyTerminal terminal(orbel_tty, {"six.dat"}, dir.path(), {100, 36, 1000, 720, 0, 0, 900, 650},
                         PtyAnswers::sixel);
    ASSERT_TRUE(terminal.wait_for(has_image));
    EXPECT_EQ(sixel_size(sixel_images(terminal.output()).front()), std::make_pair(900, 650));
    terminal.resize({120, 40, 1200, 800, 0, 0, 1100, 780});
    EXPECT_TRUE(terminal.wait_for([](const std::string& out) {
        const std::vector<std::string> images = sixel_images(out);
        return !images.empty() && sixel_size(images.back()) == std::make_pair(1100, 780);
    }));
    terminal.type("q");
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(dir.read("errors.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "debug"));
}

}  // namespace
