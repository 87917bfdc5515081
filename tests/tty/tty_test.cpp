// The terminal driver's operations, called in-process on a stand-in terminal (a file), and read
// back through a small terminal emulator: the dots, colours and text that end up on the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/device.h"
#include "drivers/tty/tty.h"
#include "tests/support/process.h"
#include "tests/support/screen.h"

std::string default_output_name;

namespace {

class TtyDriver : public ::testing::Test {
   protected:
    void SetUp() override { output_ = std::tmpfile(); }

    void TearDown() override {
        tty_reset();
        if (output_) std::fclose(output_);
        device.dev_config_file.reset();
    }

    // Opens the device on a terminal of `columns` x `lines`, with no configuration file unless
    // one is named.
    void open(int columns, int lines, const std::string& config = "") {
        tty_reset();
        device.dev_config_file = config;
        tty_use_output(fileno(output_), columns, lines);
        dev_open(0);
        screen_ = Screen(columns, lines);
        fed_ = 0;
    }

    // Everything written since the last call.
    std::string new_output() {
        std::fflush(output_);
        std::string all;
        char buffer[4096];
        for (long at = fed_;; at += static_cast<long>(sizeof buffer)) {
            const ssize_t n = ::pread(fileno(output_), buffer, sizeof buffer, at);
            if (n <= 0) break;
            all.append(buffer, static_cast<std::size_t>(n));
        }
        fed_ += static_cast<long>(all.size());
        return all;
    }

    // The screen as the output so far makes it.
    const Screen& screen() {
        screen_.feed(new_output());
        EXPECT_TRUE(screen_.unknown.empty()) << screen_.unknown.front();
        EXPECT_FALSE(screen_.positioned_outside);
        return screen_;
    }

