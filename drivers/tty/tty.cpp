// The terminal: pictures drawn on the controlling terminal, as sixel images on a terminal that
// shows them, else in Unicode braille characters.
//
// Which of the two: the configuration key p ("braille", "sixel" or "auto", the default). With
// "auto" the driver asks the terminal at dev_open (drivers/tty/terminal_query.h) and draws in
// pixels when the answer to the device attributes request names sixel graphics; a terminal that
// does not answer within query_wait_ms gets braille.
//
// Braille. Device unit: one dot of a braille character. Each character cell holds 2 x 4 dots; on
// common terminal fonts a cell is about twice as high as wide, so the dots are about square. The
// origin is the top left dot of the screen. The drawing area is the whole terminal as it is when
// the device is opened, less its last line, which is left to the program's messages; it stays that
// size for the run (the view's normalized space is fixed once from the aspect factors). After a
// resize the screen output is cut to what the terminal then shows, re-read at every picture.
//
// The picture is kept in an off-screen canvas of cells. Every operation writes the cells it
// changed, where they now look different from what the screen shows, with cursor positioning
// and ANSI colours, and flushes: the program waits for keys without calling the driver, so each
// picture is whole on the screen by then. The output goes to the controlling terminal
// (/dev/tty), so the standard output may be redirected; on the same terminal the program's own
// messages land on the last line, which lies below the scrolling region: a line end written
// there never scrolls the picture away.
//
// Pixels. Device unit: 1/300 inch on a screen of 96 pixels per inch (0.32 pixel), the unit of
// the shared cairo renderer (drivers/shared/cairo_picture.h), which draws the picture with its
// anti-aliased lines, palette colours and labels into an image in memory, as it draws orbel-png's;
// the lines are dashed and widened there, so the device offers its line style and width and a pen
// width of 3 units, chosen at dev_open before the viewing library reads them. The image fills the
// text area but its last line: its size in pixels is the terminal's (the pixel fields of
// TIOCGWINSZ, else the answer to the text-area-size request, else default_cell_width by
// default_cell_height pixels a cell). The image is sent, as a sixel image encoded by
// drivers/tty/sixel_image.h, only when the picture is whole: when the program waits for the next
// key. A picture cut short by a key is never sent, so the screen keeps the last whole one. For
// that the driver puts a key source of its own (device/key_source.h) in front of the keyboard.
// A picture of text alone, the status screen, is shown as the terminal's text, as in braille.
// After a resize the next picture is drawn into an image of the new size, the drawing area
// scaled to fit it.
//
// The picture is shown on the terminal's alternate screen with the cursor hidden; the normal
// screen and cursor come back at dev_close, at exit and on every signal whose default action ends
// the program (device/signals.h). SIGPIPE is ignored: the standard output may be a pipe that
// closes, and its write error is reported at the end instead.
#include "drivers/tty/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cairo.h>

#include "device/config.h"
#include "device/device.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "device/output.h"
#include "device/signals.h"
#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/label_text.h"
#include "drivers/shared/palette.h"
#include "drivers/shared/shared.h"
#include "drivers/tty/sixel_image.h"
#include "drivers/tty/terminal_query.h"

