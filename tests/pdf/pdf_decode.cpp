/*
 * Decodes a PDF held in memory into pages of strokes and texts with their positions, strictly
 * enough that a structural slip ends in an error message. pdf_decode works from the end of the
 * data: startxref leads to the cross-reference table, the table to the objects, and the trailer to
 * catalog, pages and content streams. The same Parser reads both file objects and content
 * operators, and interpret turns each page's operators into page coordinates. Decoding stops at
 * the first problem and leaves its reason in the document's error, so callers must check that
 * before using the pages. The last functions run external PDF tools on a file.
 */
#include "tests/pdf/pdf_decode.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include <unistd.h>

#include "drivers/shared/label_text.h"
#include "tests/support/process.h"

namespace {

// One PDF object or content-stream operand.
struct Value {
    // A default Value is null, which is also how the parser reports the keyword null. The type
    // decides which of the other members carry meaning.
    enum class Type { null, boolean, number, name, string, array, dict, ref, op } type = Type::null;
    // Also holds a boolean, as 1 for true and 0 for false.
    double number = 0;
    int ref = 0;       // ref: object number
    std::string text;  // name (without "/"), string bytes, or operator keyword
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> entries;
    std::string stream;  // dict: the stream data that follows it, if any
    bool has_stream = false;

    // Returns the first entry on a duplicate key and nullptr when the key is absent. A Value that
    // is no dictionary has no entries, so it also gives nullptr. The pointer refers into this
    // Value and lives only as long as its entries stay unchanged.
    const Value* get(const std::string& key) const {
        for (const auto& e : entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
};

bool is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// strchr also matches the terminating zero of its list, so NUL has to be excluded explicitly; it
// counts as white space instead.
bool is_delimiter(char c) {
    return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0';
}

// Reads values from a byte range: the objects of the file or the operands and operators of a
// content stream.
class Parser {
   public:
    // Keeps a reference to the bytes, not a copy, so the string must outlive the parser and stay
    // unchanged while it reads.
    Parser(const std::string& bytes, std::size_t at) : s_(bytes), i_(at) {}

    std::size_t position() const { return i_; }
    void skip_space() {
        while (i_ < s_.size()) {
            if (is_white(s_[i_])) {
                ++i_;
            } else if (s_[i_] == '%') {
                while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r')
                    ++i_;
            } else {
                break;
            }
        }
    }
    // Skips white space and comments first, so a content stream that ends in a newline counts as
    // finished instead of failing in value() with an unexpected end.
    bool at_end() {
        skip_space();
        return i_ >= s_.size();
    }
    // The next keyword (a run of regular characters), without consuming it when `peek`.
    std::string keyword(bool peek = false) {
        // The result is empty, with nothing but white space consumed, when a delimiter or the end
        // of the data comes next. After a word the position is directly behind its last character,
        // which stream() relies on to see the line end.
        skip_space();
        std::size_t j = i_;
        while (j < s_.size() && !is_white(s_[j]) && !is_delimiter(s_[j]))
            ++j;
        std::string word = s_.substr(i_, j - i_);
        if (!peek) i_ = j;
        return word;
    }
    // Consumes the word even when it does not match.
    bool expect(const std::string& word) { return keyword() == word; }

    // One value; in a content stream (`operators`) a keyword is an operator, in the file an
    // integer followed by "G R" is a reference.
    bool value(Value& v, bool operators, std::string& error) {
        // Callers must pass a fresh Value: text, items and entries are appended to, never cleared.
        // Arrays and dictionaries recurse, and a failure anywhere inside fails the whole value.
        skip_space();
        if (i_ >= s_.size()) return fail(error, "unexpected end of data");
        char c = s_[i_];
        // Has to be tested before the single '<', or every dictionary would be read as a
        // hexadecimal string.
        if (c == '<' && i_ + 1 < s_.size() && s_[i_ + 1] == '<') {
            i_ += 2;
            v.type = Value::Type::dict;
            for (;;) {
                skip_space();
                if (s_.compare(i_, 2, ">>") == 0) {
                    i_ += 2;
                    return true;
                }
                Value key, item;
                if (!value(key, operators, error)) return false;
                if (key.type != Value::Type::name)
                    return fail(error, "a dictionary key that is no name");
                if (!value(item, operators, error)) return false;
                v.entries.emplace_back(key.text, std::move(item));
            }
        }
        if (c == '<') return hex_string(v, error);
        if (c == '(') return literal_string(v, error);
        if (c == '[') {
            ++i_;
            v.type = Value::Type::array;
            for (;;) {
                skip_space();
                if (i_ < s_.size() && s_[i_] == ']') {
                    ++i_;
                    return true;
                }
                Value item;
                if (!value(item, operators, error)) return false;
                v.items.push_back(std::move(item));
            }
        }
        if (c == '/') {
            ++i_;
            v.type = Value::Type::name;
            v.text = keyword();
            return true;
        }
        // What is left here is a stray closing bracket or a brace. keyword() would return an empty
        // word without moving past it, so it must be refused first.
        if (is_delimiter(c)) return fail(error, std::string("unexpected '") + c + "'");
        std::string word = keyword();
        char* end = nullptr;
        double number = std::strtod(word.c_str(), &end);
        // strtod accepts more than PDF numbers: the letters listed keep out exponents (1e5),
        // hexadecimal (0x1F), "inf" and "nan". The test on end rejects words with trailing
        // characters, such as 12ab.
        if (!word.empty() && *end == '\0' && word.find_first_of("eExXnN") == std::string::npos) {
            v.type = Value::Type::number;
            v.number = number;
            if (!operators && word.find('.') == std::string::npos) {
                // Two words of lookahead decide between a number and a reference. In "12 0 R" they
                // are "0" and "R", giving a reference to object 12; in "[0 0 595 842]" the first 0
                // is followed by "0" and "595", so the position returns to just behind that first
                // 0 and the others are read as their own items.
                std::size_t back = i_;
                std::string generation = keyword();
                std::string r = keyword();
                if (!generation.empty() &&
                    generation.find_first_not_of("0123456789") == std::string::npos && r == "R") {
                    v.type = Value::Type::ref;
                    v.ref = static_cast<int>(number);
                } else {
                    i_ = back;
                }
            }
            return true;
        }
        if (word == "true" || word == "false") {
            v.type = Value::Type::boolean;
            v.number = word == "true";
            return true;
        }
        if (word == "null") return true;
        if (operators) {
            v.type = Value::Type::op;
            v.text = word;
            return true;
        }
        return fail(error, "unexpected keyword \"" + word + "\"");
    }

    // Stream data after a stream dictionary: "stream", one line end, `length` bytes, an optional
    // line end and "endstream".
    bool stream(Value& dict, std::string& error) {
        // Without the keyword the value is an ordinary object, and nothing but white space is
        // consumed, so the caller can go on to "endobj".
        if (keyword(true) != "stream") return true;
        keyword();
        // The line end must be matched exactly and not with skip_space(), because stream data may
        // itself begin with white space bytes. A lone carriage return is refused.
        if (s_.compare(i_, 2, "\r\n") == 0) {
            i_ += 2;
        } else if (i_ < s_.size() && s_[i_] == '\n') {
            ++i_;
        } else {
            return fail(error, "no line end after \"stream\"");
        }
        // The length must be a number in the dictionary itself. A reference is refused, since the
        // objects are still being read at this point and its target may not be known yet.
        const Value* length = dict.get("Length");
        if (!length || length->type != Value::Type::number || length->number < 0)
            return fail(error, "a stream without a direct Length");
        std::size_t n = static_cast<std::size_t>(length->number);
        if (i_ + n > s_.size()) return fail(error, "a stream longer than the file");
        dict.stream = s_.substr(i_, n);
        dict.has_stream = true;
        i_ += n;
        if (s_.compare(i_, 2, "\r\n") == 0) {
            i_ += 2;
        } else if (i_ < s_.size() && (s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
        // Cross-checks Length: the data is cut by count alone, so a wrong count shows up here as a
        // missing keyword.
        if (s_.compare(i_, 9, "endstream") != 0)
            return fail(error, "the stream's Length does not end at \"endstream\"");
        i_ += 9;
        return true;
    }

   private:
    static bool fail(std::string& error, const std::string& why) {
        // The first reason is kept, so the innermost failure is the one reported when nested
        // values fail. This needs an error string that is empty at the start.
        if (error.empty()) error = why;
        return false;
    }

    bool hex_string(Value& v, std::string& error) {
        ++i_;
        v.type = Value::Type::string;
        std::string digits;
        while (i_ < s_.size() && s_[i_] != '>') {
            // The cast matters: isxdigit is undefined for a negative char, which bytes from 0x80
            // up can be.
            if (std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                digits += s_[i_];
            } else if (!is_white(s_[i_])) {
                return fail(error, "a hexadecimal string with a non-digit");
            }
            ++i_;
        }
        if (i_ >= s_.size()) return fail(error, "an unterminated hexadecimal string");
        ++i_;
        // A missing last digit counts as 0, so <48656> is read as the bytes 48 65 60.
        if (digits.size() % 2) digits += '0';
        for (std::size_t k = 0; k < digits.size(); k += 2)
            v.text += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
        return true;
    }

    bool literal_string(Value& v, std::string& error) {
        ++i_;
        v.type = Value::Type::string;
        // Unescaped parentheses may nest and are part of the text: "(a(b)c)" yields "a(b)c". Only
        // the one that brings the depth back to 0 ends the string, and it is not appended.
        int depth = 1;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) return true;
            } else if (c == '\\') {
                if (i_ >= s_.size()) break;
                char e = s_[i_++];
                // The two lists run in parallel, so the position of the escape letter picks its
                // replacement: 't' is at index 2 and gives a tab. The test on e rules out NUL,
                // which strchr would find at the end of the list.
                const char* simple = std::strchr("nrtbf()\\", e);
                if (simple && e) {
                    static const char replaced[] = "\n\r\t\b\f()\\";
                    v.text += replaced[simple - "nrtbf()\\"];
                } else if (e >= '0' && e <= '7') {
                    int code = e - '0';
                    // Takes at most two more octal digits after the first. "\101" is 1*64 + 0*8 +
                    // 1 = 65, an 'A', while in "\0053" the 3 is already ordinary text. The mask
                    // below keeps the low byte of values above 255.
                    for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                        code = code * 8 + (s_[i_++] - '0');
                    v.text += static_cast<char>(code & 0xff);
                } else if (e == '\n' || e == '\r') {
                    // A backslash before a line end continues the string and adds nothing; CR LF
                    // counts as one line end.
                    if (e == '\r' && i_ < s_.size() && s_[i_] == '\n') ++i_;
                } else {
                    v.text += e;
                }
                continue;
            }
            v.text += c;
        }
        return fail(error, "an unterminated string");
    }

    const std::string& s_;
    std::size_t i_;
};

// A text string of the information dictionary: UTF-16BE after a byte order mark, else bytes
// taken as their own code points (PDFDocEncoding agrees with Latin-1 for what orbel-pdf writes).
std::string text_string(const std::string& bytes) {
    std::string out;
    if (bytes.size() >= 2 && bytes[0] == '\xfe' && bytes[1] == '\xff') {
        // Steps through two-byte units; an odd byte at the end is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t unit = static_cast<unsigned char>(bytes[i]) << 8 |
                            static_cast<unsigned char>(bytes[i + 1]);
            if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < bytes.size()) {
                char32_t low = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                               static_cast<unsigned char>(bytes[i + 3]);
                // Joins a surrogate pair into one code point. For D83D DE00 this is 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the second unit.
                unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
            append_utf8(out, unit);
        }
        return out;
    }
    for (unsigned char c : bytes)
        append_utf8(out, c);
    return out;
}

// A 2-D affine matrix [a b c d e f] as PDF writes it: (x, y) -> (a x + c y + e, b x + d y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m applied first, then n.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

void apply(const Matrix& m, double x, double y, double& px, double& py) {
    px = m.a * x + m.c * y + m.e;
    py = m.b * x + m.d * y + m.f;
}

// What q saves and Q restores, copied as a whole. Width and dash are stored in the units of the
// content stream and are only scaled when a path is painted.
struct GraphicsState {
    Matrix ctm;
    double width = 1;
    std::vector<double> dash;
    int cap = 0, join = 0;
    PdfColor stroke, fill;
};

// Takes the last three operands, which the caller must have checked with need(). Channels from 0
// to 1 become 0 to 255, rounded: 0.5 gives 127.5 and so 128.
PdfColor rgb(const std::vector<Value>& operands) {
    auto channel = [&](std::size_t i) {
        return static_cast<int>(std::lround(operands[operands.size() - 3 + i].number * 255));
    };
    return {channel(0), channel(1), channel(2)};
}

// Interprets a page's content stream into its strokes and texts.
void interpret(PdfPage& page, std::string& error) {
    Parser parser(page.content, 0);
    std::vector<Value> operands;
    std::vector<GraphicsState> saved;
    GraphicsState gs;
    struct Point {
        double x, y;
    };
    // Subpaths whose points are already in page coordinates, transformed as they are added.
    std::vector<std::vector<Point>> path;
    bool in_text = false;
    Matrix text_matrix;
    std::string font;
    double font_size = 0;

    // Must succeed before number() or rgb() index the operands. The operators exempted from the
    // number test take an array, a name or a string.
    auto need = [&](std::size_t n, const std::string& op) {
        if (operands.size() < n) {
            if (error.empty()) error = "too few operands for " + op;
            return false;
        }
        for (std::size_t k = operands.size() - n; k < operands.size(); ++k) {
            if (operands[k].type != Value::Type::number && op != "d" && op != "Tf" && op != "Tj") {
                if (error.empty()) error = "an operand of " + op + " is no number";
                return false;
            }
        }
        return true;
    };
    // Counts from the end, with 1 for the last operand: for "x y m", number(2) is x and number(1)
    // is y.
    auto number = [&](std::size_t from_end) { return operands[operands.size() - from_end].number; };
    // Length factor of the current matrix, the square root of its area factor. A uniform scale of
    // 0.5 has determinant 0.25 and gives 0.5; unequal scales of 2 and 8 give 4.
    auto scale = [&] { return std::sqrt(std::fabs(gs.ctm.a * gs.ctm.d - gs.ctm.b * gs.ctm.c)); };

    while (!parser.at_end()) {
        Value v;
        if (!parser.value(v, true, error)) return;
        if (v.type != Value::Type::op) {
            operands.push_back(std::move(v));
            continue;
        }
        const std::string& op = v.text;
        if (op == "q") {
            saved.push_back(gs);
        } else if (op == "Q") {
            if (saved.empty()) {
                error = "Q without q";
                return;
            }
            gs = saved.back();
            saved.pop_back();
        } else if (op == "cm") {
            if (!need(6, op)) return;
            // Points are transformed when added but the line width only at S, so a matrix change
            // in between would mix two coordinate systems in one stroke.
            if (!path.empty()) {
                error = "cm inside a path";
                return;
            }
            Matrix m{number(6), number(5), number(4), number(3), number(2), number(1)};
            // The new matrix applies first and the existing one after it, so nested cm operators
            // build up from the inside out.
            gs.ctm = multiply(m, gs.ctm);
        } else if (op == "w") {
            if (!need(1, op)) return;
            gs.width = number(1);
        } else if (op == "J" || op == "j") {
            if (!need(1, op)) return;
            (op == "J" ? gs.cap : gs.join) = static_cast<int>(number(1));
        } else if (op == "d") {
            if (!need(2, op)) return;
            const Value& array = operands[operands.size() - 2];
            if (array.type != Value::Type::array) {
                error = "a dash pattern that is no array";
                return;
            }
            gs.dash.clear();
            for (const auto& item : array.items)
                gs.dash.push_back(item.number);
        } else if (op == "RG" || op == "rg") {
            if (!need(3, op)) return;
            (op == "RG" ? gs.stroke : gs.fill) = rgb(operands);
        } else if (op == "m") {
            if (!need(2, op)) return;
            double x, y;
            apply(gs.ctm, number(2), number(1), x, y);
            // Starts a new subpath and keeps the earlier ones; S paints them all.
            path.push_back({{x, y}});
        } else if (op == "l") {
            if (!need(2, op)) return;
            if (path.empty()) {
                error = "a lineto without a current point";
                return;
            }
            double x, y;
            apply(gs.ctm, number(2), number(1), x, y);
            path.back().push_back({x, y});
        } else if (op == "S") {
            // Counts S operators, whereas page.strokes gets one entry for each line segment. A
            // path of four points adds 1 here and three strokes there.
            ++page.strokes_painted;
            double k = scale();
            for (const auto& sub : path) {
                for (std::size_t i = 1; i < sub.size(); ++i) {
                    PdfStroke s{sub[i - 1].x, sub[i - 1].y, sub[i].x, sub[i].y, gs.width * k,
                                {},           gs.cap,       gs.join,  gs.stroke};
                    // The dash scales with the width: at a factor of 0.5, width 3 and dash [4 2]
                    // become 1.5 and [2 1].
                    for (double d : gs.dash)
                        s.dash.push_back(d * k);
                    page.strokes.push_back(s);
                }
            }
            path.clear();
        } else if (op == "BT") {
            if (in_text || !path.empty()) {
                error = "BT inside a text object or a path";
                return;
            }
            in_text = true;
            text_matrix = Matrix{};
        } else if (op == "ET") {
            if (!in_text) {
                error = "ET without BT";
                return;
            }
            in_text = false;
        } else if (op == "Tf") {
            if (!need(2, op)) return;
            font = operands[operands.size() - 2].text;
            font_size = number(1);
        } else if (op == "Tm") {
            if (!need(6, op)) return;
            if (!in_text) {
                error = "Tm outside a text object";
                return;
            }
            text_matrix = {number(6), number(5), number(4), number(3), number(2), number(1)};
        } else if (op == "Tj") {
            if (!need(1, op)) return;
            const Value& s = operands.back();
            if (!in_text || s.type != Value::Type::string || font.empty()) {
                error = "Tj outside a text object, without a font or without a string";
                return;
            }
            // Text space goes through the text matrix first and then the current matrix, so the
            // origin (0, 0) lands at the string's start on the page.
            Matrix m = multiply(text_matrix, gs.ctm);
            PdfText t;
            apply(m, 0, 0, t.x, t.y);
            t.size = font_size * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
            // A positive determinant rules out mirrored text, and a positive d rules out text
            // turned by a quarter turn or upside down. Smaller slants still count as upright.
            t.upright = m.a * m.d - m.b * m.c > 0 && m.d > 0;
            t.font = font;
            t.bytes = s.text;
            for (unsigned char c : s.text)
                append_utf8(t.text, win_ansi_character(c) ? win_ansi_character(c) : U'\xfffd');
            t.color = gs.fill;
            page.texts.push_back(t);
        } else {
            // Unknown operators are errors and not skipped, because one that paints or changes
            // state would make the collected strokes and texts incomplete.
            error = "unknown operator " + op;
            return;
        }
        // Operands belong to one operator only. References into them, such as the string of Tj,
        // end here.
        operands.clear();
    }
    // Reached only when the whole content was read. Each check overwrites the message before it,
    // so the last one that applies is reported.
    if (!operands.empty()) error = "operands left at the end of the content";
    if (!path.empty()) error = "a path left unpainted";
    if (in_text) error = "a text object left open";
    if (!saved.empty()) error = "q without Q";
}

}  // namespace

