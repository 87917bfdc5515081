// The character-cell canvas: braille dots, text, and the diff-and-flush to the terminal.
#include "drivers/tty/cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "drivers/shared/label_text.h"
#include "drivers/shared/palette.h"
#include "drivers/shared/shared.h"
#include "drivers/tty/terminal.h"

CellCanvas cells;

namespace {

// Largest drawing area taken, in character cells; a larger terminal is drawn on in its top left
// part. Keeps the dots well inside 16 bits and the canvas small.
constexpr int max_columns = 1000;
constexpr int max_rows = 500;

constexpr char32_t braille_blank = 0x2800;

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
    return row * cells.columns + column;
}

Look look_of(const Cell& cell) {
    Look look;
    if (cell.glyph != 0) {
        look.ch = cell.glyph;
    } else if (cell.dots != 0) {
        look.ch = braille_blank + cell.dots;
    }
    if (look.ch != U' ' && !cells.monochrome) look.color = cell.color;
    return look;
}

void mark_changed(int index) {
    if (cells.queued[static_cast<std::size_t>(index)]) return;
    cells.queued[static_cast<std::size_t>(index)] = true;
    cells.changed.push_back(index);
}

void set_dot(int x, int y) {
    if (x < 0 || y < 0 || x >= device.dev_width || y >= device.dev_height) return;
    const int index = cell_index(x / dots_across, y / dots_down);
    Cell& cell = cells.canvas[static_cast<std::size_t>(index)];
    const std::uint8_t bit = dot_bit[x % dots_across][y % dots_down];
    if ((cell.dots & bit) != 0 && (cell.color == cells.color || cell.glyph != 0)) return;
    cell.dots |= bit;
    if (cell.glyph == 0) cell.color = static_cast<std::int8_t>(cells.color);
    mark_changed(index);
}

// --- braille pictures ---------------------------------------------------------------------------

// A picture cut short by a key leaves the program's message on the message line; it goes when a
// whole picture is shown.
bool braille_cut = false;            // a key was found waiting while this picture was drawn
bool braille_message_stale = false;  // the message line tells of a cut picture no longer shown

void braille_select_color(std::int16_t color) {
    cells_select_color(color);
    cells_flush();
}

// Integer line stepping over every dot from one end to the other; dots off the drawing area
// (marker strokes are not clipped) are left out.
std::int16_t braille_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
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
    cells_flush();
    return x2;
}

// The text starts in the cell of the current point.
void braille_text(const char* s) {
    cells_place_text(cells.move_x / dots_across, cells.move_y / dots_down, s);
    cells_flush();
}

void braille_end_picture(bool resized) {
    if (braille_cut) braille_message_stale = true;
    braille_cut = false;
    cells_clear_all(resized);
    terminal_send();
}

void braille_show() {
    if (!braille_message_stale || braille_cut) return;
    braille_message_stale = false;
    terminal_append_clear_message_line();
    terminal_send();
}

void braille_key_found() {
    braille_cut = true;
}

// The drawing area stays as it was opened; the screen shows what of it fits.
bool braille_redraw() {
    cells_show_all();
    return true;
}

bool braille_answer(const std::string&, bool&) {
    return false;
}

void braille_close() {
    braille_cut = false;
    braille_message_stale = false;
}

}  // namespace

const TtyMode braille_mode = {
    .select_color = braille_select_color,
    .draw_line = braille_draw_line,
    .move = cells_move,
    .text = braille_text,
    .end_picture = braille_end_picture,
    .show = braille_show,
    .key_found = braille_key_found,
    .redraw = braille_redraw,
    .answer = braille_answer,
    .close = braille_close,
};

void cells_open(int columns, int rows, bool monochrome) {
    cells.columns = std::clamp(columns, 1, max_columns);
    cells.rows = std::clamp(rows, 1, max_rows);
    cells.monochrome = monochrome;
    const auto count =
        static_cast<std::size_t>(cells.columns) * static_cast<std::size_t>(cells.rows);
    cells.canvas.assign(count, Cell{});
    cells.screen.assign(count, Look{});
    cells.queued.assign(count, false);
    cells.changed.clear();
    cells.color = default_color;
}

