/*
 * Interprets the small part of PostScript that a plot file's drawing section uses, and can also
 * run Ghostscript on the whole file. ps_decode first takes abbreviations, line width and drawing
 * area from the prologue, then tokenizes the rest and feeds it to an Interpreter, which keeps an
 * operand stack, a current point and a pending path. Painted segments, texts and state changes are
 * appended to the document's operations in the order they take effect, and at the end the segments
 * and texts are scaled into its picture. Interpretation stops at the first fault, which stays in
 * error. gs_render shares none of this state: it starts gs in a child process and collects its
 * messages.
 */
#include "tests/support/ps_decode.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One value on the operand stack.
struct Value {
    // The type tells which of the fields below holds the value; font and mark carry no data beyond
    // the type itself.
    enum class Type { number, array, string, font, mark } type = Type::number;
    double number = 0;
    std::vector<double> array;
    std::string string;
    bool after_text = false;  // a coordinate of the current point that a show left unknown
};

// For a number or a name, text is the word as written, with the slash of a literal name kept; for
// a string it is the content with its escapes resolved.
struct Token {
    enum class Type { number, name, string, open_array, close_array, procedure } type;
    double number = 0;
    std::string text;
};

// Splits PostScript source into tokens; comments are dropped. A procedure body "{ ... }" is kept
// as one token (the drawing section has none; meeting one is a fault the interpreter reports).
bool tokenize(const std::string& src, std::vector<Token>& tokens, std::string& error) {
    std::size_t i = 0;
    auto is_delim = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '[' ||
               c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
    };
    while (i < src.size()) {
        char c = src[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '%') {
            while (i < src.size() && src[i] != '\n')
                ++i;
        } else if (c == '[' || c == ']') {
            tokens.push_back(
                {c == '[' ? Token::Type::open_array : Token::Type::close_array, 0, ""});
            ++i;
        } else if (c == '{' || c == '}') {
            // Each brace gives a token of its own, and the interpreter stops at the first one it
            // meets.
            tokens.push_back({Token::Type::procedure, 0, std::string(1, c)});
            ++i;
        } else if (c == '(') {
            std::string s;
            int depth = 1;
            ++i;
            while (i < src.size() && depth > 0) {
                char d = src[i++];
                if (d == '\\') {
                    if (i >= src.size()) break;
                    char e = src[i++];
                    if (e >= '0' && e <= '7') {
                        // An octal escape has one to three digits: \101 gives 1, then 8, then 65,
                        // the letter A. Reading stops early at a character that is no octal digit.
                        int v = e - '0';
                        for (int k = 0; k < 2 && i < src.size() && src[i] >= '0' && src[i] <= '7';
                             ++k) {
                            v = v * 8 + (src[i++] - '0');
                        }
                        s.push_back(static_cast<char>(v));
                    } else if (e == 'n') {
                        s.push_back('\n');
                    } else if (e == 'r') {
                        s.push_back('\r');
                    } else if (e == 't') {
                        s.push_back('\t');
                    } else if (e == 'b') {
                        s.push_back('\b');
                    } else if (e == 'f') {
                        s.push_back('\f');
                    } else if (e == '\n') {
                        // a backslash before a line end continues the string
                    } else {
                        s.push_back(e);
                    }
                } else if (d == '(') {
                    // Balanced parentheses need no escape inside a string, so "(a(b)c)" yields
                    // a(b)c; only the one that brings depth back to 0 ends the string and is left
                    // out.
                    ++depth;
                    s.push_back(d);
                } else if (d == ')') {
                    if (--depth > 0) s.push_back(d);
                } else {
                    s.push_back(d);
                }
            }
            // The source ended inside the string, perhaps right after a backslash.
            if (depth != 0) {
                error = "unterminated string";
                return false;
            }
            tokens.push_back({Token::Type::string, 0, s});
        } else if (c == ')') {
            error = "unbalanced )";
            return false;
        } else {
            std::size_t start = i;
            // The slash is itself a delimiter, so it is stepped over first; otherwise the loop
            // below would stop at once and i would never advance.
            if (c == '/') ++i;
            while (i < src.size() && !is_delim(src[i]))
                ++i;
            std::string word = src.substr(start, i - start);
            char* end = nullptr;
            double v = std::strtod(word.c_str(), &end);
            // A word is a number only when strtod consumes all of it: "-12.5" is one, while "2x"
            // stays a name.
            if (!word.empty() && end == word.c_str() + word.size() && word[0] != '/') {
                tokens.push_back({Token::Type::number, v, word});
            } else {
                tokens.push_back({Token::Type::name, 0, word});
            }
        }
    }
    return true;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Reads what the prologue and the geometry block say: the abbreviations, the default line
