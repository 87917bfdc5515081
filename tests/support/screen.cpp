/*
 * Plays back the bytes a program writes to a terminal into grids of cells, from which tests read
 * text and braille dots. feed cuts the stream into control sequences, control characters and UTF-8
 * characters, and passes them to control_sequence, line_feed and put; an unfinished item at the
 * end waits in partial_ for the next call. The normal and the alternate screen have a grid each
 * but share the cursor, the colour and the scrolling region. What the player does not understand
 * is listed in `unknown` instead of being dropped silently.
 */
#include "tests/support/screen.h"

#include <algorithm>

namespace {

// Bit of braille dot (column 0..1, row 0..3), as Unicode numbers the dots 1 to 8.
constexpr unsigned braille_bit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

// Length of the UTF-8 sequence that starts with `lead`, 0 when it starts none.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF. 80 to BF
    // are continuation bytes and start nothing.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int n = sequence_length(lead);
        bool valid = n > 0 && i + static_cast<std::size_t>(n) <= text.size();
        // The mask keeps the payload bits of the lead: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
        // E2 A0 81 gives 2, then 0x80 + 0x20 = 0xA0, then 0x2801.
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (int k = 1; valid && k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only one byte is given up, so decoding resumes at the very next one: E2 followed by
            // "(" at the end of the text gives U+FFFD and "(".
            result.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        result.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    return result;
}

std::string encode_utf8(std::u32string_view text) {
    std::string s;
    for (char32_t c : text) {
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: its upper bits are 3 and its lower six bits 0x29.
            s.push_back(static_cast<char>(0xC0 | (c >> 6)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            s.push_back(static_cast<char>(0xE0 | (c >> 12)));
            s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            s.push_back(static_cast<char>(0xF0 | (c >> 18)));
            s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return s;
}

unsigned braille_dots(char32_t c) {
    // The low eight bits of a braille character are its dot mask. The blank cell U+2800 and
    // characters outside the block both give 0.
    return c >= 0x2800 && c <= 0x28FF ? static_cast<unsigned>(c - 0x2800) : 0;
}

// Both grids are stored row by row, and the scrolling region reaches down to the last line until
// an 'r' sequence narrows it.
Screen::Screen(int columns, int lines)
    : scroll_bottom(lines - 1),
      columns_(columns),
      lines_(lines),
      normal_cells_(static_cast<std::size_t>(columns * lines)),
      alternate_cells_(static_cast<std::size_t>(columns * lines)) {}

const ScreenCell& Screen::at(int column, int row) const {
    const auto& cells = alternate ? alternate_cells_ : normal_cells_;
    // The bounds check covers the index, not the column: with 80 columns, column 80 of row 0 would
    // be column 0 of row 1. Callers keep the column below columns_.
    return cells.at(static_cast<std::size_t>(row * columns_ + column));
}

std::string Screen::row_text(int row) const {
    std::u32string text;
    for (int c = 0; c < columns_; ++c)
        text.push_back(at(c, row).ch);
    // Trailing spaces go, so expected texts need no padding to the screen width.
    while (!text.empty() && text.back() == U' ')
        text.pop_back();
    return encode_utf8(text);
}

std::set<Dot> Screen::dots() const {
    std::set<Dot> result;
    for (int r = 0; r < lines_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            const unsigned bits = braille_dots(at(c, r).ch);
            for (int dx = 0; dx < 2; ++dx) {
                for (int dy = 0; dy < 4; ++dy) {
                    // A cell is 2 dots wide and 4 high, counted from the top left corner with y
                    // down. Bit 0x10 in column 3, row 2 is dx 1, dy 1, which gives the dot (7, 9).
                    if (bits & braille_bit[dx][dy]) result.insert({2 * c + dx, 4 * r + dy});
                }
            }
        }
    }
    return result;
}

void Screen::line_feed() {
    // On the region's last line the text moves instead of the cursor: with a region of rows 0 to
    // 2, rows 1 and 2 go to 0 and 1, and row 2 is cleared. Rows outside the region stay. The
    // column is left alone in every case.
    if (cursor_row == scroll_bottom) {
        auto& cells = shown();
        auto row_start = [&](int r) { return cells.begin() + r * columns_; };
        std::copy(row_start(scroll_top + 1), row_start(scroll_bottom + 1), row_start(scroll_top));
        std::fill(row_start(scroll_bottom), row_start(scroll_bottom + 1), ScreenCell{});
    } else if (cursor_row < lines_ - 1) {
        ++cursor_row;  // below the region's bottom a line feed stops at the last line
    }
}

void Screen::put(char32_t c) {
    // The wrap is delayed: a character in the last column leaves the cursor there, and only the
    // next character moves to a new line. A completely filled bottom line therefore does not
    // scroll the screen by itself.
    if (pending_wrap_) {
        pending_wrap_ = false;
        cursor_column = 0;
        line_feed();
    }
    shown()[static_cast<std::size_t>(cursor_row * columns_ + cursor_column)] = {c, color_};
    if (cursor_column == columns_ - 1) {
        pending_wrap_ = true;
    } else {
        ++cursor_column;
    }
}

void Screen::control_sequence(std::string_view body, char final) {
    const bool private_mode = !body.empty() && body[0] == '?';
    if (private_mode) body.remove_prefix(1);
    std::vector<int> numbers;
    int n = 0;
    bool any = false;
    for (char c : body) {
        if (c == ';') {
            numbers.push_back(any ? n : 0);
            n = 0;
            any = false;
        } else {
            n = n * 10 + (c - '0');
            any = true;
        }
    }
    // An empty parameter counts as 0, also at the end: "5;" gives 5 and 0, while an empty body
    // gives no numbers.
    if (any || !body.empty()) numbers.push_back(any ? n : 0);
    auto number = [&](std::size_t i, int fallback) {
        // A parameter of 0 means the default, just like a missing one.
        return i < numbers.size() && numbers[i] != 0 ? numbers[i] : fallback;
    };
    auto& cells = shown();
    const std::string whole =
        "ESC[" + std::string(private_mode ? "?" : "") + std::string(body) + final;
    if (private_mode) {
        const int mode = number(0, 0);
        // With alternate_ignored set, the switch is swallowed without entering `unknown`, and the
        // program goes on drawing on the normal screen.
        if ((final == 'h' || final == 'l') && mode == 1049 && alternate_ignored) {
        } else if ((final == 'h' || final == 'l') && mode == 1049) {
            const bool on = final == 'h';
            // Only a real change saves the cursor and clears the grid; a repeated switch on would
            // otherwise overwrite the saved position. The normal grid is not touched, so it shows
            // again as it was after the switch back.
            if (on && !alternate) {
                saved_row_ = cursor_row;
                saved_column_ = cursor_column;
                std::fill(alternate_cells_.begin(), alternate_cells_.end(), ScreenCell{});
            }
            if (!on && alternate) {
                cursor_row = saved_row_;
                cursor_column = saved_column_;
            }
            alternate = on;
        } else if ((final == 'h' || final == 'l') && mode == 25) {
            cursor_visible = final == 'h';
        } else {
            unknown.push_back(whole);
        }
        return;
    }
    switch (final) {
        case 'H': {
            // Row comes first and both count from 1: "5;10" is row 4, column 9 here.
            const int row = number(0, 1) - 1, column = number(1, 1) - 1;
            // Noted before the clamping below, which would hide that the program aimed outside the
            // screen.
            if (row >= lines_ || column >= columns_) positioned_outside = true;
            cursor_row = std::min(row, lines_ - 1);
            cursor_column = std::min(column, columns_ - 1);
            // A pending wrap belongs to the old position; kept, it would send the next character
            // to the following line.
            pending_wrap_ = false;
            break;
        }
        case 'J': {
            const auto cursor = cells.begin() + cursor_row * columns_ + cursor_column;
            // 0 clears from the cursor to the end, 1 from the start through the cursor's own cell,
            // 2 everything. The cursor does not move.
            const int how = numbers.empty() ? 0 : numbers[0];
            if (how == 0) std::fill(cursor, cells.end(), ScreenCell{});
            if (how == 1) std::fill(cells.begin(), cursor + 1, ScreenCell{});
            if (how == 2) std::fill(cells.begin(), cells.end(), ScreenCell{});
            break;
        }
        case 'm':
            if (numbers.empty()) numbers.push_back(0);
            for (int p : numbers) {
                // Colours are stored as 0 to 7 for 30 to 37 and 8 to 15 for 90 to 97, so 91 is 9;
                // -1 is the default colour.
                if (p == 0 || p == 39) {
                    color_ = -1;
                } else if (p >= 30 && p <= 37) {
                    color_ = p - 30;
                } else if (p >= 90 && p <= 97) {
                    color_ = p - 90 + 8;
                } else {
                    unknown.push_back(whole);
                }
            }
            break;
        case 'r':
            // The region is given from 1 with both ends included: "2;20" becomes rows 1 to 19, and
            // no parameters mean the whole screen.
            scroll_top = number(0, 1) - 1;
            scroll_bottom = number(1, lines_) - 1;
            if (scroll_top >= scroll_bottom || scroll_bottom >= lines_) {
                unknown.push_back(whole);  // a terminal refuses such a region
                scroll_top = 0;
                scroll_bottom = lines_ - 1;
            }
            cursor_row = 0;
            cursor_column = 0;
            break;
        default:
            unknown.push_back(whole);
    }
}

void Screen::feed(std::string_view more) {
    std::string bytes = partial_ + std::string(more);
    partial_.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            // Leaving the loop keeps i at the escape character, so the whole sequence is read anew
            // once more bytes arrive.
            if (i + 1 >= bytes.size()) break;
            if (bytes[i + 1] != '[') {
                unknown.push_back("ESC" + std::string(1, bytes[i + 1]));
                i += 2;
                continue;
            }
            std::size_t j = i + 2;
            while (j < bytes.size() &&
                   (bytes[j] == '?' || bytes[j] == ';' || (bytes[j] >= '0' && bytes[j] <= '9')))
                ++j;
            // The final byte has not come yet.
            if (j >= bytes.size()) break;
            control_sequence(std::string_view(bytes).substr(i + 2, j - i - 2), bytes[j]);
            i = j + 1;
            continue;
        }
        if (b == '\r') {
            cursor_column = 0;
            pending_wrap_ = false;
            ++i;
            continue;
        }
        // A line feed keeps the column; a program that wants the start of the next line has to
        // send a carriage return too.
        if (b == '\n') {
            line_feed();
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            unknown.push_back("control " + std::to_string(b));
            ++i;
            continue;
        }
        const int n = sequence_length(b);
        // A character split between two calls waits for its remaining bytes instead of becoming
        // U+FFFD.
        if (n > 1 && i + static_cast<std::size_t>(n) > bytes.size()) break;
        const std::u32string c = decode_utf8(std::string_view(bytes).substr(i, n > 0 ? n : 1));
        put(c[0]);
        i += static_cast<std::size_t>(n > 0 ? n : 1);
    }
    // Empty when everything was consumed, since i is then the size of `bytes`.
    partial_ = bytes.substr(i);
}
