/*
 * Decodes a PDF from its bytes into the strokes, fills, texts, fonts and document information that
 * tests check, and runs command-line PDF tools on a file. The last startxref leads to the
 * cross-reference table, the table to the objects, the trailer to the catalog and its pages, and
 * each page's content stream to the interpreter. One Parser serves the file, the content streams
 * and the ToUnicode maps. The objects in use are all loaded and inflated before any is followed,
 * so the later steps only look them up. A fault sets the document's error and ends the reading;
 * what was gathered until then is returned with it.
 */
#include "tests/support/pdf_decode.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include <unistd.h>
#include <zlib.h>

#include "drivers/shared/label_text.h"
#include "tests/support/process.h"

namespace {

// One PDF object or content-stream operand.
struct Value {
    // Null is the starting type, so a keyword null needs no assignment. A boolean has no field of
    // its own: it is kept in `number` as 1 or 0.
    enum class Type { null, boolean, number, name, string, array, dict, ref, op } type = Type::null;
    double number = 0;
    int ref = 0;       // ref: object number
    std::string text;  // name (without "/"), string bytes, or operator keyword
    // The elements of an array; empty for every other type, which lets the TJ and Tj operators
    // share one loop over it.
    std::vector<Value> items;
    // Keys and values of a dictionary in the order they were read. Duplicate keys are all kept.
    std::vector<std::pair<std::string, Value>> entries;
    // Holds the raw bytes after parsing; pdf_decode replaces them by the inflated ones before it
    // stores the object.
    std::string stream;  // dict: the stream data that follows it, if any
    // Tells a stream of length zero from a dictionary that no stream follows.
    bool has_stream = false;