namespace {

constexpr int dots_across = 2;  // braille dots per character cell
constexpr int dots_down = 4;
// Largest drawing area taken, in character cells; a larger terminal is drawn on in its top left
// part. Keeps the dots well inside 16 bits and the canvas small.
constexpr int max_columns = 1000;
constexpr int max_rows = 500;
// Taken when the terminal does not tell its size.
constexpr int fallback_columns = 80;
constexpr int fallback_lines = 24;

// Pixel pictures. A terminal that does not tell its pixel size is taken to have cells of this
// many pixels; a side of the image is at most image_side_max pixels (64 MB of image).
constexpr int default_cell_width = 10;
constexpr int default_cell_height = 20;
constexpr int image_side_max = 4096;
constexpr double pixels_per_unit = 96.0 / 300.0;
constexpr std::int16_t pixel_pen_width = 3;  // 1/100 inch, as on orbel-png
// How long the terminal has to answer at dev_open; it answers at once when it is on this machine,
// and within a few tens of milliseconds over a network. When the configuration asks for sixel
// images the terminal is known to answer, and a slow connection gets longer, so that no answer
// comes after the wait, when it would be read as keys.
constexpr int query_wait_ms = 400;
constexpr int sixel_query_wait_ms = 2000;

constexpr char32_t braille_blank = 0x2800;
constexpr int default_color = -1;  // the terminal's own foreground

// The bit of dot (x mod 2, y mod 4) in a braille character: dots 1-2-3 and 4-5-6 run down the
// left and right columns, dots 7 and 8 form the bottom row.
constexpr std::uint8_t dot_bit[dots_across][dots_down] = {{0x01, 0x02, 0x04, 0x40},
                                                          {0x08, 0x10, 0x20, 0x80}};

// The terminal's sixteen colours as xterm shows them by default, ANSI numbers 0 to 15. Other
// terminals shade them otherwise but keep their hues, so a palette colour is matched by hue
// first (terminal_color_of). Black (0) is not offered for ink: it is the terminal's own
// foreground that stands for black, since it shows on dark and light backgrounds alike.
struct TerminalColor {
    int ansi;
    std::uint8_t red, green, blue;
};
constexpr TerminalColor terminal_colors[] = {
    {default_color, 0, 0, 0}, {1, 205, 0, 0},    {2, 0, 205, 0},    {3, 205, 205, 0},
    {4, 0, 0, 238},           {5, 205, 0, 205},  {6, 0, 205, 205},  {7, 229, 229, 229},
    {8, 127, 127, 127},       {9, 255, 0, 0},    {10, 0, 255, 0},   {11, 255, 255, 0},
    {12, 92, 92, 255},        {13, 255, 0, 255}, {14, 0, 255, 255}, {15, 255, 255, 255},
};

// Written on every way out: whole scrolling region, plain colours, visible cursor, normal screen
// (which brings back the cursor position saved when the alternate screen was entered).
constexpr char leave_screen[] = "\x1b[r\x1b[0m\x1b[?25h\x1b[?1049l";

// One character cell of the canvas. Text covers the dots below it.
struct Cell {
    std::uint8_t dots = 0;
    std::int8_t color = default_color;  // ANSI colour 0..15 or default_color
    char32_t glyph = 0;                 // text character, 0 for none
    bool text = false;                  // holds text placed during this picture
};

// How a cell looks on the screen: the character shown and its colour (default for blanks).
struct Look {
    char32_t ch = U' ';
    int color = default_color;
    bool operator==(const Look&) const = default;
};

// The driver's one state record.
struct TtyState {
    int fd = -1;  // the terminal, -1 while the device is closed
    bool fd_owned = false;

    // Stand-in terminal of the tests (tty_use_output); -1 for the controlling terminal.
    int stand_in_fd = -1;
    int stand_in_columns = 0, stand_in_lines = 0;

    int columns = 0, rows = 0;                  // drawing area in cells, fixed at dev_open
    int screen_columns = 0, screen_lines = 0;   // the terminal now, message line included
    int visible_columns = 0, visible_rows = 0;  // the part of the drawing area on the screen

    std::vector<Cell> canvas;
    std::vector<Look> screen;  // what the terminal shows in the drawing area
    std::vector<int> changed;  // cells changed since the last flush, by index
    std::vector<bool> queued;  // the cell is in `changed`

    int color = default_color;   // ANSI colour of the next dots and text
    int move_x = 0, move_y = 0;  // current point for text, in dots

    // Terminal state as last written: cursor cell (-1: unknown) and colour (-2: unknown).
    int cursor_row = -1, cursor_column = -1;
    int written_color = -2;

    std::string out;  // bytes of the operation under way

    std::int16_t monochrome[1] = {0};  // configuration key m
    std::string picture_setting[1];    // configuration key p: "braille", "sixel", "auto"

    // Stand-in terminal's text area in pixels: positive when it shows sixel images.
    int stand_in_pixel_width = 0, stand_in_pixel_height = 0;