// width, the orientation, the drawing area and the origin. Returns the offset of the drawing
// section (after the "%StartGraph" line), or npos.
std::size_t read_prologue(const std::string& text, PsDocument& doc,
                          std::map<std::string, std::string>& aliases, double& line_width) {
    // Lines are matched by their words or by their exact text, and a line that fits no pattern is
    // skipped. Values not found keep what the caller put in them.
    std::istringstream in(text);
    std::string line;
    std::size_t offset = 0;
    while (std::getline(in, line)) {
        // getline removes the newline, so 1 is added to keep offset a byte position in text.
        offset += line.size() + 1;
        std::vector<std::string> w = words_of(line);
        if (line == "%StartGraph") return offset;
        // A line "/M /moveto load def" makes M stand for moveto; both are stored without their
        // slash.
        if (w.size() == 4 && w[0][0] == '/' && w[1][0] == '/' && w[2] == "load" && w[3] == "def") {
            aliases[w[0].substr(1)] = w[1].substr(1);
        } else if (w.size() >= 3 && w[0] == "/linethick" && w[2] == "def") {
            // This becomes the width in force when the drawing section starts, until a
            // setlinewidth changes it.
            line_width = std::strtod(w[1].c_str(), nullptr);
        } else if (w.size() >= 7 && w[0] == "/setorigin" && w[3] == "inch" && w[5] == "inch") {
            // Word 1 is whatever stands between the name and the first number, such as an opening
            // brace. The origin is kept in inches, as written.
            doc.origin_x = std::strtod(w[2].c_str(), nullptr);
            doc.origin_y = std::strtod(w[4].c_str(), nullptr);
        } else if (line == "% portrait orientation") {
            doc.portrait = true;
        } else if (line.rfind("%    plot width:", 0) == 0 && w.size() >= 2) {
            // The number is the last word but one, so a line ending in "1800 units" gives 1800.
            doc.area_width = std::atoi(w[w.size() - 2].c_str());
        } else if (line.rfind("%   plot height:", 0) == 0 && w.size() >= 2) {
            doc.area_height = std::atoi(w[w.size() - 2].c_str());
        }
    }
    return std::string::npos;
}

// The printer's state while it runs the drawing section.
struct Interpreter {
    PsDocument& doc;
    const std::map<std::string, std::string>& aliases;
    std::vector<Value> stack;
    bool has_point = true;  // setorigin leaves the current point at (0, 0)
    // Set by show, because the width of a text depends on font metrics that are not known here.
    // Drawing from such a point is a fault; a moveto to known coordinates clears the flag.
    bool point_after_text = false;
    double x = 0, y = 0;
    // Segments wait here until stroke paints them; those dropped by newpath, or never stroked, do
    // not reach the operations.
    std::vector<PsOperation> path;
    std::vector<double> dash;
    double width;

    // Keeps only the first fault, and returns false so that callers can report and leave in one
    // statement.
    bool fail(const std::string& why) {
        if (doc.error.empty()) doc.error = why;
        return false;
    }
    // The type is checked before the value is removed, so a failed pop leaves the stack as it was.
    bool pop(Value::Type type, Value& v, const std::string& op) {
        if (stack.empty()) return fail("stack underflow in " + op);
        if (stack.back().type != type) return fail("type check in " + op);
        v = stack.back();
        stack.pop_back();
        return true;
    }
    bool pop_point(double& px, double& py, bool& after_text, const std::string& op) {
        Value vx, vy;
        // y was pushed last and so comes off first.
        if (!pop(Value::Type::number, vy, op) || !pop(Value::Type::number, vx, op)) return false;
        px = vx.number;
        py = vy.number;
        // One unknown coordinate is enough to make the whole point unknown.
        after_text = vx.after_text || vy.after_text;
        return true;
    }
    bool line_to(double nx, double ny, const std::string& op) {
        if (!has_point) return fail(op + " without a current point");
        if (point_after_text) return fail(op + " from the unknown end of a text");
        PsOperation s;
        s.kind = PsOperation::Kind::segment;
        s.x0 = x;
        s.y0 = y;
        s.x1 = nx;
        s.y1 = ny;
        path.push_back(s);
        x = nx;
        y = ny;
        return true;
    }
    void stroke() {
        // As in PostScript, the dash and width in force at the stroke apply to the whole path,
        // even to segments added before a setlinewidth. The current point is lost with the path,
        // so a lineto straight after a stroke is a fault.
        for (PsOperation& s : path) {
            s.dash = dash;
            s.width = width;
            doc.operations.push_back(s);
        }
        path.clear();
        has_point = false;
        point_after_text = false;
    }