    // Returns the first entry of that key, or null when there is none; a value that is not a
    // dictionary has no entries and so gives null too. The pointer goes into this value and lasts
    // only as long as its entries are left alone. References are not followed here.
    const Value* get(const std::string& key) const {
        for (const auto& e : entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
};

// NUL counts as white space in PDF, so a zero byte ends a keyword instead of joining it.
bool is_white(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// strchr also finds the terminating zero of its string, so without the second test a NUL byte
// would count as a delimiter.
bool is_delimiter(char c) {
    return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0';
}

// Reads values from a byte range: the objects of the file or the operands and operators of a
// content stream.
class Parser {
   public:
    // Only a reference to `bytes` is kept: the string must outlive the parser and stay unchanged
    // while it reads.
    Parser(const std::string& bytes, std::size_t at) : s_(bytes), i_(at) {}

    std::size_t position() const { return i_; }
    // A "%" comment counts as white space up to its line end. Strings and stream data must
    // therefore be read byte by byte and never through this, or a "%" in them would swallow what
    // follows.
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
    // Skips space first, so that trailing blanks or a closing comment do not look like one more
    // value to the loops that read until the end.
    bool at_end() {
        skip_space();
        return i_ >= s_.size();
    }
    // The next keyword (a run of regular characters), without consuming it when `peek`.
    std::string keyword(bool peek = false) {
        skip_space();
        // The word is empty when a delimiter or the end of the data comes next; the position then
        // stays in front of the delimiter.
        std::size_t j = i_;
        while (j < s_.size() && !is_white(s_[j]) && !is_delimiter(s_[j]))
            ++j;
        std::string word = s_.substr(i_, j - i_);
        if (!peek) i_ = j;
        return word;
    }
    // Consumes the word even when it is the wrong one, so a caller can only give up after false,
    // not try another word.
    bool expect(const std::string& word) { return keyword() == word; }

    // One value; in a content stream (`operators`) a keyword is an operator, in the file an
    // integer followed by "G R" is a reference.
    bool value(Value& v, bool operators, std::string& error) {
        // `v` must come in fresh: text, items and entries are appended to it, and null leaves it
        // untouched. On false, `error` holds the reason and the position is wherever the reading
        // stopped.
        skip_space();
        if (i_ >= s_.size()) return fail(error, "unexpected end of data");
        char c = s_[i_];
        // Tested before the single "<", which would otherwise take a dictionary for a hexadecimal
        // string.
        if (c == '<' && i_ + 1 < s_.size() && s_[i_ + 1] == '<') {
            i_ += 2;
            v.type = Value::Type::dict;
            for (;;) {
                skip_space();
                // At the end of the data this compares unequal, and the call for the key below
                // then reports the unexpected end, so an unclosed dictionary cannot loop forever.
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
        // The openings of strings, arrays, dictionaries and names are handled by now, so what is
        // left is a stray closing bracket or a brace.
        if (is_delimiter(c)) return fail(error, std::string("unexpected '") + c + "'");
        std::string word = keyword();
        char* end = nullptr;
        double number = std::strtod(word.c_str(), &end);
        // strtod accepts more than PDF does: exponents, hexadecimal, "inf" and "nan". Each of
        // those spellings contains one of the listed letters, so they fall through to the keywords
        // below.
        if (!word.empty() && *end == '\0' && word.find_first_of("eExXnN") == std::string::npos) {
            v.type = Value::Type::number;
            v.number = number;
            if (!operators && word.find('.') == std::string::npos) {
                // An integer may begin a reference, which takes two more words to know. In "[12 0
                // R]" they are "0" and "R", and the value is a reference to object 12; in "[0 0
                // 595 842]" the second word is "595", so the position goes back to just after the
                // first 0.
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
        // `v` is of type null already.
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
    bool stream(Value& dict, std::string& error, const Value* indirect_length = nullptr) {
        // Only peeked at, since most kinds of object have no stream and the caller still has to
        // read "endobj" after this returns true.
        if (keyword(true) != "stream") return true;
        keyword();
        // Exactly one line end is taken, not all white space: the data may itself begin with bytes
        // that look like blanks, and Length counts them.
        if (s_.compare(i_, 2, "\r\n") == 0) {
            i_ += 2;
        } else if (i_ < s_.size() && s_[i_] == '\n') {
            ++i_;
        } else {
            return fail(error, "no line end after \"stream\"");
        }
        const Value* length = dict.get("Length");
        // The parser cannot look up objects, so the caller resolves a Length that is a reference
        // and passes it in; if it passes none, the null pointer leads to the error below.
        if (length && length->type == Value::Type::ref) length = indirect_length;
        if (!length || length->type != Value::Type::number || length->number < 0)
            return fail(error, "a stream without a Length");
        std::size_t n = static_cast<std::size_t>(length->number);
        if (i_ + n > s_.size()) return fail(error, "a stream longer than the file");
        dict.stream = s_.substr(i_, n);
        dict.has_stream = true;
        i_ += n;
        // The line end before "endstream" is not counted in Length. With a Length that is too
        // short or too long, the comparison below meets other bytes and fails, so the length is
        // checked and not just used.
        if (s_.compare(i_, 2, "\r\n") == 0) {
            i_ += 2;
        } else if (i_ < s_.size() && (s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
        if (s_.compare(i_, 9, "endstream") != 0)
            return fail(error, "the stream's Length does not end at \"endstream\"");
        i_ += 9;
        return true;
    }

   private:
    // Keeps the first reason, so that an outer value failing because of an inner one does not hide
    // the real cause.
    static bool fail(std::string& error, const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }

    bool hex_string(Value& v, std::string& error) {
        ++i_;
        v.type = Value::Type::string;
        std::string digits;
        while (i_ < s_.size() && s_[i_] != '>') {
            if (std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                digits += s_[i_];
            } else if (!is_white(s_[i_])) {
                return fail(error, "a hexadecimal string with a non-digit");
            }
            ++i_;
        }
        if (i_ >= s_.size()) return fail(error, "an unterminated hexadecimal string");
        ++i_;
        // PDF reads a missing last digit as 0: <ABC> gives the bytes AB and C0.
        if (digits.size() % 2) digits += '0';
        for (std::size_t k = 0; k < digits.size(); k += 2)
            v.text += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
        return true;
    }

    bool literal_string(Value& v, std::string& error) {
        ++i_;
        v.type = Value::Type::string;
        // Balanced parentheses need no escape inside a string and belong to its text. For
        // "(a(b)c)" the depth goes 1, 2, 1, 0 and the text is "a(b)c", as only the parenthesis
        // that reaches 0 returns before being added.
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
                const char* simple = std::strchr("nrtbf()\\", e);
                // strchr matches the terminating zero for a NUL byte too; the test of `e` keeps
                // such a byte out of the table.
                if (simple && e) {
                    static const char replaced[] = "\n\r\t\b\f()\\";
                    v.text += replaced[simple - "nrtbf()\\"];
                } else if (e >= '0' && e <= '7') {
                    // One to three octal digits: "\101" gives (1 * 8 + 0) * 8 + 1 = 65, the letter
                    // A. A fourth digit is ordinary text, and a value above 255 loses its high
                    // bit.
                    int code = e - '0';
                    for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                        code = code * 8 + (s_[i_++] - '0');
                    v.text += static_cast<char>(code & 0xff);
                } else if (e == '\n' || e == '\r') {
                    // A backslash at a line end continues the string on the next line and adds
                    // nothing; CR LF counts as one line end.
                    if (e == '\r' && i_ < s_.size() && s_[i_] == '\n') ++i_;
                } else {
                    // Before any other character the backslash is dropped and the character stays.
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

// Inflates a FlateDecode stream in place; false when it is no zlib stream.
bool inflate(std::string& data) {
    // The zeroed structure makes zlib use its own allocator and start without input.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    // Each round empties up to 64 KiB of output. Data that stops early ends the loop with a buffer
    // error rather than Z_STREAM_END, so a truncated stream returns false and leaves `data` as it
    // was.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        // The leading "::" picks zlib's function; without it the name would find the wrapper
        // itself.
        status = ::inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return false;
    data = std::move(out);
    return true;
}

// A text string of the information dictionary: UTF-16BE after a byte order mark, else bytes
// taken as their own code points (PDFDocEncoding agrees with Latin-1 for what orbel-pdf writes).
std::string text_string(const std::string& bytes) {
    std::string out;
    if (bytes.size() >= 2 && bytes[0] == '\xfe' && bytes[1] == '\xff') {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t unit = static_cast<unsigned char>(bytes[i]) << 8 |
                            static_cast<unsigned char>(bytes[i + 1]);
            // A high surrogate is joined with the unit after it. D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600; the extra step of 2 keeps the second unit from being read
            // again on its own.
            if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < bytes.size()) {
                char32_t low = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                               static_cast<unsigned char>(bytes[i + 3]);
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
    // The default is the identity, which is what a page's content and each text object start with.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m applied first, then n.
Matrix multiply(const Matrix& m, const Matrix& n) {
    // Points are row vectors, so the order matters. Scaling by 2 and then moving by 10 in x gives
    // a = 2 and e = 10, and x = 3 goes to 16; with the arguments swapped, e would be 20 and the
    // result 26.
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

void apply(const Matrix& m, double x, double y, double& px, double& py) {
    px = m.a * x + m.c * y + m.e;
    py = m.b * x + m.d * y + m.f;
}

// What q saves and Q brings back, copied as a whole. Width and dash stay in the units of the
// content, as w and d gave them; they are scaled only when S paints, since the matrix may change
// in between.
struct GraphicsState {
    Matrix ctm;
    double width = 1;
    std::vector<double> dash;
    int cap = 0, join = 0;
    PdfColor stroke, fill;
};

// Takes the last three operands, so at least three must be there; interpret makes sure of that
// first. Channels go from 0..1 to 0..255 with rounding: 0.5 gives 127.5 and so 128.
PdfColor rgb(const std::vector<Value>& operands) {
    auto channel = [&](std::size_t i) {
        return static_cast<int>(std::lround(operands[operands.size() - 3 + i].number * 255));
    };
    return {channel(0), channel(1), channel(2)};
}

// A font of a page as its text is read back: the bytes of a code, and each code's characters
// from the font's ToUnicode map.
struct FontCodes {
    // How many bytes of a shown string form one code, which must match the width the font was
    // written with or every code after the first is cut wrongly.
    std::size_t code_bytes = 1;
    std::map<unsigned, std::string> text;  // code: UTF-8
};
using FontTable = std::map<std::string, FontCodes>;  // by resource name

// The codes of a ToUnicode CMap: its code space's width, and its bfchar and bfrange entries.
FontCodes read_to_unicode(const std::string& cmap, std::string& error) {
    FontCodes codes;
    Parser parser(cmap, 0);
    // Operands pile up until an operator comes and are dropped after it. That is why the entry
    // count before "beginbfchar" does not end up among the entries: the "begin" operator clears
    // it, and "endbfchar" sees just the pairs.
    std::vector<Value> operands;
    // Codes are big-endian: the bytes 01 and 02 give 0x0102.
    auto code_of = [](const std::string& bytes) {
        unsigned code = 0;
        for (unsigned char c : bytes)
            code = code << 8 | c;
        return code;
    };
    // The map's targets are UTF-16BE without a mark; the mark is put in front so that text_string
    // takes that branch.
    auto utf16 = [](const std::string& bytes) { return text_string("\xfe\xff" + bytes); };
    while (!parser.at_end()) {
        Value v;
        if (!parser.value(v, true, error)) return codes;
        if (v.type != Value::Type::op) {
            operands.push_back(std::move(v));
            continue;
        }
        if (v.text == "endcodespacerange" && operands.size() >= 2) {
            // The length of the range's lower bound is the code width: <00> gives 1, <0000> gives
            // 2. Only the first range is looked at.
            codes.code_bytes = std::max<std::size_t>(operands[0].text.size(), 1);
        } else if (v.text == "endbfchar") {
            for (std::size_t k = 0; k + 1 < operands.size(); k += 2)
                codes.text[code_of(operands[k].text)] = utf16(operands[k + 1].text);
        } else if (v.text == "endbfrange") {
            for (std::size_t k = 0; k + 2 < operands.size(); k += 3) {
                unsigned lo = code_of(operands[k].text), hi = code_of(operands[k + 1].text);
                const Value& dst = operands[k + 2];
                // The second condition bounds the work for a huge range, and also ends the loop
                // when `hi` is the largest unsigned value, where `c <= hi` alone would hold
                // forever.
                for (unsigned c = lo; c <= hi && c - lo < 65536; ++c) {
                    if (dst.type == Value::Type::array) {
                        // Codes past the end of the array get no entry.
                        if (c - lo < dst.items.size())
                            codes.text[c] = utf16(dst.items[c - lo].text);
                    } else {
                        std::string d = dst.text;
                        // A single target counts up in its last byte: for <41> <43> <0061>, code
                        // 0x43 is 2 past the start, so 0x61 becomes 0x63 and the three codes read
                        // a, b and c.
                        if (!d.empty()) d.back() = static_cast<char>(d.back() + (c - lo));
                        codes.text[c] = utf16(d);
                    }
                }
            }
        }
        operands.clear();
    }
    return codes;
}

// Interprets a page's content stream into its strokes, fills and texts.
void interpret(PdfPage& page, const FontTable& fonts, std::string& error) {
    Parser parser(page.content, 0);
    std::vector<Value> operands;
    std::vector<GraphicsState> saved;
    GraphicsState gs;
    struct Point {
        double x, y;
    };
    // Subpaths with their points already in page space, transformed when they are added. Each has
    // at least one point, as only m and re open one; the fill relies on that when it reads the
    // first point.
    std::vector<std::vector<Point>> path;
    bool in_text = false;
    // Also says whether `label` is filled: it is pushed to the page only when this is true, so a
    // text object or a move without a string leaves no empty text.
    bool text_shown = false;  // a string shown in the open text object
    // The line matrix is the start of the current line, from which Td measures. The text matrix is
    // not advanced by shown strings, so it is the place of the first string after a move.
    Matrix text_matrix, line_matrix;
    std::string font;
    double font_size = 0;
    PdfText label;  // the strings of the open text object

    // Must be called before `number`, which does not check its index. The operators excepted here
    // take an array, a name or a string, and look at the types themselves where they need to.
    auto need = [&](std::size_t n, const std::string& op) {
        if (operands.size() < n) {
            if (error.empty()) error = "too few operands for " + op;
            return false;
        }
        for (std::size_t k = operands.size() - n; k < operands.size(); ++k) {
            if (operands[k].type != Value::Type::number && op != "d" && op != "Tf" && op != "Tj" &&
                op != "TJ" && op != "gs") {
                if (error.empty()) error = "an operand of " + op + " is no number";
                return false;
            }
        }
        return true;
    };
    // Counts from the last operand, which is number(1): for "1 0 0 1 5 7 cm", number(6) is the
    // first 1 and number(2) is 5.
    auto number = [&](std::size_t from_end) { return operands[operands.size() - from_end].number; };
    // The square root of the area factor: the scale itself for a uniform matrix, and the geometric
    // mean for one that scales x and y differently.
    auto scale = [&] { return std::sqrt(std::fabs(gs.ctm.a * gs.ctm.d - gs.ctm.b * gs.ctm.c)); };
    // A string shown in the font in force: its characters added to the label; the first one
    // places the label.
    auto show = [&](const std::string& bytes) {
        auto it = fonts.find(font);
        if (it == fonts.end()) {
            if (error.empty()) error = "text in a font that the page's resources do not name";
            return false;
        }
        if (!text_shown) {
            label = PdfText{};
            Matrix m = multiply(text_matrix, gs.ctm);
            apply(m, 0, 0, label.x, label.y);
            // The size on the page includes both matrices: size 12 under a total scale of 0.5 is
            // recorded as 6.
            label.size = font_size * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
            // A positive determinant rules out mirrored text and a positive d rules out text
            // turned by 90 degrees or more.
            label.upright = m.a * m.d - m.b * m.c > 0 && m.d > 0;
            label.font = font;
            label.color = gs.fill;
            text_shown = true;
        }
        label.bytes += bytes;
        const FontCodes& codes = it->second;
        // The font's own map comes first, then WinAnsi for one-byte codes, and last U+FFFD, so a
        // code that cannot be read back shows up in the text instead of vanishing. Bytes too few
        // for a whole code at the end are kept in `bytes` only.
        for (std::size_t k = 0; k + codes.code_bytes <= bytes.size(); k += codes.code_bytes) {
            unsigned code = 0;
            for (std::size_t b = 0; b < codes.code_bytes; ++b)
                code = code << 8 | static_cast<unsigned char>(bytes[k + b]);
            auto c = codes.text.find(code);
            if (c != codes.text.end()) {
                label.text += c->second;
            } else if (codes.code_bytes == 1 &&
                       win_ansi_character(static_cast<unsigned char>(code))) {
                append_utf8(label.text, win_ansi_character(static_cast<unsigned char>(code)));
            } else {
                label.text += "\xef\xbf\xbd";
            }
        }
        return true;
    };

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
            // The points so far were transformed by the old matrix, so a change here would mix two
            // coordinate systems in one path. PDF does not allow it either.
            if (!path.empty()) {
                error = "cm inside a path";
                return;
            }
            Matrix m{number(6), number(5), number(4), number(3), number(2), number(1)};
            // The new matrix goes first: it maps the new units to the old ones, which the matrix
            // in force then maps to the page.
            gs.ctm = multiply(m, gs.ctm);
        } else if (op == "w") {
            if (!need(1, op)) return;
            gs.width = number(1);
        } else if (op == "J" || op == "j") {
            if (!need(1, op)) return;
            (op == "J" ? gs.cap : gs.join) = static_cast<int>(number(1));
        } else if (op == "M" || op == "gs") {
            // The miter limit and named graphics states (constant alpha) change no stroke here.
        } else if (op == "d") {
            // The phase, the last operand, must be present but is not kept.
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
            path.push_back({{x, y}});
        } else if (op == "l" || op == "c") {
            // A curve is taken as the line to its end: the pictures have none but glyphs.
            if (!need(op == "l" ? 2 : 6, op)) return;
            if (path.empty()) {
                error = "a lineto without a current point";
                return;
            }
            double x, y;
            apply(gs.ctm, number(2), number(1), x, y);
            path.back().push_back({x, y});
        } else if (op == "h") {
            // Closing repeats the first point, so three corners become four points and S makes
            // three segments of them.
            if (!path.empty() && !path.back().empty()) path.back().push_back(path.back().front());
        } else if (op == "re") {
            if (!need(4, op)) return;
            double x = number(4), y = number(3), w = number(2), h = number(1);
            std::vector<Point> box;
            for (auto [px, py] :
                 {std::pair{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}) {
                Point p;
                apply(gs.ctm, px, py, p.x, p.y);
                box.push_back(p);
            }
            // Five points, the first one repeated, give the four sides when stroked. The corners
            // are transformed one by one, so a rotated box stays a true outline.
            path.push_back(box);
        } else if (op == "f" || op == "f*") {
            // One fill for each subpath, recorded as its bounding box on the page; a shape that is
            // not an upright rectangle keeps only its extent.
            for (const auto& sub : path) {
                PdfFill fill{sub[0].x, sub[0].y, sub[0].x, sub[0].y, gs.fill};
                for (const auto& p : sub) {
                    fill.x0 = std::min(fill.x0, p.x);
                    fill.y0 = std::min(fill.y0, p.y);
                    fill.x1 = std::max(fill.x1, p.x);
                    fill.y1 = std::max(fill.y1, p.y);
                }
                page.fills.push_back(fill);
            }
            path.clear();
        } else if (op == "W" || op == "W*") {
            // A clip: the path ends with n, which paints nothing.
        } else if (op == "n") {
            path.clear();
        } else if (op == "S") {
            // Counts S operators, and each segment below carries the count. Segments with the same
            // number were painted together, which tells one polyline from several separate lines.
            ++page.strokes_painted;
            // Points are in page space already, while width and dashes are not: a width of 2 under
            // a matrix scaling by 0.1 is recorded as 0.2.
            double k = scale();
            for (const auto& sub : path) {
                for (std::size_t i = 1; i < sub.size(); ++i) {
                    PdfStroke s{
                        sub[i - 1].x, sub[i - 1].y, sub[i].x, sub[i].y,  gs.width * k,
                        {},           gs.cap,       gs.join,  gs.stroke, page.strokes_painted};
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
            text_shown = false;
            // Both matrices start anew with each text object; the font and its size carry over.
            text_matrix = line_matrix = Matrix{};
        } else if (op == "ET") {
            if (!in_text) {
                error = "ET without BT";
                return;
            }
            in_text = false;
            if (text_shown) page.texts.push_back(label);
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
            // A move ends the label so far, so strings set at different places in one text object
            // become separate texts.
            if (text_shown) page.texts.push_back(label);
            text_shown = false;
            text_matrix = {number(6), number(5), number(4), number(3), number(2), number(1)};
            line_matrix = text_matrix;
        } else if (op == "Td") {
            if (!need(2, op)) return;
            if (!in_text) {
                error = "Td outside a text object";
                return;
            }
            if (text_shown) page.texts.push_back(label);
            text_shown = false;
            // The offset is measured from the start of the line, not from the end of the text: "10
            // 20 Td" and then "5 0 Td" puts the line at (15, 20).
            line_matrix = multiply(Matrix{1, 0, 0, 1, number(2), number(1)}, line_matrix);
            text_matrix = line_matrix;
        } else if (op == "Tj" || op == "TJ") {
            if (!need(1, op)) return;
            const Value& s = operands.back();
            bool array = op == "TJ";
            if (!in_text || s.type != (array ? Value::Type::array : Value::Type::string) ||
                font.empty()) {
                error = op + " outside a text object, without a font or without a string";
                return;
            }
            // A plain string has no items, so after it the loop below does nothing. In a TJ array
            // the numbers between the strings only shift glyphs and are skipped.
            if (!array && !show(s.text)) return;
            for (const auto& item : s.items)
                if (item.type == Value::Type::string && !show(item.text)) return;
        } else {
            error = "unknown operator " + op;
            return;
        }
        // Reached after each operator that did not fail, so operands never carry over to the next
        // one.
        operands.clear();
    }
    // The content must end balanced. When several of these hold, the last one is the error
    // reported.
    if (!operands.empty()) error = "operands left at the end of the content";
    if (!path.empty()) error = "a path left unpainted";
    if (in_text) error = "a text object left open";
    if (!saved.empty()) error = "q without Q";
}

}  // namespace

// The result 0 also covers the control codes, which makes it usable as a plain "has a character"
// test.
char32_t win_ansi_character(unsigned char code) {
    // Codes 128 to 159 differ from Latin-1; 0 marks an unused code.
    static const char32_t high[32] = {
        0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};
    if (code >= 0x80 && code < 0xa0) return high[code - 0x80];
    // Everything left from here on, 0x20 to 0x7e and 0xa0 to 0xff, is its own code point as in
    // Latin-1.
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
    doc.version = s.substr(5, s.find_first_of("\r\n") - 5);

    // startxref, from the end.
    std::size_t at = s.rfind("startxref");
    if (at == std::string::npos || s.find("%%EOF", at) == std::string::npos) {
        error = "no startxref and %%EOF at the end";
        return doc;
    }
    // 9 is the length of "startxref"; the keyword after it is the byte offset of the table.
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
    table.skip_space();
    // Entries are addressed by position and not parsed in sequence, so the start has to be exactly
    // the first digit of entry 0: entry n begins 20 * n bytes further on.
    std::size_t entries = table.position();
    if (first != 0 || count <= 0) {
        error = "a cross-reference table that does not start at object 0";
        return doc;
    }
    std::vector<std::size_t> offsets(static_cast<std::size_t>(count), 0);
    for (int n = 0; n < count; ++n) {
        // Ten digits of offset, a space, five of generation and a space put the letter at index
        // 17: n for in use, f for free. Two bytes of line end fill up the 20.
        std::string entry = s.substr(entries + 20 * static_cast<std::size_t>(n), 20);
        if (entry.size() != 20 || (entry.substr(18) != " \n" && entry.substr(18) != "\r\n") ||
            (entry[17] != 'n' && entry[17] != 'f')) {
            error = "cross-reference entry " + std::to_string(n) + " is not 20 bytes long";
            return doc;
        }
        // Free entries keep the offset 0, which from here on means "no such object"; 0 cannot be a
        // real offset, as the header is there.
        if (entry[17] == 'n')
            offsets[static_cast<std::size_t>(n)] = std::stoul(entry.substr(0, 10));
    }
    // Each object is read where its entry points; a stream's Length may be an object of its own
    // (cairo writes it after the stream), read first.
    std::map<int, Value> objects;
    std::function<bool(int, int)> load = [&](int n, int depth) {
        // An object may have been loaded already as the Length of an earlier one.
        if (objects.count(n)) return true;
        // An object is stored only once it is complete, so a Length that refers back to its own
        // stream would recurse without end; the depth stops it. The object itself is at 0 and its
        // Length at 1.
        if (n <= 0 || n >= count || offsets[static_cast<std::size_t>(n)] == 0 || depth > 2) {
            error = "a reference to object " + std::to_string(n) + ", which the table lacks";
            return false;
        }
        std::size_t offset = offsets[static_cast<std::size_t>(n)];
        Parser object(s, offset);
        // The offset must be exactly the first digit of the object number. For "12 0 obj", an
        // offset one too high would point at "2"; the byte before it is "1" and not white space,
        // so it is refused.
        if (offset >= s.size() || is_white(s[offset]) || (offset > 0 && !is_white(s[offset - 1])) ||
            object.keyword() != std::to_string(n) || object.keyword() != "0" ||
            object.keyword() != "obj") {
            error =
                "object " + std::to_string(n) + " is not at its offset " + std::to_string(offset);
            return false;
        }
        Value v;
        if (!object.value(v, false, error)) return false;
        const Value* length = v.get("Length");
        const Value* indirect = nullptr;
        if (length && length->type == Value::Type::ref) {
            int l = length->ref;
            if (!load(l, depth + 1)) return false;
            // The pointer stays valid although the map grows later, since std::map does not move
            // its elements.
            indirect = &objects[l];
        }
        if (!object.stream(v, error, indirect)) {
            // `stream` has set the reason; the object's number is put in front of it.
            error = "object " + std::to_string(n) + ": " + error;
            return false;
        }
        if (!object.expect("endobj")) {
            error = "object " + std::to_string(n) + " has no endobj";
            return false;
        }
        if (v.has_stream) {
            const Value* filter = v.get("Filter");
            if (filter && filter->type == Value::Type::name && filter->text == "FlateDecode") {
                if (!inflate(v.stream)) {
                    error = "object " + std::to_string(n) + ": a stream that does not inflate";
                    return false;
                }
            } else if (filter) {
                error = "object " + std::to_string(n) + ": a stream filter other than Flate";
                return false;
            }
        }
        // Stored last, after inflating, so whatever is found in the map is complete and can be
        // used directly.
        objects[n] = std::move(v);
        return true;
    };
    // Every object in use is read, even one that nothing refers to, so a wrong offset or a broken
    // stream anywhere is found.
    for (int n = 1; n < count; ++n)
        if (offsets[static_cast<std::size_t>(n)] && !load(n, 0)) return doc;
    // The trailer follows straight after the last entry; if the count is too small, the next entry
    // stands here instead of "trailer".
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

    // Follows a reference by one step and passes a direct value or null through, so lookups can be
    // chained. The result is null when the object is not there. The pointers last, as nothing is
    // added to the map any more.
    auto resolve = [&](const Value* v) -> const Value* {
        if (v && v->type == Value::Type::ref) {
            auto it = objects.find(v->ref);
            return it == objects.end() ? nullptr : &it->second;
        }
        return v;
    };
    auto name_of = [](const Value* v) { return v && v->type == Value::Type::name ? v->text : ""; };

    if (const Value* info = resolve(trailer_dict.get("Info"))) {
        if (const Value* t = info->get("Title")) doc.title = text_string(t->text);
        if (const Value* p = info->get("Producer")) doc.producer = text_string(p->text);
        if (const Value* c = info->get("Creator")) doc.creator = text_string(c->text);
        doc.dated = info->get("CreationDate") || info->get("ModDate");
    }
    const Value* catalog = resolve(trailer_dict.get("Root"));
    if (!catalog || name_of(catalog->get("Type")) != "Catalog") {
        error = "the trailer's Root is no catalog";
        return doc;
    }
    const Value* pages = resolve(catalog->get("Pages"));
    const Value* kids = pages ? pages->get("Kids") : nullptr;
    const Value* page_count = pages ? pages->get("Count") : nullptr;
    // Only a flat page tree is accepted: Count must be the number of kids, and the loop below
    // refuses a kid that is itself a tree node.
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
        // The lower left corner must be the origin, since the coordinates are later divided by the
        // width and height alone.
        if (!box || box->items.size() != 4 || box->items[0].number != 0 ||
            box->items[1].number != 0) {
            error = "a page without a MediaBox [0 0 W H]";
            return doc;
        }
        page.width = box->items[2].number;
        page.height = box->items[3].number;
        const Value* resources = resolve(p->get("Resources"));
        const Value* fonts = resources ? resolve(resources->get("Font")) : nullptr;
        FontTable codes;
        // A page without fonts goes over an empty list, and fails only if it shows text.
        for (const auto& [resource, ref] : fonts ? fonts->entries : decltype(fonts->entries){}) {
            const Value* font = resolve(&ref);
            if (!font) continue;
            PdfFont f;
            f.resource = resource;
            f.base_font = name_of(font->get("BaseFont"));
            f.subtype = name_of(font->get("Subtype"));
            // A composite font's glyphs are in its descendant's descriptor.
            const Value* described = font;
            if (const Value* d = font->get("DescendantFonts");
                d && d->type == Value::Type::array && !d->items.empty())
                described = resolve(&d->items[0]);
            const Value* descriptor =
                described ? resolve(described->get("FontDescriptor")) : nullptr;
            f.embedded =
                descriptor && (descriptor->get("FontFile") || descriptor->get("FontFile2") ||
                               descriptor->get("FontFile3"));
            FontCodes c;
            // The width used when the font has no ToUnicode map; with one, the whole entry is
            // replaced, including the width from the map's code space.
            c.code_bytes = f.subtype == "Type0" ? 2 : 1;
            if (const Value* map = resolve(font->get("ToUnicode")); map && map->has_stream) {
                f.to_unicode = true;
                c = read_to_unicode(map->stream, error);
                if (!error.empty()) return doc;
            }
            // The table is made anew for each page, as the same resource name may stand for
            // another font on the next one.
            codes[resource] = c;
            bool known = false;
            for (const auto& g : doc.fonts)
                known = known || (g.resource == f.resource && g.base_font == f.base_font);
            // The document's list has one entry for each pair of resource name and base font,
            // however many pages use it.
            if (!known) doc.fonts.push_back(f);
        }
        const Value* contents = resolve(p->get("Contents"));
        // The contents must be one stream; an array of streams has no data of its own and is
        // refused here.
        if (!contents || !contents->has_stream) {
            error = "a page without a content stream";
            return doc;
        }
        page.content = contents->stream;
        interpret(page, codes, error);
        // The faulty page is not added, but the pages before it stay in the document.
        if (!error.empty()) return doc;
        for (const auto& k : page.strokes)
            page.picture.segments.push_back(
                normalize_segment(k.x0, k.y0, k.x1, k.y1, page.width, page.height, false));
        // PDF measures y upwards from the bottom, so dividing is enough and nothing is flipped: x
        // = 306 on a page 612 wide gives 0.5.
        for (const auto& t : page.texts)
            page.picture.texts.push_back({t.x / page.width, t.y / page.height, t.text});
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

PdfDocument pdf_decode_file(const std::filesystem::path& file) {
    // Binary mode matters, as the offsets in the table count the bytes exactly as stored.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        PdfDocument doc;
        doc.error = "cannot read " + file.string();
        return doc;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return pdf_decode(bytes.str());
}

// Has qpdf check the file's structure, as a second opinion independent of the decoder above.
RunResult qpdf_check(const std::filesystem::path& file) {
    return run_tool("qpdf", "qpdf", {"--check", file.string()});
}

RunResult pdfinfo(const std::filesystem::path& file) {
    return run_tool("pdfinfo", "poppler-utils", {file.string()});
}

RunResult pdftoppm(const std::filesystem::path& file, int dpi, const std::filesystem::path& ppm) {
    // pdftoppm appends ".ppm" to the root it is given when it writes a single file.
    std::filesystem::path root = ppm;
    // For "out/page.ppm" the root is "out/page", and the tool writes "out/page.ppm" again. `ppm`
    // must therefore end in ".ppm", or the image lands under another name than the one asked for.
    root.replace_extension();
    return run_tool("pdftoppm", "poppler-utils",
                    {"-r", std::to_string(dpi), "-singlefile", file.string(), root.string()});
}

RunResult pdffonts(const std::filesystem::path& file) {
    return run_tool("pdffonts", "poppler-utils", {file.string()});
}

RunResult pdftotext(const std::filesystem::path& file) {
    // The final "-" sends the text to standard output instead of a file beside the PDF.
    return run_tool("pdftotext", "poppler-utils", {"-enc", "UTF-8", file.string(), "-"});
}