    // Pixel pictures (sixel true); the cell canvas above then holds only the text of the
    // picture, for a picture of text alone.
    bool sixel = false;
    int cell_width = default_cell_width, cell_height = default_cell_height;  // pixels
    int image_width = 0, image_height = 0;  // the image in memory, pixels
    int image_width_max = image_side_max, image_height_max = image_side_max;  // the terminal's
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool picture_open = false;     // drawn into memory since the last new frame, not yet sent
    bool picture_cut = false;      // a key was found waiting while it was drawn
    int segments = 0;              // segments of the open picture
    int pixel_color = 0;           // palette colour in force
    std::uint16_t colors = 0;      // palette colours of the open picture, bit c for colour c
    bool screen_to_clear = false;  // the screen shows what the next image would not cover
};

TtyState tty;

// Read by the exit and signal handlers: set while the alternate screen is up on `screen_fd`.
volatile std::sig_atomic_t screen_active = 0;
int screen_fd = -1;

// --- helpers -----------------------------------------------------------------------------------

void write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal has gone: nothing more can be shown
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void leave_screen_now() {
    if (!screen_active) return;
    screen_active = 0;
    write_all(screen_fd, leave_screen, sizeof leave_screen - 1);
}

void leave_screen_at_exit() {
    leave_screen_now();
}

// The characters of a text as the screen shows them, read as every colour driver reads a label
// (drivers/shared/label_text.h), with the control characters (a line end, for one) left out,
// since they would move the cursor.
std::u32string text_characters(const char* s) {
    std::u32string result;
    for (char32_t c : label_code_points(s)) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        result.push_back(c);
    }
    return result;
}

// Hue (degrees), chroma and lightness (0 to 255 each) of a colour, as in the HSL model.
struct Shade {
    double hue;
    int chroma;
    int lightness2;  // twice the lightness: max + min
};

Shade shade_of(int red, int green, int blue) {
    const int high = std::max({red, green, blue}), low = std::min({red, green, blue});
    Shade shade{0.0, high - low, high + low};
    if (shade.chroma == 0) return shade;
    const double c = shade.chroma;
    if (high == red) {
        shade.hue = 60.0 * std::fmod((green - blue) / c + 6.0, 6.0);
    } else if (high == green) {
        shade.hue = 60.0 * ((blue - red) / c + 2.0);
    } else {
        shade.hue = 60.0 * ((red - green) / c + 4.0);
    }
    return shade;
}

// Below this chroma a colour counts as a grey.
constexpr int grey_chroma = 32;

// The terminal colour nearest to palette colour `color`: a grey takes the grey (or black) of
// nearest lightness; any other colour the nearest hue among the terminal's hues, and of the
// two lightnesses of that hue the nearer.
int terminal_color_of(std::int16_t color) {
    const PaletteColor& wanted = palette_color(color);
    const Shade want = shade_of(wanted.red, wanted.green, wanted.blue);
    const bool grey = want.chroma < grey_chroma;
    int best = default_color;
    double best_hue = 1e9;
    int best_lightness = 1 << 20;
    for (const TerminalColor& t : terminal_colors) {
        const Shade have = shade_of(t.red, t.green, t.blue);
        if ((have.chroma < grey_chroma) != grey) continue;
        const double turn = std::fabs(have.hue - want.hue);
        const double hue = grey ? 0.0 : std::min(turn, 360.0 - turn);
        const int lightness = std::abs(have.lightness2 - want.lightness2);
        if (hue < best_hue || (hue == best_hue && lightness < best_lightness)) {
            best = t.ansi;
            best_hue = hue;
            best_lightness = lightness;
        }
    }
    return best;
}

int cell_index(int column, int row) {
    return row * tty.columns + column;
}

Look look_of(const Cell& cell) {
    Look look;
    if (cell.glyph != 0) {
        look.ch = cell.glyph;
    } else if (cell.dots != 0) {
        look.ch = braille_blank + cell.dots;
    }
    if (look.ch != U' ' && !tty.monochrome[0]) look.color = cell.color;
    return look;
}

void mark_changed(int index) {
    if (tty.queued[static_cast<std::size_t>(index)]) return;
    tty.queued[static_cast<std::size_t>(index)] = true;
    tty.changed.push_back(index);
}

void set_dot(int x, int y) {
    if (x < 0 || y < 0 || x >= device.dev_width || y >= device.dev_height) return;
    const int index = cell_index(x / dots_across, y / dots_down);
    Cell& cell = tty.canvas[static_cast<std::size_t>(index)];
    const std::uint8_t bit = dot_bit[x % dots_across][y % dots_down];
    if ((cell.dots & bit) != 0 && (cell.color == tty.color || cell.glyph != 0)) return;
    cell.dots |= bit;
    if (cell.glyph == 0) cell.color = static_cast<std::int8_t>(tty.color);
    mark_changed(index);
}

void append_number(std::string& s, int n) {
    s += std::to_string(n);
}

