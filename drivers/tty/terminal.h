// The terminal the driver draws on: the controlling terminal (/dev/tty) or the tests' stand-in,
// its size, the bytes of the operation under way, the alternate screen and the scrolling region,
// and the normal screen brought back on every way out.
//
// The picture is shown on the terminal's alternate screen with the cursor hidden; the normal
// screen and cursor come back at dev_close, at exit and on every signal whose default action ends
// the program (device/signals.h). The terminal's last line is the message line: the program's own
// messages land there, below the scrolling region, so that a line end written there never scrolls
// the picture away.
#pragma once

#include <string>

// The terminal's one state record.
struct Terminal {
    int fd = -1;  // the terminal, -1 while the device is closed
    bool fd_owned = false;

    // Stand-in terminal of the tests (tty_use_output); -1 for the controlling terminal. Its text
    // area in pixels is positive when it shows sixel images.
    int stand_in_fd = -1;
    int stand_in_columns = 0, stand_in_lines = 0;
    int stand_in_pixel_width = 0, stand_in_pixel_height = 0;

    int screen_columns = 0, screen_lines = 0;  // the terminal now, message line included

    // Terminal state as last written: cursor cell (-1: unknown) and colour (-2: unknown).
    int cursor_row = -1, cursor_column = -1;
    int written_color = -2;

    std::string out;  // bytes of the operation under way, sent by terminal_send
};

extern Terminal terminal;

// Taken when the terminal does not tell its size.
inline constexpr int terminal_fallback_columns = 80;
inline constexpr int terminal_fallback_lines = 24;

// The terminal's own foreground colour, in place of an ANSI colour number 0..15.
inline constexpr int default_color = -1;

// Closes a terminal the driver opened and puts the record back to its initial state, stand-in
// included, without writing anything.
void terminal_reset();

// Draws on the stand-in from the next terminal_open on (see tty_use_output in drivers/tty/tty.h).
void terminal_use_stand_in(int fd, int columns, int lines, int pixel_width, int pixel_height);

// Takes the stand-in, else opens the controlling terminal for writing and for reading the answers
// of drivers/tty/terminal_query.h; ends the program when there is none.
void terminal_open();

// The terminal's size in cells, message line included: the stand-in's, else the terminal's own,
// else 80 by 24.
void terminal_read_size(int& columns, int& lines);

// Reads the size again into screen_columns and screen_lines (1 at least); true when it differs
// from the size taken before.
bool terminal_take_size();

// Appends a 1-based cursor position (CUP) for the 0-based cell `row`, `column`.
void terminal_append_cursor_to(int row, int column);

// Appends the SGR that selects ANSI colour `color` (or default_color) unless it is in force.
void terminal_append_color(int color);

// The cursor waits on the message line, the terminal's last; stdout may move it from there.
void terminal_append_park_cursor();

// The scrolling region ends above the message line, so that a line end written on that line
// scrolls nothing (a region needs two lines at least).
void terminal_append_scrolling_region();

// Writes out and empties `out`; nothing is written while the terminal is closed.
void terminal_send();

// Installs the restoring of the normal screen at exit and on signals and appends the entry to the
// alternate screen with the cursor hidden.
void terminal_enter_screen();

// Appends and sends the way back: whole scrolling region, plain colours, the screen erased,
// visible cursor, normal screen (which brings back the cursor position saved when the alternate
// screen was entered).
void terminal_leave_screen();

// Appends the erasing of the message line, the cursor left at its start.
void terminal_append_clear_message_line();

// From now on a change of the terminal's size (SIGWINCH) is noted for
// terminal_resized_before_input; false, and nothing noted, on a stand-in, on a terminal open for
// writing only, or when the signal cannot be had.
bool terminal_watch_resize();

// After terminal_watch_resize: waits until the terminal's size has changed since the last call
// (true) or the terminal has input to read (false; also when waiting fails).
bool terminal_resized_before_input();

// Appends the turning on of mouse reporting (xterm's SGR reports of a button's presses, moves and
// releases), turned off again on every way out, and the question whether the terminal knows the
// mode of reports in pixels (1016), answered CSI ? 1016 ; state $ y.
void terminal_report_mouse();

// Appends the turning on of reports in pixels (1016) for a terminal that said it knows the mode;
// turned off again with the rest of mouse reporting.
void terminal_report_mouse_in_pixels();

// The size of a character cell in pixels as the system keeps it for the terminal (the stand-in's
// from its pixel size); false when it is not known.
bool terminal_cell_pixels(int& width, int& height);

// Until the screen is left, `bytes` (static; nullptr for none) go ahead of the way back on every
// way out: an image protocol's deleting of its images.
void terminal_set_leave_prefix(const char* bytes);

// Closes a terminal the driver opened; the record then tells a closed device.
void terminal_close();

// The program's hint on the keys stands on the standard output without a line end. Ending it
// when the device opens puts the end report (or a message) on a line of its own when the
// standard output is a file; on the terminal the line end falls on the message line, below the
// scrolling region, and scrolls nothing.
void terminal_end_hint_line();