    bool run(const std::string& name) {
        // Aliases are resolved one level deep; a name without one is taken as the operator itself.
        auto alias = aliases.find(name);
        const std::string& op = alias == aliases.end() ? name : alias->second;
        double px = 0, py = 0;
        bool after_text = false;
        Value v, a;
        if (op == "moveto" || op == "rmoveto") {
            if (!pop_point(px, py, after_text, op)) return false;
            // The operands are an offset: from (100, 50), "10 -5 rmoveto" goes to (110, 45).
            // Moving relative to the end of a text gives a point that is just as unknown.
            if (op == "rmoveto") {
                if (!has_point) return fail("rmoveto without a current point");
                px += x;
                py += y;
                after_text = after_text || point_after_text;
            }
            x = px;
            y = py;
            has_point = true;
            point_after_text = after_text;
        } else if (op == "lineto" || op == "rlineto") {
            if (!pop_point(px, py, after_text, op)) return false;
            if (after_text) return fail(op + " to the unknown end of a text");
            if (op == "rlineto") {
                px += x;
                py += y;
            }
            // line_to checks that there is a current point, so the sum above is used only when x
            // and y are valid.
            return line_to(px, py, op);
        } else if (op == "currentpoint") {
            if (!has_point) return fail("currentpoint without a current point");
            Value vx, vy;
            vx.number = x;
            vy.number = y;
            // The flag travels with the pushed values, so "currentpoint stroke moveto" brings back
            // both the point and the fact that it is unknown.
            vx.after_text = vy.after_text = point_after_text;
            stack.push_back(vx);
            stack.push_back(vy);
        } else if (op == "stroke") {
            stroke();
        } else if (op == "newpath") {
            path.clear();
            has_point = false;
        } else if (op == "setdash") {
            // In "[4 2] 0 setdash" the offset 0 is on top and is popped first; it is checked but
            // not kept.
            if (!pop(Value::Type::number, v, op) || !pop(Value::Type::array, a, op)) return false;
            dash = a.array;
            PsOperation d;
            d.kind = PsOperation::Kind::dash;
            d.dash = dash;
            // A dash change also records the width, and a width change the dash, so such an
            // operation shows both settings as they stand after it.
            d.width = width;
            doc.operations.push_back(d);
        } else if (op == "setlinewidth") {
            if (!pop(Value::Type::number, v, op)) return false;
            width = v.number;
            PsOperation d;
            d.kind = PsOperation::Kind::width;
            d.dash = dash;
            d.width = width;
            doc.operations.push_back(d);
        } else if (op == "setgray") {
            // The grey level is required but not recorded.
            return pop(Value::Type::number, v, op);
        } else if (op == "font0") {
            // A bare placeholder that exists so that setfont finds an operand of the right type.
            Value f;
            f.type = Value::Type::font;
            stack.push_back(f);
        } else if (op == "setfont") {
            return pop(Value::Type::font, v, op);
        } else if (op == "show") {
            if (!pop(Value::Type::string, v, op)) return false;
            if (!has_point) return fail("show without a current point");
            if (point_after_text) return fail("show at the unknown end of a text");
            PsOperation t;
            t.kind = PsOperation::Kind::text;
            t.x0 = x;
            t.y0 = y;
            t.text = v.string;
            // A text is recorded at once, while segments wait for their stroke, so a text shown
            // between a lineto and its stroke comes before that segment.
            doc.operations.push_back(t);
            point_after_text = true;
        } else if (op == "showpage") {
            doc.page_shown = true;
        } else if (op == "gsave" || op == "grestore") {
            // the page state after the drawing is of no interest
        } else {
            // The message gives the name as written in the file, not what its alias stands for.
            return fail("unknown name " + name);
        }
        return true;
    }
};

}  // namespace