// 1-based cursor position (CUP).
void append_cursor_to(int row, int column) {
    tty.out += "\x1b[";
    append_number(tty.out, row + 1);
    tty.out += ';';
    append_number(tty.out, column + 1);
    tty.out += 'H';
}

void append_color(int color) {
    if (color == tty.written_color) return;
    tty.out += "\x1b[";
    if (color == default_color) {
        tty.out += "39";
    } else if (color < 8) {
        append_number(tty.out, 30 + color);
    } else {
        append_number(tty.out, 90 + color - 8);
    }
    tty.out += 'm';
    tty.written_color = color;
}

// The cursor waits on the message line, the terminal's last; stdout may move it from there.
void append_park_cursor() {
    append_cursor_to(tty.screen_lines - 1, 0);
    tty.cursor_row = -1;
}

// The scrolling region ends above the message line, so that a line end written on that line
// scrolls nothing (a region needs two lines at least).
void append_scrolling_region() {
    if (tty.screen_lines >= 3) {
        tty.out += "\x1b[1;";
        append_number(tty.out, tty.screen_lines - 1);
        tty.out += 'r';
    } else {
        tty.out += "\x1b[r";
    }
}

void send_output() {
    if (tty.out.empty()) return;
    if (tty.fd >= 0) write_all(tty.fd, tty.out.data(), tty.out.size());
    tty.out.clear();
}

// Writes the changed cells that look different on the screen now, then parks the cursor.
void flush_changes() {
    if (tty.changed.empty()) return;
    for (int index : tty.changed) {
        tty.queued[static_cast<std::size_t>(index)] = false;
        const int row = index / tty.columns, column = index % tty.columns;
        if (row >= tty.visible_rows || column >= tty.visible_columns) continue;
        const Look look = look_of(tty.canvas[static_cast<std::size_t>(index)]);
        Look& shown = tty.screen[static_cast<std::size_t>(index)];
        if (look == shown) continue;
        if (row != tty.cursor_row || column != tty.cursor_column) append_cursor_to(row, column);
        if (look.ch != U' ') append_color(look.color);
        append_utf8(tty.out, look.ch);
        shown = look;
        tty.cursor_row = row;
        tty.cursor_column = column + 1;
        // At the right edge the terminal holds the cursor back for a wrap; a character of some
        // other width than one (braille and ASCII have width one) leaves it unsure.
        const bool single = look.ch < 0x7F || (look.ch >= braille_blank && look.ch < 0x2900);
        if (tty.cursor_column >= tty.screen_columns || !single) tty.cursor_row = -1;
    }
    tty.changed.clear();
    if (!tty.out.empty()) append_park_cursor();
    send_output();
}

// The terminal's size in cells, message line included: the stand-in's, else the terminal's
// own, else the fallback.
void read_screen_size(int& columns, int& lines) {
    columns = fallback_columns;
    lines = fallback_lines;
    if (tty.stand_in_fd >= 0) {
        columns = tty.stand_in_columns;
        lines = tty.stand_in_lines;
        return;
    }
    winsize size{};
    if (::ioctl(tty.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        lines = size.ws_row;
    }
}

// Reads the terminal's size again; true when it differs from the size taken before.
bool take_screen_size() {
    int columns = 0, lines = 0;
    read_screen_size(columns, lines);
    columns = std::max(columns, 1);
    lines = std::max(lines, 1);
    const bool resized = columns != tty.screen_columns || lines != tty.screen_lines;
    tty.screen_columns = columns;
    tty.screen_lines = lines;
    tty.visible_columns = std::min(tty.columns, columns);
    tty.visible_rows = std::min(tty.rows, std::max(lines - 1, 1));
    return resized;
}

// Empties the canvas and the screen, the colours back to plain. The message line keeps what the
// program wrote there (the hint on the keys, for one) unless the whole screen must go: at the
// start and after a resize, which may have moved it.
void clear_all(bool whole_screen) {
    std::fill(tty.canvas.begin(), tty.canvas.end(), Cell{});
    std::fill(tty.screen.begin(), tty.screen.end(), Look{});
    for (int index : tty.changed)
        tty.queued[static_cast<std::size_t>(index)] = false;
    tty.changed.clear();
    tty.out += "\x1b[0m";
    tty.written_color = default_color;
    if (whole_screen || tty.screen_lines < 2) {
        tty.out += "\x1b[2J";
    } else {
        // Erase from the top of the screen to the end of the line above the message line.
        append_cursor_to(tty.screen_lines - 2, tty.screen_columns - 1);
        tty.out += "\x1b[1J";
    }
    append_scrolling_region();
    append_park_cursor();
}

enum class PictureSetting { braille, sixel, automatic };

// Reads the configuration file; the value of p must be one of its three words.
PictureSetting read_configuration() {
    const cfg_param table[] = {
        cfg_yes_no('m', nullptr, tty.monochrome[0]),
        cfg_value('p', nullptr, tty.picture_setting),
    };
    std::string name = cfg_read_device_file(device.dev_config_file, table, "VECTOTY.CFG");
    const std::string& value = tty.picture_setting[0];
    if (value.empty() || value == "auto") return PictureSetting::automatic;
    if (value == "braille") return PictureSetting::braille;
    if (value == "sixel") return PictureSetting::sixel;
    cfg_illegal(value, name);
}

// The program's hint on the keys stands on the standard output without a line end. Ending it
// when the device opens puts the end report (or a message) on a line of its own when the
// standard output is a file; on the terminal the line end falls on the message line, below the
// scrolling region, and scrolls nothing.
void end_hint_line() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The controlling terminal, opened for writing and for reading the answers to the requests of
// terminal_query; the program ends when there is none.
int open_terminal() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && !::isatty(fd)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        end_hint_line();
        std::fputs("no terminal to draw on: /dev/tty cannot be opened\n", stderr);
        std::exit(1);
    }
    return fd;
}