char32_t win_ansi_character(unsigned char code) {
    // Codes 128 to 159 differ from Latin-1; 0 marks an unused code.
    static const char32_t high[32] = {
        0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};
    // The table covers exactly the 32 codes from 0x80 to 0x9f, so 0x85 reads index 5. Control
    // codes and 0x7f give 0 like the unused entries, which interpret turns into U+FFFD; the
    // remaining codes are their own code points.
    if (code >= 0x80 && code < 0xa0) return high[code - 0x80];
    if (code < 0x20 || code == 0x7f) return 0;
    return code;
}

PdfDocument pdf_decode(const std::string& s) {
    PdfDocument doc;
    std::string& error = doc.error;
    if (s.compare(0, 5, "%PDF-") != 0) {
        error = "no %PDF- header";
        return doc;
    }
    // For "%PDF-1.4" and a newline the line end is at 8, so 8 - 5 = 3 characters are taken: "1.4".
    doc.version = s.substr(5, s.find_first_of("\r\n") - 5);

    // startxref, from the end.
    std::size_t at = s.rfind("startxref");
    if (at == std::string::npos || s.find("%%EOF", at) == std::string::npos) {
        error = "no startxref and %%EOF at the end";
        return doc;
    }
    Parser tail(s, at + 9);
    std::size_t xref = static_cast<std::size_t>(std::atol(tail.keyword().c_str()));
    if (s.compare(xref, 4, "xref") != 0) {
        error = "startxref does not point at the cross-reference table";
        return doc;
    }

    // The table: one subsection from object 0, entries of exactly 20 bytes.
    Parser table(s, xref + 4);
    int first = std::atoi(table.keyword().c_str());
    int count = std::atoi(table.keyword().c_str());
    // The entries are addressed by byte position from here on, so the start must be the first
    // digit of entry 0, past the line end after the count.
    table.skip_space();
    std::size_t entries = table.position();
    if (first != 0 || count <= 0) {
        error = "a cross-reference table that does not start at object 0";
        return doc;
    }
    std::map<int, Value> objects;
    for (int n = 0; n < count; ++n) {
        // Fixed-size entries put object n at 20 * n. Within an entry, bytes 0 to 9 are the offset,
        // byte 17 is the kind and bytes 18 and 19 are the line end.
        std::string entry = s.substr(entries + 20 * static_cast<std::size_t>(n), 20);
        if (entry.size() != 20 || (entry.substr(18) != " \n" && entry.substr(18) != "\r\n") ||
            (entry[17] != 'n' && entry[17] != 'f')) {
            error = "cross-reference entry " + std::to_string(n) + " is not 20 bytes long";
            return doc;
        }
        // Free entries have no object to read; a reference to one later resolves to nullptr.
        if (entry[17] == 'f') continue;
        std::size_t offset = std::stoul(entry.substr(0, 10));
        Parser object(s, offset);
        // The offset must hit the first digit exactly. keyword() would skip white space before an
        // object, and an offset one byte into "12 0 obj" would pass as object 2, so both
        // neighbouring bytes are tested. The three keyword() calls consume number, generation and
        // "obj" in that order, and the range test has to come before the indexing.
        if (offset >= s.size() || is_white(s[offset]) || (offset > 0 && !is_white(s[offset - 1])) ||
            object.keyword() != std::to_string(n) || object.keyword() != "0" ||
            object.keyword() != "obj") {
            error =
                "object " + std::to_string(n) + " is not at its offset " + std::to_string(offset);
            return doc;
        }
        Value v;
        if (!object.value(v, false, error) || !object.stream(v, error)) {
            error = "object " + std::to_string(n) + ": " + error;
            return doc;
        }
        if (!object.expect("endobj")) {
            error = "object " + std::to_string(n) + " has no endobj";
            return doc;
        }
        objects[n] = std::move(v);
    }
    // The trailer must follow the last entry directly, apart from white space and comments, so a
    // count that is too small fails here.
    Parser trailer(s, entries + 20 * static_cast<std::size_t>(count));
    Value trailer_dict;
    if (!trailer.expect("trailer") || !trailer.value(trailer_dict, false, error)) {
        if (error.empty()) error = "no trailer after the table";
        return doc;
    }
    const Value* size = trailer_dict.get("Size");
    if (!size || static_cast<int>(size->number) != count) {
        error = "the trailer's Size is not the table's count";
        return doc;
    }

    // Follows one reference; direct values pass through, and a missing object gives nullptr just
    // like an absent key. The pointers stay valid because the object map is no longer changed from
    // here on.
    auto resolve = [&](const Value* v) -> const Value* {
        if (v && v->type == Value::Type::ref) {
            auto it = objects.find(v->ref);
            return it == objects.end() ? nullptr : &it->second;
        }
        return v;
    };
    // Null and values of another type give an empty name, so the Type comparisons below need no
    // separate null test.
    auto name_of = [](const Value* v) { return v && v->type == Value::Type::name ? v->text : ""; };

    if (const Value* info = resolve(trailer_dict.get("Info"))) {
        if (const Value* t = info->get("Title")) doc.title = text_string(t->text);
        if (const Value* p = info->get("Producer")) doc.producer = text_string(p->text);
    }
    const Value* catalog = resolve(trailer_dict.get("Root"));
    if (!catalog || name_of(catalog->get("Type")) != "Catalog") {
        error = "the trailer's Root is no catalog";
        return doc;
    }
    const Value* pages = resolve(catalog->get("Pages"));
    const Value* kids = pages ? pages->get("Kids") : nullptr;
    const Value* page_count = pages ? pages->get("Count") : nullptr;
    // Only a flat tree is accepted: Count must equal the number of Kids, and the loop below
    // refuses a kid that is itself a Pages node.
    if (!pages || name_of(pages->get("Type")) != "Pages" || !kids ||
        kids->type != Value::Type::array || !page_count ||
        static_cast<std::size_t>(page_count->number) != kids->items.size()) {
        error = "no page tree with Kids and a matching Count";
        return doc;
    }
    for (const auto& kid : kids->items) {
        const Value* p = resolve(&kid);
        if (!p || name_of(p->get("Type")) != "Page") {
            error = "a kid that is no page";
            return doc;
        }
        PdfPage page;
        const Value* box = p->get("MediaBox");
        // The origin must be (0, 0), because the positions below are divided by width and height
        // without subtracting a corner.
        if (!box || box->items.size() != 4 || box->items[0].number != 0 ||
            box->items[1].number != 0) {
            error = "a page without a MediaBox [0 0 W H]";
            return doc;
        }
        page.width = box->items[2].number;
        page.height = box->items[3].number;
        const Value* resources = resolve(p->get("Resources"));
        const Value* fonts = resources ? resolve(resources->get("Font")) : nullptr;
        const Value* font = fonts ? resolve(fonts->get("F1")) : nullptr;
        // Filled from the first page whose F1 font names a BaseFont; later pages do not replace
        // it.
        if (font && doc.base_font.empty()) {
            doc.base_font = name_of(font->get("BaseFont"));
            doc.encoding = name_of(font->get("Encoding"));
        }
        const Value* contents = resolve(p->get("Contents"));
        if (!contents || !contents->has_stream) {
            error = "a page without a content stream";
            return doc;
        }
        page.content = contents->stream;
        interpret(page, error);
        // The failing page is dropped, while pages decoded before it stay in the document next to
        // the error.
        if (!error.empty()) return doc;
        for (const auto& t : page.texts) {
            if (t.font != "F1" || !font) {
                error = "text in a font that the page's resources do not name";
                return doc;
            }
        }
        for (const auto& k : page.strokes)
            page.picture.segments.push_back(
                normalize_segment(k.x0, k.y0, k.x1, k.y1, page.width, page.height, false));
        // Positions become fractions of the page: x = 150 on a page 600 wide is stored as 0.25.
        for (const auto& t : page.texts)
            page.picture.texts.push_back({t.x / page.width, t.y / page.height, t.text});
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

PdfDocument pdf_decode_file(const std::filesystem::path& file) {
    // Binary mode keeps every byte as stored, since the offsets in the cross-reference table and
    // the stream lengths count raw bytes.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        PdfDocument doc;
        doc.error = "cannot read " + file.string();
        return doc;
    }
    std::ostringstream bytes;
    // An empty file inserts nothing and leaves an empty string, which pdf_decode reports as a
    // missing header.
    bytes << in.rdbuf();
    return pdf_decode(bytes.str());
}

RunResult qpdf_check(const std::filesystem::path& file) {
    return run_tool("qpdf", "qpdf", {"--check", file.string()});
}

RunResult pdfinfo(const std::filesystem::path& file) {
    return run_tool("pdfinfo", "poppler-utils", {file.string()});
}

RunResult pdftoppm(const std::filesystem::path& file, int dpi, const std::filesystem::path& ppm) {
    // pdftoppm appends ".ppm" to the root it is given when it writes a single file.
    std::filesystem::path root = ppm;
    // With "out/page.ppm" the root is "out/page" and the tool writes "out/page.ppm" again. A path
    // with another extension would not match the file written, so ppm has to end in ".ppm".
    root.replace_extension();
    return run_tool("pdftoppm", "poppler-utils",
                    {"-r", std::to_string(dpi), "-singlefile", file.string(), root.string()});
}