PsDocument ps_decode(const std::string& file_text) {
    PsDocument doc;
    std::map<std::string, std::string> aliases;
    double line_width = 1;
    // The prologue has to be read first: the interpreter needs its aliases and line width, and the
    // tokens start at the offset it returns.
    std::size_t start = read_prologue(file_text, doc, aliases, line_width);
    if (start == std::string::npos) {
        doc.error = "no %StartGraph line";
        return doc;
    }
    // Both sizes are divisors when the picture is scaled at the end, so zero must not get past
    // this point.
    if (doc.area_width <= 0 || doc.area_height <= 0) {
        doc.error = "no drawing area in the geometry block";
        return doc;
    }
    std::vector<Token> tokens;
    if (!tokenize(file_text.substr(start), tokens, doc.error)) return doc;

    // Starts with an empty stack, a known current point at (0, 0), no pending path, a solid line
    // and the prologue's width.
    Interpreter in{doc, aliases, {}, true, false, 0, 0, {}, {}, line_width};
    for (const Token& t : tokens) {
        bool ok = true;
        switch (t.type) {
            case Token::Type::number: {
                Value v;
                v.number = t.number;
                in.stack.push_back(v);
                break;
            }
            case Token::Type::string: {
                Value v;
                v.type = Value::Type::string;
                v.string = t.text;
                in.stack.push_back(v);
                break;
            }
            case Token::Type::open_array: {
                Value v;
                v.type = Value::Type::mark;
                in.stack.push_back(v);
                break;
            }
            case Token::Type::close_array: {
                Value arr;
                arr.type = Value::Type::array;
                std::vector<double> items;
                // Numbers come off in reverse and are inserted at the front, so [4 2] becomes {4,
                // 2} again. The loop ends at the first value that is no number, which has to be
                // the mark of the opening bracket; a string inside the brackets is therefore a
                // fault.
                while (!in.stack.empty() && in.stack.back().type == Value::Type::number) {
                    items.insert(items.begin(), in.stack.back().number);
                    in.stack.pop_back();
                }
                if (in.stack.empty() || in.stack.back().type != Value::Type::mark) {
                    ok = in.fail("] without its [");
                    break;
                }
                in.stack.pop_back();
                arr.array = items;
                in.stack.push_back(arr);
                break;
            }
            case Token::Type::procedure:
                ok = in.fail("procedure in the drawing section");
                break;
            case Token::Type::name:
                if (t.text[0] == '/') {
                    ok = in.fail("literal name " + t.text + " in the drawing section");
                } else {
                    ok = in.run(t.text);
                }
                break;
        }
        // What was drawn before the fault stays in the operations and still goes into the picture
        // below.
        if (!ok) break;
    }
    // A complete drawing leaves the stack empty; after an earlier fault, leftovers are expected
    // and not reported.
    if (doc.error.empty() && !in.stack.empty()) doc.error = "values left on the stack";

    // Drawing coordinates are finer than the area's units by 10/3: a width of 1800 gives w = 6000,
    // so x = 3000 lands at 0.5 in the picture. No flip is needed, since y grows upward in both.
    double w = doc.area_width * 10.0 / 3.0, h = doc.area_height * 10.0 / 3.0;
    for (const PsOperation& op : doc.operations) {
        if (op.kind == PsOperation::Kind::segment) {
            doc.picture.segments.push_back({op.x0 / w, op.y0 / h, op.x1 / w, op.y1 / h});
        } else if (op.kind == PsOperation::Kind::text) {
            doc.picture.texts.push_back({op.x0 / w, op.y0 / h, op.text});
        }
    }
    return doc;
}

PsDocument ps_decode_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        PsDocument doc;
        doc.error = "cannot read " + file.string();
        return doc;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ps_decode(text.str());
}

// The result is ok only when gs could be started, exited by itself with status 0 and printed no
// "Error"; messages holds its output or the reason it did not run.
GsResult gs_render(const std::filesystem::path& file) {
    GsResult result;
    int out[2];
    if (::pipe(out) != 0) {
        result.messages = "pipe failed";
        return result;
    }
    // Pending stdio output is written out before the fork, so the child does not inherit a copy of
    // it.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        result.messages = "fork failed";
        return result;
    }
    if (pid == 0) {
        // With /dev/null as its standard input gs meets end of file instead of waiting for a user.
        // Both output streams go into the one pipe, because the bbox device reports on the
        // standard error stream.
        int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        // argv points into this string, so it has to stay alive until execvp.
        std::string name = file.string();
        const char* argv[] = {
            "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", name.c_str(), nullptr};
        ::execvp("gs", const_cast<char* const*>(argv));
        // Reached only when execvp failed. The text goes through the pipe into messages, and
        // leaving by _exit keeps the child from running the parent's exit handlers.
        std::fputs("cannot run gs\n", stderr);
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid, since a child blocked on a full pipe would never exit.
    // The read returns 0 only because the parent has closed its own write end above.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        result.messages.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The text is searched as well, so a reported error counts as a failure even when gs exits
    // with 0.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                result.messages.find("Error") == std::string::npos;
    return result;
}