// --- pixel pictures ----------------------------------------------------------------------------

int pixel_read_char();
bool pixel_key_waiting();
const KeySource pixel_keys = {pixel_read_char, pixel_key_waiting};

// The text area in pixels, message line included: the stand-in's, else TIOCGWINSZ's pixel fields,
// else `answered` (the answer to the size request, when there was one), else the cells times the
// cell size. `lines` and `columns` are the terminal's size in cells.
void read_area_pixels(int columns, int lines, const TerminalAnswers& answered, int& width,
                      int& height) {
    width = columns * tty.cell_width;
    height = lines * tty.cell_height;
    if (tty.stand_in_fd >= 0) {
        if (tty.stand_in_pixel_width > 0 && tty.stand_in_pixel_height > 0) {
            width = tty.stand_in_pixel_width;
            height = tty.stand_in_pixel_height;
        }
        return;
    }
    winsize size{};
    if (::ioctl(tty.fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
        width = size.ws_xpixel;
        height = size.ws_ypixel;
    } else if (answered.area_width > 0 && answered.area_height > 0) {
        width = answered.area_width;
        height = answered.area_height;
    }
}

// The image for a text area of `area_width` by `area_height` pixels and `columns` by `lines`
// cells: the whole cells above the message line (a terminal may count a border in its pixels),
// no larger than the terminal shows.
void image_size_of(int area_width, int area_height, int columns, int lines, int& width,
                   int& height) {
    const int cell_width = area_width / std::max(columns, 1);
    const int cell_height = area_height / std::max(lines, 1);
    width = std::clamp(cell_width * columns, 1, tty.image_width_max);
    height = std::clamp(cell_height * (lines - 1), 1, tty.image_height_max);
}

void release_surface() {
    if (tty.cr) cairo_destroy(tty.cr);
    if (tty.surface) cairo_surface_destroy(tty.surface);
    tty.cr = nullptr;
    tty.surface = nullptr;
}

// An image of `width` by `height` pixels to draw the next pictures into.
void make_surface(int width, int height) {
    release_surface();
    tty.image_width = width;
    tty.image_height = height;
    tty.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    tty.cr = cairo_create(tty.surface);
    cairo_set_antialias(tty.cr, CAIRO_ANTIALIAS_FAST);
    if (cairo_status(tty.cr) != CAIRO_STATUS_SUCCESS) {
        end_hint_line();
        dev_fail_allocation();
    }
}

// A new picture in memory: white, the drawing area scaled to fit the image (at dev_open it fills
// the image at pixels_per_unit; after a resize its sides keep their ratio).
void begin_pixel_picture() {
    const double scale = std::min(tty.image_width / static_cast<double>(device.dev_width),
                                  tty.image_height / static_cast<double>(device.dev_height));
    cpic_begin(tty.cr, device.dev_width, device.dev_height, scale, picture_background::white);
    tty.picture_open = true;
    tty.picture_cut = false;
    tty.segments = 0;
    tty.colors = static_cast<std::uint16_t>(1u << tty.pixel_color);
}

// Writes the text of the cell canvas on an empty screen.
void show_text_cells() {
    std::fill(tty.screen.begin(), tty.screen.end(), Look{});
    tty.out += "\x1b[0m\x1b[2J";
    tty.written_color = default_color;
    tty.cursor_row = -1;
    append_scrolling_region();
    for (std::size_t index = 0; index < tty.canvas.size(); ++index)
        if (tty.canvas[index].glyph != 0) mark_changed(static_cast<int>(index));
    flush_changes();
    append_park_cursor();
    send_output();
    tty.screen_to_clear = true;
}

// Sends the picture drawn into memory, when it is whole: as a sixel image at the top left of the
// screen, or, for a picture of text alone, as text.
void show_picture() {
    if (!tty.picture_open) return;
    cpic_end_picture();
    tty.picture_open = false;
    if (tty.picture_cut || tty.fd < 0) return;
    if (tty.segments == 0) {
        show_text_cells();
        return;
    }
    cairo_surface_flush(tty.surface);
    if (tty.screen_to_clear) tty.out += "\x1b[0m\x1b[2J";
    tty.screen_to_clear = false;
    // While the image is written the scrolling region is the whole screen, so that the cursor,
    // which the terminal leaves below the image, stays on the screen and nothing scrolls.
    tty.out += "\x1b[r\x1b[1;1H";
    if (!sixel_encode_image(cairo_image_surface_get_data(tty.surface), tty.image_width,
                            tty.image_height, cairo_image_surface_get_stride(tty.surface),
                            tty.colors, tty.out)) {
        tty.out.clear();
        end_hint_line();
        dev_fail_allocation();
    }
    append_scrolling_region();
    append_park_cursor();
    send_output();
}

// The key source of pixel pictures: the keyboard's keys, with the picture sent when the program
// waits for one, and a picture marked as cut when a key is found waiting while it is drawn.
int pixel_read_char() {
    show_picture();
    keyboard_use_source(nullptr);
    const int c = keyboard_read_char();
    keyboard_use_source(&pixel_keys);
    return c;
}

bool pixel_key_waiting() {
    keyboard_use_source(nullptr);
    const bool waiting = keyboard_key_waiting();
    keyboard_use_source(&pixel_keys);
    if (waiting && tty.picture_open) tty.picture_cut = true;
    return waiting;
}

// Pixel pictures from now on, for a terminal of `columns` by `lines` cells.
void open_pixels(int columns, int lines, const TerminalAnswers& answered) {
    tty.sixel = true;
    int area_width = 0, area_height = 0;
    read_area_pixels(columns, lines, answered, area_width, area_height);
    tty.cell_width = std::max(area_width / std::max(columns, 1), 1);
    tty.cell_height = std::max(area_height / std::max(lines, 1), 1);
    if (answered.image_width_max > 0 && answered.image_height_max > 0) {
        tty.image_width_max = std::min(answered.image_width_max, image_side_max);
        tty.image_height_max = std::min(answered.image_height_max, image_side_max);
    }
    int width = 0, height = 0;
    image_size_of(area_width, area_height, columns, lines, width, height);
    device.dev_width = static_cast<std::int16_t>(std::max(width / pixels_per_unit, 1.0));
    device.dev_height = static_cast<std::int16_t>(std::max(height / pixels_per_unit, 1.0));
    device.dev_pen_width = pixel_pen_width;
    device.dev_line_style = cpic_line_style;
    device.dev_line_width = cpic_line_width;
    make_surface(width, height);
    keyboard_use_source(&pixel_keys);
    begin_pixel_picture();
}

void close_pixels() {
    if (!tty.sixel) return;
    if (keyboard_source() == &pixel_keys) keyboard_use_source(nullptr);
    cpic_finish();
    release_surface();
    sixel_release();
    tty.picture_open = false;
    tty.sixel = false;
}
}  // namespace

