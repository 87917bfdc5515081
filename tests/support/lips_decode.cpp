/*
 * Decodes a LIPS 10 stream: first the setup line, then commands made of a capital word, its
 * arguments and a semicolon. The loop in lips_decode carries the current point from one command to
 * the next, so MAP sets it, DAP draws from it and TEXT starts at it but leaves it unknown.
 * Consecutive TEXT commands are joined into one text. The checks are strict: the first command
 * that breaks the expected form ends the decoding with an error and its byte position.
 */
#include "tests/support/lips_decode.h"

#include <cctype>
#include <cstdlib>

#include "tests/support/dos_text.h"

namespace {

// Refers to the text without copying it, so the stream must outlive the reader. The methods that
// return false leave `at` where it was, except pair, which may stop halfway.
struct Reader {
    const std::string& s;
    std::size_t at = 0;

    void skip_blanks() {
        // Carriage returns before line feeds are already gone, so a space and a line feed are the
        // only blanks between commands.
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n'))
            ++at;
    }
    bool done() const { return at >= s.size(); }
    // May return an empty word without moving, which the decoder then reports as an unknown
    // command or a malformed argument.
    std::string word() {
        std::size_t start = at;
        while (at < s.size() && std::isupper(static_cast<unsigned char>(s[at])))
            ++at;
        return s.substr(start, at - start);
    }
    bool take(char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool number(double& v) {
        const char* begin = s.c_str() + at;
        char* end = nullptr;
        v = std::strtod(begin, &end);
        if (end == begin) return false;
        at += static_cast<std::size_t>(end - begin);
        return true;
    }
    // Leaves `v` untouched on failure, whereas number sets it to 0.
    bool integer(int& v) {
        const char* begin = s.c_str() + at;
        char* end = nullptr;
        long value = std::strtol(begin, &end, 10);
        if (end == begin) return false;
        at += static_cast<std::size_t>(end - begin);
        v = static_cast<int>(value);
        return true;
    }
    // The parts are read in order and the first failure stops the rest, so `x` may already be set
    // when the result is false.
    bool pair(int& x, int& y) { return integer(x) && take(',') && integer(y); }
};

}  // namespace

LipsDocument lips_decode(const std::string& dos_stream, double width, double height) {
    LipsDocument doc;
    const std::string stream = from_dos_text(dos_stream);
    if (stream.find(bare_line_feed_mark) != std::string::npos) {
        doc.error = "a line feed without its carriage return";
        return doc;
    }
    Reader r{stream};
    auto fail = [&](const std::string& why) {
        doc.error = why + " at byte " + std::to_string(r.at);
        return doc;
    };
    if (stream.compare(0, 4, "(O] ") != 0) return fail("no setup line");
    std::size_t line_end = stream.find('\n');
    if (line_end == std::string::npos) return fail("setup line without end");
    // The setup is the text between the four opening characters and the line feed, without either.
    doc.setup = stream.substr(4, line_end - 4);
    r.at = line_end + 1;

    bool known = true;  // the current point is known
    int x = 0, y = 0;
    bool in_text = false;  // the last command was a text command: a further one continues it
    for (;;) {
        r.skip_blanks();
        if (r.done()) break;
        // Tested after the blanks are skipped, so a line feed after EXIT is accepted but any
        // further command is not.
        if (doc.closed) return fail("bytes after EXIT");
        // Kept so that an unknown command is reported at its first byte, not after its word.
        std::size_t start = r.at;
        std::string name = r.word();
        bool text_command = false;
        if (name == "MAP" || name == "DAP") {
            int nx = 0, ny = 0;
            r.skip_blanks();
            if (!r.pair(nx, ny)) return fail("malformed " + name);
            if (name == "DAP") {
                if (!known) return fail("DAP without a current point");
                // Must come before x and y are overwritten below, as they still hold the start of
                // the segment.
                doc.picture.segments.push_back(
                    normalize_segment(x, y, nx, ny, width, height, true));
            }
            x = nx;
            y = ny;
            known = true;
        } else if (name == "SPD") {
            int w = 0;
            r.skip_blanks();
            if (!r.integer(w)) return fail("malformed SPD");
            doc.widths.push_back(w);
        } else if (name == "SLM" || name == "STM") {
            double v = 0;
            r.skip_blanks();
            if (!r.number(v)) return fail("malformed " + name);
            (name == "SLM" ? doc.left_margin : doc.top_margin) = v;
        } else if (name == "SPO") {
            r.skip_blanks();
            std::string o = r.word();
            if (o != "L" && o != "P") return fail("malformed SPO");
            // Landscape counts only if nothing has been drawn yet. A later "SPO L" is accepted but
            // doesn't change how the page is described.
            if (o == "L" && doc.picture.segments.empty() && doc.picture.texts.empty()) {
                doc.landscape = true;
            }
        } else if (name == "FONT") {
            int f = 0;
            r.skip_blanks();
            if (!r.integer(f)) return fail("malformed FONT");
        } else if (name == "UNIT") {
            r.skip_blanks();
            std::string u = r.word();
            if (u != "I" && u != "D") return fail("malformed UNIT");
        } else if (name == "PAGE") {
            doc.page_ended = true;
        } else if (name == "RPF") {
            // resets the printer's format: nothing to decode
        } else if (name == "EXIT") {
            doc.closed = true;
        } else if (name == "TEXT") {
            r.skip_blanks();
            // At the end of the stream the quote becomes 0, which the next test rejects.
            char quote = r.done() ? 0 : stream[r.at];
            if (quote != '\'' && quote != '"') return fail("TEXT without a quoted run");
            ++r.at;
            // Only the same kind of quote closes the run, so a text in double quotes may contain
            // an apostrophe.
            std::size_t close = stream.find(quote, r.at);
            if (close == std::string::npos) return fail("TEXT run not closed");
            std::string run = stream.substr(r.at, close - r.at);
            r.at = close + 1;
            if (!r.take(',')) return fail("malformed TEXT");
            r.skip_blanks();
            std::string mode = r.word();
            // E ends a run on the same line, and N, which must have an empty run, starts a new
            // line. The commands TEXT 'ab',E; TEXT '',N; TEXT 'cd',E; give one text of two lines,
            // ab and cd.
            if (mode == "N") {
                if (!run.empty()) return fail("TEXT N with a run");
                run = "\n";
            } else if (mode != "E") {
                return fail("malformed TEXT");
            }
            for (char c : run) {
                // The line feed is let through because mode N has just put one in the run. Bytes
                // above 127 are caught whether char is signed or not, either as negative or as
                // greater than 126.
                if (c != '\n' && (c < 32 || c > 126)) return fail("unprintable byte in TEXT");
            }
            // A continued text is exempt, since the TEXT before it has already made the point
            // unknown.
            if (!in_text && !known) return fail("TEXT without a current point");
            if (in_text) {
                doc.picture.texts.back().text += run;
            } else {
                // A segment of no length sends the point through the same conversion as the
                // strokes, so texts and lines share one coordinate system.
                PictureSegment at = normalize_segment(x, y, x, y, width, height, true);
                doc.picture.texts.push_back({at.x0, at.y0, run});
            }
            text_command = true;
            known = false;  // the printer moved along the text
        } else {
            r.at = start;
            return fail("unknown command");
        }
        if (!r.take(';')) return fail("command " + name + " not ended by ;");
        // Any other command, even one that draws nothing such as SPD, ends the joined text. The
        // next TEXT then needs a MAP first.
        in_text = text_command;
    }
    return doc;
}