void cells_fit_screen() {
    cells.visible_columns = std::min(cells.columns, terminal.screen_columns);
    cells.visible_rows = std::min(cells.rows, std::max(terminal.screen_lines - 1, 1));
}

void cells_select_color(std::int16_t color) {
    cells.color = terminal_color_of(color);
}

void cells_move(dev_coord x, dev_coord y) {
    cells.move_x = std::clamp<int>(x, 0, device.dev_width - 1);
    cells.move_y = std::clamp<int>(y, 0, device.dev_height - 1);
}

void cells_place_text(int column, int row, const char* s) {
    const std::u32string characters = text_characters(s);
    const int length = std::min(static_cast<int>(characters.size()), cells.columns - column);
    for (int r = row; r < cells.rows; ++r) {
        bool free = true;
        for (int k = 0; k < length && free; ++k)
            free = !cells.canvas[static_cast<std::size_t>(cell_index(column + k, r))].text;
        if (free) {
            row = r;
            break;
        }
    }
    for (int k = 0; k < length; ++k) {
        const int index = cell_index(column + k, row);
        Cell& cell = cells.canvas[static_cast<std::size_t>(index)];
        cell.glyph = characters[static_cast<std::size_t>(k)];
        cell.color = static_cast<std::int8_t>(cells.color);
        cell.text = true;
        mark_changed(index);
    }
}

void cells_flush() {
    if (cells.changed.empty()) return;
    for (int index : cells.changed) {
        cells.queued[static_cast<std::size_t>(index)] = false;
        const int row = index / cells.columns, column = index % cells.columns;
        if (row >= cells.visible_rows || column >= cells.visible_columns) continue;
        const Look look = look_of(cells.canvas[static_cast<std::size_t>(index)]);
        Look& shown = cells.screen[static_cast<std::size_t>(index)];
        if (look == shown) continue;
        if (row != terminal.cursor_row || column != terminal.cursor_column)
            terminal_append_cursor_to(row, column);
        if (look.ch != U' ') terminal_append_color(look.color);
        append_utf8(terminal.out, look.ch);
        shown = look;
        terminal.cursor_row = row;
        terminal.cursor_column = column + 1;
        // At the right edge the terminal holds the cursor back for a wrap; a character of some
        // other width than one (braille and ASCII have width one) leaves it unsure.
        const bool single = look.ch < 0x7F || (look.ch >= braille_blank && look.ch < 0x2900);
        if (terminal.cursor_column >= terminal.screen_columns || !single) terminal.cursor_row = -1;
    }
    cells.changed.clear();
    if (!terminal.out.empty()) terminal_append_park_cursor();
    terminal_send();
}

void cells_drop_changes() {
    for (int index : cells.changed)
        cells.queued[static_cast<std::size_t>(index)] = false;
    cells.changed.clear();
}

void cells_empty() {
    std::fill(cells.canvas.begin(), cells.canvas.end(), Cell{});
    cells_drop_changes();
}

void cells_clear_all(bool whole_screen) {
    cells_empty();
    std::fill(cells.screen.begin(), cells.screen.end(), Look{});
    terminal.out += "\x1b[0m";
    terminal.written_color = default_color;
    if (whole_screen || terminal.screen_lines < 2) {
        terminal.out += "\x1b[2J";
    } else {
        // Erase from the top of the screen to the end of the line above the message line.
        terminal_append_cursor_to(terminal.screen_lines - 2, terminal.screen_columns - 1);
        terminal.out += "\x1b[1J";
    }
    terminal_append_scrolling_region();
    terminal_append_park_cursor();
}

void cells_show_all() {
    std::fill(cells.screen.begin(), cells.screen.end(), Look{});
    terminal.out += "\x1b[0m\x1b[2J";
    terminal.written_color = default_color;
    terminal.cursor_row = -1;
    terminal_append_scrolling_region();
    for (std::size_t index = 0; index < cells.canvas.size(); ++index)
        if (cells.canvas[index].glyph != 0 || cells.canvas[index].dots != 0)
            mark_changed(static_cast<int>(index));
    cells_flush();
    terminal_append_park_cursor();
    terminal_send();
}

void cells_close() {
    cells.canvas.clear();
    cells.screen.clear();
    cells.queued.clear();
    cells.changed.clear();
}

void cells_reset() {
    cells = CellCanvas{};
}
