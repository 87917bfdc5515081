/*
 * Plays the part of the plotter: one loop takes a command at a time from a Reader and keeps the
 * pen, line type, pen height and position that later commands depend on. A coordinate pair moves
 * the position and, with the pen down, also records a stroke with the settings then in force. The
 * first thing that can't be read ends the decoding, and the result then holds what came before it
 * together with the error. dmp_picture scales such a result to the drawing area.
 */
#include "tests/support/dmp_decode.h"

#include <cctype>
#include <cstdlib>

#include "tests/support/dos_text.h"

namespace {

// Keeps a reference, so the text must outlive the reader. Reading at the end gives '\0' and
// doesn't advance.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;

    // Not a test for equality, because the decoder steps over two-character codes without checking
    // that both are there, which can take `at` past the end.
    bool done() const { return at >= bytes.size(); }
    char peek() const { return done() ? '\0' : bytes[at]; }
    char next() { return done() ? '\0' : bytes[at++]; }
    void skip_blanks() {
        while (!done() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
    }
    // Reads an optional sign and at least one digit. A sign alone restores `at` and leaves `value`
    // as it was, so the error offset points at the sign.
    bool number(int& value) {
        std::size_t start = at;
        if (peek() == '-' || peek() == '+') ++at;
        if (!std::isdigit(static_cast<unsigned char>(peek()))) {
            at = start;
            return false;
        }
        while (std::isdigit(static_cast<unsigned char>(peek())))
            ++at;
        value = std::atoi(bytes.substr(start, at - start).c_str());
        return true;
    }
};

}  // namespace

DmpDecoded dmp_decode(const std::string& dos_bytes) {
    DmpDecoded d;
    const std::string bytes = from_dos_text(dos_bytes);
    if (bytes.find(bare_line_feed_mark) != std::string::npos) {
        d.error = "a line feed without its carriage return";
        return d;
    }
    Reader r{bytes};
    char terminator = '_';
    int pen = 0;
    char line_type = '0';
    bool down = false;
    bool known = true;  // the pen position is known (not after text)
    int x = 0, y = 0;
    auto fail = [&](const std::string& what) {
        d.error = what + " at offset " + std::to_string(r.at);
        return d;
    };
    for (;;) {
        r.skip_blanks();
        if (r.done()) break;
        char c = r.next();
        // Any later command takes the end mark back, so `ended` stays true only when nothing but
        // blanks follows "@".
        if (c != '@') d.ended = false;
        int value = 0;
        if (c == ';') {
            if (r.next() != ':') return fail("\";\" without \":\"");
        } else if (c == 'E') {
            char what = r.next();
            if (what == 'C') {
                if (!r.number(value)) return fail("\"EC\" without a unit");
            } else if (what == 'T') {
                // substr gives fewer than two characters near the end, which the size check below
                // reports. "ET03" makes the byte 3 the terminator.
                std::string hex = bytes.substr(r.at, 2);
                r.at += 2;
                char* end = nullptr;
                terminator = static_cast<char>(std::strtol(hex.c_str(), &end, 16));
                if (hex.size() != 2 || *end != '\0') return fail("\"ET\" without a hex code");
            } else {
                return fail("unknown \"E\" command");
            }
        } else if (c == 'V') {
            if (!r.number(value)) return fail("\"V\" without a velocity");
            d.velocities.push_back(value);
        } else if (c == 'A') {
        } else if (c == 'P') {
            if (!r.number(pen)) return fail("\"P\" without a pen");
        } else if (c == 'L') {
            if (r.done()) return fail("\"L\" without a line type");
            line_type = r.next();
        } else if (c == 'U') {
            down = false;
        } else if (c == 'D') {
            down = true;
        } else if (c == 'H') {
            // Going home also makes the position known again after a text.
            down = false;
            x = y = 0;
            known = true;
        } else if (c == '@') {
            d.ended = true;
        } else if (c == 'S') {
            r.next();  // the text command's kind
            DmpLabel label{x, y, bytes.substr(r.at, 2), ""};
            r.at += 2;
            // Blanks and command letters are ordinary text here; only the terminator or the end of
            // the stream stops the loop.
            while (!r.done() && r.peek() != terminator)
                label.text.push_back(r.next());
            if (r.next() != terminator) return fail("text without its terminator");
            if (!known) return fail("text where the pen position is unknown");
            d.labels.push_back(label);
            // The plotter has moved along the text by an amount not computed here. A pen-up move,
            // "H" or an origin command must come before the next stroke or text.
            known = false;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            // The character already taken is the first digit or the sign, so it is given back for
            // number to read.
            --r.at;
            int nx = 0, ny = 0;
            if (!r.number(nx) || r.next() != ',' || !r.number(ny)) return fail("bad coordinates");
            r.skip_blanks();
            // An "O" after the pair makes that point the origin: "100,50O" records (100, 50) and
            // puts the pen at (0, 0). It draws nothing, even with the pen down.
            if (r.peek() == 'O') {
                r.next();
                d.origins.push_back({nx, ny});
                x = y = 0;
                known = true;
                continue;
            }
            if (down) {
                if (!known) return fail("a stroke from an unknown pen position");
                d.strokes.push_back({x, y, nx, ny, pen, line_type});
            }
            x = nx;
            y = ny;
            known = true;
        } else {
            --r.at;
            return fail(std::string("unknown command \"") + c + "\"");
        }
    }
    return d;
}

// A label at x 500 in a width of 1000 lands at 0.5. Pen, line type and text size aren't carried
// over.
Picture dmp_picture(const DmpDecoded& decoded, double width, double height) {
    Picture p;
    for (const auto& s : decoded.strokes) {
        p.segments.push_back(normalize_segment(s.x0, s.y0, s.x1, s.y1, width, height, false));
    }
    for (const auto& t : decoded.labels)
        p.texts.push_back({t.x / width, t.y / height, t.text});
    return p;
}