    // Writes bytes to the terminal as the program's standard output would.
    void write_as_program(const std::string& bytes) {
        ASSERT_EQ(::write(fileno(output_), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    std::FILE* output_ = nullptr;
    Screen screen_{1, 1};
    long fed_ = 0;
};

TEST_F(TtyDriver, DescriptionBeforeOpening) {
    tty_reset();
    EXPECT_STREQ(device.dev_name, "terminal");
    EXPECT_STREQ(device.dev_version, "1.00");
    EXPECT_EQ(device.dev_single_picture, 0);
    EXPECT_EQ(device.dev_pen_width, 1);
    EXPECT_EQ(device.dev_aspect_x, 1.0);
    EXPECT_EQ(device.dev_aspect_y, 0.72);
    EXPECT_EQ(device.dev_line_style, nullptr);
    EXPECT_EQ(device.dev_line_width, nullptr);
}

// The drawing area is the terminal less its last line, in dots; 1.0 goes to the longer side.
TEST_F(TtyDriver, DrawingAreaFromTheTerminalSize) {
    struct Case {
        int columns, lines, width, height;
        double aspect_x, aspect_y;
    };
    const Case cases[] = {
        {100, 40, 200, 156, 1.0, 0.78},
        {80, 24, 160, 92, 1.0, 92.0 / 160.0},
        {20, 31, 40, 120, 40.0 / 120.0, 1.0},
        {1, 1, 2, 4, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.lines));
        open(c.columns, c.lines);
        EXPECT_EQ(device.dev_width, c.width);
        EXPECT_EQ(device.dev_height, c.height);
        EXPECT_DOUBLE_EQ(device.dev_aspect_x, c.aspect_x);
        EXPECT_DOUBLE_EQ(device.dev_aspect_y, c.aspect_y);
        dev_close();
    }
}

TEST_F(TtyDriver, AlternateScreenFromOpenToClose) {
    write_as_program("$ orbel-tty cities.dat -ll\r\n");
    open(30, 10);
    const Screen& open_screen = screen();
    EXPECT_TRUE(open_screen.alternate);
    EXPECT_FALSE(open_screen.cursor_visible);
    EXPECT_EQ(open_screen.row_text(0), "");
    // Scrolling stops above the message line, where the cursor waits.
    EXPECT_EQ(open_screen.scroll_top, 0);
    EXPECT_EQ(open_screen.scroll_bottom, 8);
    EXPECT_EQ(open_screen.cursor_row, 9);

    device.dev_draw_line(0, 0, 59, 35);
    dev_close();
    const Screen& closed = screen();
    EXPECT_FALSE(closed.alternate);
    EXPECT_TRUE(closed.cursor_visible);
    EXPECT_EQ(closed.scroll_bottom, 9);
    EXPECT_EQ(closed.row_text(0), "$ orbel-tty cities.dat -ll");
    EXPECT_EQ(closed.cursor_row, 1);  // the end report follows the command line
    EXPECT_TRUE(closed.dots().empty());
}

// A terminal that has no alternate screen keeps no picture after the end.
TEST_F(TtyDriver, NoPictureIsLeftWithoutAnAlternateScreen) {
    open(30, 10);
    Screen single(30, 10);
    single.alternate_ignored = true;
    device.dev_draw_line(0, 0, 59, 35);
    single.feed(new_output());
    EXPECT_FALSE(single.dots().empty());
    dev_close();
    single.feed(new_output());
    EXPECT_TRUE(single.dots().empty());
    EXPECT_TRUE(single.cursor_visible);
}

std::set<Dot> dots_along(int x0, int y0, int dx, int dy, int count) {
    std::set<Dot> s;
    for (int i = 0; i < count; ++i)
        s.insert({x0 + i * dx, y0 + i * dy});
    return s;
}

// Segments on a terminal of 10 x 5 cells: 20 x 16 dots above the message line.
TEST_F(TtyDriver, SegmentsSetTheirDots) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::set<Dot> dots;
    };
    const std::vector<Case> cases = {
        {"horizontal", 2, 1, 9, 1, dots_along(2, 1, 1, 0, 8)},
        {"vertical", 3, 0, 3, 7, dots_along(3, 0, 0, 1, 8)},
        {"diagonal", 0, 0, 7, 7, dots_along(0, 0, 1, 1, 8)},
        {"diagonal drawn backwards", 7, 0, 0, 7, dots_along(0, 7, 1, -1, 8)},
        {"steep", 0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}},
        {"point", 5, 5, 5, 5, {{5, 5}}},
        {"beyond left and right", -5, 3, 25, 3, dots_along(0, 3, 1, 0, 20)},
        {"beyond the bottom", 4, 10, 4, 30, dots_along(4, 10, 0, 1, 6)},
        {"beyond the top", 19, -9, 19, 1, dots_along(19, 0, 0, 1, 2)},
        {"outside altogether", -8, 20, -3, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(10, 5);
        device.dev_draw_line(static_cast<dev_coord>(c.x0), static_cast<dev_coord>(c.y0),
                             static_cast<dev_coord>(c.x1), static_cast<dev_coord>(c.y1));
        const Screen& s = screen();
        EXPECT_EQ(s.dots(), c.dots);
        EXPECT_EQ(s.row_text(4), "");  // the message line
        dev_close();
    }
}

// The braille characters themselves: dots 1-2-3-7 down the left, 4-5-6-8 down the right.
TEST_F(TtyDriver, BrailleCharacters) {
    struct Case {
        int x0, y0, x1, y1;
        int column, row;
        char32_t expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0, U'\u2809'},  // top row: dots 1 and 4
        {0, 0, 0, 3, 0, 0, U'\u2847'},  // left column: dots 1, 2, 3, 7
        {3, 4, 3, 7, 1, 1, U'\u28B8'},  // right column of cell (1, 1): dots 4, 5, 6, 8
        {2, 7, 3, 7, 1, 1, U'\u28C0'},  // bottom row: dots 7 and 8
    };
    for (const Case& c : cases) {
        open(4, 3);
        device.dev_draw_line(static_cast<dev_coord>(c.x0), static_cast<dev_coord>(c.y0),
                             static_cast<dev_coord>(c.x1), static_cast<dev_coord>(c.y1));
        EXPECT_EQ(screen().at(c.column, c.row).ch, c.expected)
            << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        dev_close();
    }
}

TEST_F(TtyDriver, CellsAreWrittenOnlyWhenTheyChange) {
    open(20, 6);
    device.dev_draw_line(0, 0, 39, 19);
    EXPECT_FALSE(new_output().empty());
    device.dev_draw_line(39, 19, 0, 0);  // the same dots again
    dev_select_color(0);
    EXPECT_EQ(new_output(), "");
    dev_select_color(2);
    device.dev_draw_line(0, 0, 1, 1);  // the same dots in another colour
    EXPECT_NE(new_output(), "");
    // The cells of a row follow each other without moving the cursor in between.
    open(20, 6);
    device.dev_draw_line(0, 0, 39, 0);
    EXPECT_NE(decode_utf8(new_output()).find(std::u32string(20, U'\u2809')), std::u32string::npos);
}

