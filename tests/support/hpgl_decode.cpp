/*
 * Walks through an HP-GL stream by byte index, splitting it into escape sequences and two-letter
 * commands, and follows the pen to turn PD moves and labels into a picture. Each stroke is kept
 * twice, in plotter units and normalized to the given area, so a test can check either. Labels and
 * DT are handled before the general parameter reading, because their bytes aren't numbers. The
 * first error ends the loop, and what was decoded up to then is returned with it.
 */
#include "tests/support/hpgl_decode.h"

#include <cctype>
#include <cstdlib>

#include "tests/support/dos_text.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_letter(char c) {
    // The cast is needed because isalpha is undefined for negative values, which a plain char
    // above 127 can have.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

HpglDecoded hpgl_decode(const std::string& dos_bytes, const HpglArea& area) {
    HpglDecoded d;
    const std::string bytes = from_dos_text(dos_bytes);
    if (bytes.find(bare_line_feed_mark) != std::string::npos) {
        d.error = "a line feed without its carriage return";
        return d;
    }
    char terminator = '\003';
    double pen_x = 0, pen_y = 0;
    std::size_t i = 0;
    // Only records the error; it doesn't leave the loop, so callers break after it or let the loop
    // condition see it.
    auto fail = [&](const char* what) {
        d.error = std::string(what) + " at byte " + std::to_string(i) + ": \"" +
                  bytes.substr(i, 12) + "\"";
    };
    while (i < bytes.size() && d.error.empty()) {
        char c = bytes[i];
        if (is_space(c) || c == ';') {
            ++i;
        } else if (c == '\033') {
            if (i + 2 >= bytes.size() || bytes[i + 1] != '.' || !is_letter(bytes[i + 2])) {
                fail("bad device control");
                break;
            }
            d.device_controls.push_back(bytes.substr(i + 1, 2));
            i += 3;
        } else if (is_letter(c) && i + 1 < bytes.size() && is_letter(bytes[i + 1])) {
            // Small letters are raised, so "pu" and "PU" count as the same command.
            std::string name{static_cast<char>(std::toupper(c)),
                             static_cast<char>(std::toupper(bytes[i + 1]))};
            d.commands.push_back(name);
            i += 2;
            if (name == "LB") {
                // The label is searched for its terminator as raw bytes, so semicolons and letters
                // inside it aren't taken for commands.
                std::size_t end = bytes.find(terminator, i);
                if (end == std::string::npos) {
                    fail("label without terminator");
                    break;
                }
                std::string label = bytes.substr(i, end - i);
                // The offset is removed before scaling: with the default area, a pen at x 1499
                // gives 0 and one at 9498 gives 1.
                d.picture.texts.push_back({(pen_x - area.x_offset) / area.width,
                                           (pen_y - area.y_offset) / area.height, label});
                i = end + 1;
                continue;
            }
            if (name == "DT") {
                if (i >= bytes.size()) {
                    fail("DT without terminator");
                    break;
                }
                // The byte straight after DT is the terminator whatever it is, even a blank or a
                // semicolon.
                terminator = bytes[i++];
                continue;
            }
            // Parameters: numbers separated by commas or blanks, up to ";" or the next command.
            std::size_t start = i;
            std::vector<double> params;
            while (i < bytes.size()) {
                if (is_space(bytes[i]) || bytes[i] == ',') {
                    ++i;
                    continue;
                }
                // A letter also ends the parameters, so commands need no semicolon between them,
                // as in "PU10,20PD30,40".
                if (bytes[i] == ';' || bytes[i] == '\033' || is_letter(bytes[i])) break;
                char* end = nullptr;
                double v = std::strtod(bytes.c_str() + i, &end);
                // No progress means no number. Without this test the loop would stay at the same
                // byte for ever.
                if (end == bytes.c_str() + i) {
                    fail("bad parameter");
                    break;
                }
                params.push_back(v);
                i = static_cast<std::size_t>(end - bytes.c_str());
            }
            // The break after a bad parameter leaves only the inner loop, so the command must be
            // abandoned here before its partial parameters are used.
            if (!d.error.empty()) break;
            // The parameters are also kept as written, since SP and LT are reported as text.
            // Trailing blanks and commas are cut, so "LT6,3 " is recorded as "LT6,3".
            std::string text = bytes.substr(start, i - start);
            while (!text.empty() && (is_space(text.back()) || text.back() == ','))
                text.pop_back();
            if (name == "PU" || name == "PD") {
                if (params.size() % 2 != 0) {
                    fail("odd number of coordinates");
                    break;
                }
                // One command may hold several pairs, each starting where the last ended:
                // "PD10,0,10,20" gives two strokes, the second from (10, 0). PU takes the same
                // path but only moves. Without pairs, neither changes anything.
                for (std::size_t k = 0; k < params.size(); k += 2) {
                    double x = params[k], y = params[k + 1];
                    if (name == "PD") {
                        d.strokes.push_back({pen_x, pen_y, x, y});
                        d.picture.segments.push_back(normalize_segment(
                            pen_x - area.x_offset, pen_y - area.y_offset, x - area.x_offset,
                            y - area.y_offset, area.width, area.height, false));
                    }
                    pen_x = x;
                    pen_y = y;
                }
            } else if (name == "SP" || name == "LT") {
                d.changes.push_back(name + text);
            } else if (name != "IN" && name != "DF" && name != "VS" && name != "SI" &&
                       name != "PA") {
                // Setting the error is enough, as the loop condition then ends the decoding.
                d.error = "unknown command " + name;
            }
        } else {
            fail("not HP-GL");
        }
    }
    return d;
}