void tty_use_output(int fd, int columns, int rows, int pixel_width, int pixel_height) {
    tty.stand_in_fd = fd;
    tty.stand_in_columns = columns;
    tty.stand_in_lines = rows;
    tty.stand_in_pixel_width = pixel_width;
    tty.stand_in_pixel_height = pixel_height;
}

void tty_reset() {
    close_pixels();
    if (tty.fd_owned && tty.fd >= 0) ::close(tty.fd);
    screen_active = 0;
    tty = TtyState{};
    device.dev_width = 2 * fallback_columns;
    device.dev_height = 4 * (fallback_lines - 1);
    device.dev_aspect_x = 1.0;
    device.dev_aspect_y = 0.72;
    device.dev_pen_width = 1;
    device.dev_line_style = nullptr;
    device.dev_line_width = nullptr;
}

bool tty_draws_pixels() {
    return tty.sixel;
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    // The picture is on the terminal, but a closed pipe on the standard output would otherwise
    // end the program by SIGPIPE; ignored, the failed write is seen and reported at the end.
    std::signal(SIGPIPE, SIG_IGN);
    const PictureSetting setting = read_configuration();

    if (tty.stand_in_fd >= 0) {
        tty.fd = tty.stand_in_fd;
        tty.fd_owned = false;
    } else {
        tty.fd = open_terminal();
        tty.fd_owned = true;
    }
    int columns = 0, lines = 0;
    read_screen_size(columns, lines);
    tty.columns = std::clamp(columns, 1, max_columns);
    tty.rows = std::clamp(lines - 1, 1, max_rows);
    take_screen_size();

    // The terminal is asked unless braille is wanted; a stand-in answers as it was told to.
    TerminalAnswers answers;
    if (setting != PictureSetting::braille) {
        if (tty.stand_in_fd >= 0) {
            answers.answered = true;
            answers.sixel = tty.stand_in_pixel_width > 0 && tty.stand_in_pixel_height > 0;
        } else {
            const bool wanted = setting == PictureSetting::sixel;
            answers = terminal_query(tty.fd, wanted ? sixel_query_wait_ms : query_wait_ms, wanted);
        }
    }
    const bool pixels =
        setting == PictureSetting::sixel || (setting == PictureSetting::automatic && answers.sixel);
    if (pixels) {
        open_pixels(columns, lines, answers);
    } else {
        device.dev_width = static_cast<std::int16_t>(tty.columns * dots_across);
        device.dev_height = static_cast<std::int16_t>(tty.rows * dots_down);
    }
    set_aspect_longer_side();

    const auto cells = static_cast<std::size_t>(tty.columns) * static_cast<std::size_t>(tty.rows);
    tty.canvas.assign(cells, Cell{});
    tty.screen.assign(cells, Look{});
    tty.queued.assign(cells, false);
    tty.changed.clear();
    tty.color = default_color;

    static bool exit_handler_installed = false;
    if (!exit_handler_installed) {
        exit_handler_installed = true;
        std::atexit(leave_screen_at_exit);
    }
    screen_fd = tty.fd;
    screen_active = 1;
    dev_restore_on_signal(leave_screen_now);

    // 1. alternate screen (the normal one and its cursor are kept) 2. cursor hidden; then the
    // empty screen, the scrolling region and the cursor on the message line.
    tty.out += "\x1b[?1049h\x1b[?25l";
    clear_all(true);
    send_output();
    // What the program has written (the hint on the keys) shows on the message line now rather
    // than in front of the end report on the normal screen.
    end_hint_line();
}