// Each palette colour (drivers/shared/palette.h) on the terminal colour of its hue; black is the
// terminal's own foreground, numbers outside 0 to 15 count as the nearest end.
TEST_F(TtyDriver, PaletteColoursMapOntoTheTerminalColourOfTheirHue) {
    struct Case {
        int color;
        int ansi;
    };
    const Case cases[] = {{0, -1}, {1, 1},  {2, 2},  {3, 4},  {4, 5},  {5, 3},
                          {6, 6},  {7, 8},  {8, 1},  {9, 3},  {10, 4}, {11, 5},
                          {12, 5}, {13, 1}, {14, 6}, {15, 3}, {20, 3}, {-3, -1}};
    open(40, 4);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        dev_select_color(static_cast<std::int16_t>(cases[i].color));
        device.dev_draw_line(static_cast<dev_coord>(2 * i), 0, static_cast<dev_coord>(2 * i), 3);
    }
    const Screen& s = screen();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(s.at(i, 0).color, cases[i].ansi) << "colour " << cases[i].color;
}

TEST_F(TtyDriver, MonochromeFromTheConfigurationFile) {
    TempDir dir;
    struct Case {
        const char* file;
        int ansi;
    };
    const Case cases[] = {
        {"+m\n", -1}, {"-m ; no colours\n", -1}, {"-m-\n", 5}, {"+m-\n", 5}, {"", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        open(4, 3, dir.write("VECTOTY.CFG", c.file).string());
        dev_select_color(4);
        device.dev_draw_line(0, 0, 3, 3);
        dev_move(4, 0);
        device.dev_text("x");
        const Screen& s = screen();
        EXPECT_EQ(s.at(0, 0).color, c.ansi);
        EXPECT_EQ(s.at(2, 0).color, c.ansi);
        dev_close();
    }
}

using TtyDriverDeathTest = TtyDriver;

// "m" and "p" are the configuration's keys: any other letter, one the file drivers take
// included, ends the run.
TEST_F(TtyDriverDeathTest, OtherKeysAreIllegal) {
    TempDir dir;
    const std::string file = dir.write("VECTOTY.CFG", "-s 8 6\n").string();
    EXPECT_EXIT(open(4, 3, file), ::testing::ExitedWithCode(1),
                "illegal parameter -s in configuration file ");
}

// On a terminal that shows sixel images the device is one of 1/300 inch at 96 pixels per inch
// over the cells above the message line, dashing and widening its lines itself; braille when the
// configuration says so; and back to braille's values when the driver starts again.
TEST_F(TtyDriver, PixelPicturesChooseTheirDeviceValues) {
    struct Case {
        const char* config;
        bool pixels;
    };
    for (const Case& c : {Case{"", true}, Case{"-p auto\n", true}, Case{"-p braille\n", false}}) {
        tty_reset();
        TempDir dir;
        device.dev_config_file = dir.write("VECTOTY.CFG", c.config).string();
        tty_use_output(fileno(output_), 100, 36, 1000, 720);
        dev_open(0);
        EXPECT_EQ(tty_draws_pixels(), c.pixels) << c.config;
        if (c.pixels) {
            EXPECT_EQ(device.dev_width, 3125);   // 1000 pixels
            EXPECT_EQ(device.dev_height, 2187);  // 35 lines of 20 pixels
            EXPECT_EQ(device.dev_pen_width, 3);
            EXPECT_NE(device.dev_line_style, nullptr);
            EXPECT_NE(device.dev_line_width, nullptr);
        } else {
            EXPECT_EQ(device.dev_width, 200);
            EXPECT_EQ(device.dev_height, 140);
            EXPECT_EQ(device.dev_line_style, nullptr);
        }
        dev_close();
    }
    tty_reset();
    EXPECT_FALSE(tty_draws_pixels());
    EXPECT_EQ(device.dev_pen_width, 1);
    EXPECT_EQ(device.dev_line_style, nullptr);
    EXPECT_EQ(device.dev_line_width, nullptr);
}

TEST_F(TtyDriver, TextStartsInTheCellOfThePoint) {
    open(10, 5);                        // 20 x 16 dots
    device.dev_draw_line(0, 4, 19, 4);  // dots across row 1
    const std::string dotted = screen().row_text(1);
    dev_move(5, 9);
    device.dev_text("Hi");
    dev_move(-5, 19);  // clamped into the area: bottom left
    device.dev_text("low");
    dev_move(17, 0);
    device.dev_text("edge");  // cut at the right edge
    dev_move(19, 13);
    device.dev_text("last");  // in the last column of the last row of the drawing
    const Screen& s = screen();
    EXPECT_EQ(s.row_text(2), "  Hi");
    EXPECT_EQ(s.row_text(3), "low      l");
    EXPECT_EQ(s.row_text(0), "        ed");
    // Nothing of a cut text runs on into the next row.
    EXPECT_EQ(s.row_text(1), dotted);
    EXPECT_EQ(s.row_text(4), "");  // the message line
}

TEST_F(TtyDriver, TextCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"line end left out", "current viewpoint\n", "current viewpoint"},
        {"UTF-8, one cell per character", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
        {"Latin-1 byte", "Z\xFCrich", "Z\xC3\xBCrich"},
        {"not UTF-8 as a whole: every byte Latin-1", "\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
        {"beyond Latin-1", "\xE6\x97\xA5 \xCE\xBB", "\xE6\x97\xA5 \xCE\xBB"},
        {"controls left out", "a\tb\x1b[2Jc\x7f", "ab[2Jc"},
        {"stray continuation byte", "x\x80y", "xy"},
        {"truncated sequence", "x\xE2\x82", "x\xC3\xA2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(30, 3);
        dev_move(0, 0);
        device.dev_text(c.text.c_str());
        EXPECT_EQ(screen().row_text(0), c.shown);
        dev_close();
    }
}

// Text covers dots; text of the same picture is never covered by later text, which moves down
// to the next line with room.
TEST_F(TtyDriver, TextOverDotsAndOverText) {
    open(20, 8);
    device.dev_draw_line(0, 1, 39, 1);
    dev_move(4, 0);
    device.dev_text("over");
    dev_move(0, 4);
    device.dev_text("first");
    dev_move(2, 5);  // same line, overlapping "first"
    device.dev_text("second");
    dev_move(30, 6);  // same line, clear of both
    device.dev_text("side");
    const Screen& s = screen();
    EXPECT_EQ(s.row_text(0), "\u2812\u2812over" + encode_utf8(std::u32string(14, U'\u2812')));
    EXPECT_EQ(s.row_text(1), "first          side");
    EXPECT_EQ(s.row_text(2), " second");
}

TEST_F(TtyDriver, EndOfPictureClearsTheDrawingButNotTheMessageLine) {
    open(12, 5);
    device.dev_draw_line(0, 0, 23, 15);
    dev_move(0, 8);
    device.dev_text("label");
    write_as_program("\x1b[5;1Hhint");
    dev_end_picture();
    const Screen& s = screen();
    EXPECT_TRUE(s.dots().empty());
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(s.row_text(r), "");
    EXPECT_EQ(s.row_text(4), "hint");
    // The next picture may use the cleared cells and the text line again.
    dev_move(0, 8);
    device.dev_text("again");
    EXPECT_EQ(screen().row_text(2), "again");
}

// The drawing area stays as it was opened; after a resize the output is cut to the terminal's
// new size, above its new last line.
TEST_F(TtyDriver, ResizeCutsTheOutput) {
    open(20, 10);  // 40 x 36 dots
    new_output();
    tty_use_output(fileno(output_), 8, 4);
    dev_end_picture();
    EXPECT_EQ(device.dev_width, 40);
    EXPECT_EQ(device.dev_height, 36);
    device.dev_draw_line(0, 0, 39, 35);
    device.dev_draw_line(0, 0, 39, 0);
    dev_move(0, 20);
    device.dev_text("below");
    Screen small(8, 4);
    small.feed(new_output());
    EXPECT_TRUE(small.unknown.empty());
    EXPECT_FALSE(small.positioned_outside);
    EXPECT_EQ(small.scroll_bottom, 2);
    EXPECT_EQ(small.row_text(3), "");  // the message line
    for (const Dot& d : small.dots()) {
        EXPECT_LT(d.first, 16);
        EXPECT_LT(d.second, 12);
    }
    EXPECT_TRUE(small.dots().count({15, 0}));
}

}  // namespace
