// The character-cell canvas: the picture in Unicode braille characters, and the text of a
// picture, written to the terminal (drivers/tty/terminal.h) where the cells changed.
//
// Device unit of braille pictures: one dot of a braille character. Each character cell holds
// 2 x 4 dots; on common terminal fonts a cell is about twice as high as wide, so the dots are
// about square. The origin is the top left dot of the screen.
//
// The picture is kept in an off-screen canvas of cells. Every braille operation writes the cells
// it changed, where they now look different from what the screen shows, with cursor positioning
// and ANSI colours, and flushes: the program waits for keys without calling the driver, so each
// picture is whole on the screen by then. Pixel pictures keep only their text here, shown as the
// terminal's text for a picture of text alone (the status screen).
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/tty/mode.h"
#include "drivers/tty/terminal.h"

inline constexpr int dots_across = 2;  // braille dots per character cell
inline constexpr int dots_down = 4;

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

// The canvas's one state record.
struct CellCanvas {
    int columns = 0, rows = 0;                  // drawing area in cells, fixed at cells_open
    int visible_columns = 0, visible_rows = 0;  // the part of the drawing area on the screen
    bool monochrome = false;                    // no colours (configuration key m)

    std::vector<Cell> canvas;  // empty while the device is closed
    std::vector<Look> screen;  // what the terminal shows in the drawing area
    std::vector<int> changed;  // cells changed since the last flush, by index
    std::vector<bool> queued;  // the cell is in `changed`

    int color = default_color;   // ANSI colour of the next dots and text
    int move_x = 0, move_y = 0;  // current point for text, in device units
};

extern CellCanvas cells;

// Braille pictures, whose device unit is a dot.
extern const TtyMode braille_mode;

// A drawing area of `columns` by `rows` cells (clamped to the largest taken), empty.
void cells_open(int columns, int rows, bool monochrome);

// The part of the drawing area that the terminal's size (as last taken) shows.
void cells_fit_screen();

// The ANSI colour nearest to palette colour `color` for the next dots and text.
void cells_select_color(std::int16_t color);

// The current point for text, clamped to the drawing area of device units.
void cells_move(dev_coord x, dev_coord y);

// Places the text `s` (UTF-8; control characters left out) from cell `column`, `row` to the right,
// cut at the edge. It covers the dots under it; where it would cover text placed earlier in the
// picture it goes to the next line with room, so that lines set closer than one text line apart
// (the status screen on a terminal of fewer than 96 columns) stay readable.
void cells_place_text(int column, int row, const char* s);

// Writes the changed cells that look different on the screen now, then parks the cursor.
void cells_flush();

// Forgets the changes not yet written.
void cells_drop_changes();

// Empties the canvas, the screen left as it is.
void cells_empty();

// Empties the canvas and the screen, the colours back to plain. The message line keeps what the
// program wrote there (the hint on the keys, for one) unless the whole screen must go: at the
// start and after a resize, which may have moved it. Appends to terminal.out without sending.
void cells_clear_all(bool whole_screen);

// Writes the canvas (its text and dots) on an empty screen and sends it.
void cells_show_all();

// Empties the canvas: the device is closed.
void cells_close();

// Back to the initial state, nothing written.
void cells_reset();