void dev_select_color(std::int16_t color) {
    if (tty.canvas.empty()) return;
    tty.color = terminal_color_of(color);
    if (tty.sixel) {
        tty.pixel_color =
            tty.monochrome[0] ? 0 : std::clamp<int>(color, 0, palette_color_count - 1);
        tty.colors = static_cast<std::uint16_t>(tty.colors | (1u << tty.pixel_color));
        cpic_select_color(static_cast<std::int16_t>(tty.pixel_color));
    } else {
        flush_changes();
    }
}

namespace {

std::int16_t tty_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (tty.sixel) {
        if (!tty.picture_open) return x2;
        ++tty.segments;
        return cpic_draw_line(x1, y1, x2, y2);
    }
    // Integer line stepping over every dot from one end to the other; dots off the drawing area
    // (marker strokes are not clipped) are left out.
    int x = x1, y = y1;
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        set_dot(x, y);
        if (x == x2 && y == y2) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
    flush_changes();
    return x2;
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    tty.move_x = std::clamp<int>(x, 0, device.dev_width - 1);
    tty.move_y = std::clamp<int>(y, 0, device.dev_height - 1);
    if (tty.sixel) cpic_move(x, y);
}

namespace {

// The text starts in the cell of the current point and runs to the right, cut at the edge. It
// covers the dots under it; where it would cover text placed earlier in the picture it goes to
// the next line with room, so that lines set closer than one text line apart (the status screen
// on a terminal of fewer than 96 columns) stay readable.
void tty_text(const char* s) {
    if (tty.canvas.empty()) return;
    if (tty.sixel && !tty.picture_open) return;
    if (tty.sixel) cpic_text(s);
    const std::u32string characters = text_characters(s);
    // The cell of the current point: in pixel pictures the drawing area's units are spread over
    // the cells in proportion.
    int column = tty.move_x / dots_across, row = tty.move_y / dots_down;
    if (tty.sixel) {
        column = static_cast<int>(static_cast<long>(tty.move_x) * tty.columns / device.dev_width);
        row = static_cast<int>(static_cast<long>(tty.move_y) * tty.rows / device.dev_height);
    }
    const int length = std::min(static_cast<int>(characters.size()), tty.columns - column);
    for (int r = row; r < tty.rows; ++r) {
        bool free = true;
        for (int k = 0; k < length && free; ++k)
            free = !tty.canvas[static_cast<std::size_t>(cell_index(column + k, r))].text;
        if (free) {
            row = r;
            break;
        }
    }
    for (int k = 0; k < length; ++k) {
        const int index = cell_index(column + k, row);
        Cell& cell = tty.canvas[static_cast<std::size_t>(index)];
        cell.glyph = characters[static_cast<std::size_t>(k)];
        cell.color = static_cast<std::int8_t>(tty.color);
        cell.text = true;
        mark_changed(index);
    }
    if (!tty.sixel) flush_changes();
}

// A new pixel picture. The screen keeps the last picture sent until the next one replaces it;
// after a resize the image takes the terminal's new size (in cells times the cell size when the
// terminal tells no pixels).
void new_pixel_picture(bool resized) {
    if (tty.picture_open) cpic_end_picture();
    std::fill(tty.canvas.begin(), tty.canvas.end(), Cell{});
    for (int index : tty.changed)
        tty.queued[static_cast<std::size_t>(index)] = false;
    tty.changed.clear();
    if (resized) {
        int area_width = 0, area_height = 0, width = 0, height = 0;
        read_area_pixels(tty.screen_columns, tty.screen_lines, TerminalAnswers{}, area_width,
                         area_height);
        image_size_of(area_width, area_height, tty.screen_columns, tty.screen_lines, width, height);
        if (width != tty.image_width || height != tty.image_height) make_surface(width, height);
        // The old picture may stand outside the new one, and the message line has moved.
        tty.screen_to_clear = true;
        tty.out += "\x1b[0m\x1b[2J";
        append_scrolling_region();
        append_park_cursor();
        send_output();
    }
    begin_pixel_picture();
}

}  // namespace

