// A small terminal for the tests: takes the bytes the terminal driver writes and keeps the screen
// they make, as a VT100-style terminal with the xterm alternate screen would.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ScreenCell {
    char32_t ch = U' ';
    int color = -1;  // ANSI colour 0..15, -1 for the terminal's default foreground
};

// A dot of a braille picture: (x, y) in dots, 2 x 4 per cell, y down.
using Dot = std::pair<int, int>;

class Screen {
   public:
    Screen(int columns, int lines);

    // Takes more output. Sequences and control characters it does not know are collected in
    // `unknown`; a cursor position outside the screen sets `positioned_outside`.
    void feed(std::string_view bytes);

    const ScreenCell& at(int column, int row) const;
    // The text of row `row` of the shown screen, UTF-8, trailing blanks removed.
    std::string row_text(int row) const;
    // The dots of every braille character on the shown screen.
    std::set<Dot> dots() const;

    int columns() const { return columns_; }
    int lines() const { return lines_; }

    bool alternate = false;  // the alternate screen is shown
    // Plays a terminal without an alternate screen (GNU screen with altscreen off): the switch
    // is taken in and does nothing.
    bool alternate_ignored = false;
    bool cursor_visible = true;
    int scroll_top = 0, scroll_bottom = 0;  // scrolling region, rows, inclusive
    int cursor_row = 0, cursor_column = 0;
    bool positioned_outside = false;
    std::vector<std::string> unknown;

   private:
    void put(char32_t c);
    void line_feed();
    void control_sequence(std::string_view body, char final);
    std::vector<ScreenCell>& shown() { return alternate ? alternate_cells_ : normal_cells_; }

    int columns_, lines_;
    std::vector<ScreenCell> normal_cells_, alternate_cells_;
    int color_ = -1;
    bool pending_wrap_ = false;
    int saved_row_ = 0, saved_column_ = 0;
    std::string partial_;  // an incomplete sequence or character at the end of the last feed
};

// Decodes UTF-8 (the tests' own output checks); invalid bytes give U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// The dot bits of a braille character, 0 for any other character.
unsigned braille_dots(char32_t c);