void dev_end_picture() {
    if (tty.canvas.empty()) return;
    const bool resized = take_screen_size();
    if (tty.sixel) {
        new_pixel_picture(resized);
        return;
    }
    clear_all(resized);
    send_output();
}

void dev_close() {
    if (tty.fd < 0) return;
    if (tty.sixel) {
        // The text of a pixel picture is not for the screen.
        close_pixels();
        for (int index : tty.changed)
            tty.queued[static_cast<std::size_t>(index)] = false;
        tty.changed.clear();
    }
    flush_changes();
    screen_active = 0;
    tty.out += leave_screen;
    send_output();
    if (tty.fd_owned) ::close(tty.fd);
    tty.fd = -1;
    tty.fd_owned = false;
    tty.canvas.clear();
    tty.screen.clear();
    tty.queued.clear();
    tty.changed.clear();
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "terminal",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 0,            // interactive: key commands between pictures
    .dev_width = 2 * fallback_columns,  // placeholders until dev_open
    .dev_height = 4 * (fallback_lines - 1),
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 1,  // one dot; pixel_pen_width for pixel pictures
    .dev_draw_line = tty_draw_line,
    .dev_text = tty_text,
    .dev_line_style = nullptr,  // braille: dashed by the viewing library; else cpic_line_style
    .dev_line_width = nullptr,  // braille: widened by the viewing library; else cpic_line_width
};
