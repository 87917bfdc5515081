/*
 * Turns SVG text into an SvgDocument in one forward pass, then derives the normalized picture from
 * what it collected. One index into the text is shared by the main loop and the tag parser, and a
 * stack of open element names decides where character data belongs and which closing tag may come
 * next. Helpers return false with a message, and the first fault ends the reading, so a failed
 * document keeps what was collected so far but has an empty picture. Callers must therefore look
 * at the error before the rest.
 */
#include "tests/support/svg_decode.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Appends the character as one to four UTF-8 bytes: the lead byte carries the top bits, each
// following byte six more. For example 0xe9 gives 0xe9 >> 6 = 3 and 0xe9 & 0x3f = 0x29, so the
// bytes c3 a9.
void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Resolves the character and entity references of character data or an attribute value.
bool resolve_references(const std::string& raw, std::string& out, std::string& error) {
    // XML predefines these five names; others, such as HTML's nbsp, end in the unknown reference
    // error.
    static const std::map<std::string, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '<') {
            error = "a '<' inside character data";
            return false;
        }
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        std::size_t end = raw.find(';', i);
        if (end == std::string::npos) {
            error = "an unterminated reference";
            return false;
        }
        // The text between '&' and ';'. For "&#xe9;" it is "#xe9", so the number starts after two
        // characters and is read as hex; for "&#233;" it starts after one and is decimal. Both
        // give the same character.
        std::string name = raw.substr(i + 1, end - i - 1);
        if (!name.empty() && name[0] == '#') {
            bool hex = name.size() > 1 && name[1] == 'x';
            append_utf8(out, std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
        } else if (auto it = named.find(name); it != named.end()) {
            out += it->second;
        } else {
            error = "an unknown reference &" + name + ";";
            return false;
        }
        // Leaves i on the ';', which the loop's own step then passes.
        i = end;
    }
    return true;
}

// Path data of the form "M x y L x y ..." (a coordinate pair after another repeats the command);
// with `subpaths`, each further "M x y" starts a piece of its own.
bool parse_path_data(const std::string& d, bool subpaths,
                     std::vector<std::vector<SvgPoint>>& pieces, std::string& error) {
    std::istringstream in(d);
    std::string token;
    char command = 0;
    while (in >> token) {
        if (token == "M" || token == "L") {
            // The first M is always accepted, since no piece exists yet.
            if (token == "M" && !pieces.empty() && !subpaths) {
                error = "a second M in one path";
                return false;
            }
            if (token == "M") pieces.emplace_back();
            command = token[0];
            continue;
        }
        std::string second;
        if (command == 0 || !(in >> second)) {
            error = "path data without a command or with half a pair";
            return false;
        }
        // strtol stops at the first character it cannot use, so a rest behind the number shows a
        // bad token: "12.5" stops at the '.' and "10,20" at the ','. Numbers and commands must
        // thus be separated by white space.
        char* end1 = nullptr;
        char* end2 = nullptr;
        long x = std::strtol(token.c_str(), &end1, 10);
        long y = std::strtol(second.c_str(), &end2, 10);
        if (*end1 != '\0' || *end2 != '\0') {
            error = "a path coordinate that is not an integer: " + token + " " + second;
            return false;
        }
        pieces.back().push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    // Checked at the end because a piece grows until the next M or the end of the data. Two points
    // are the least that make a segment.
    for (const auto& points : pieces) {
        if (points.size() < 2) {
            error = "a path with fewer than two points";
            return false;
        }
    }
    // The loop above sees nothing when there are no pieces, as with an empty or missing d
    // attribute.
    if (pieces.empty()) {
        error = "a path with fewer than two points";
        return false;
    }
    return true;
}

struct Tag {
    std::string name;
    std::map<std::string, std::string> attributes;
    bool closing = false;
    bool empty = false;  // "<name .../>"
};

// Expects i on the '<' and leaves it just behind the '>' on success. The tag must be freshly made:
// the name is appended to and the flags are only ever set, not cleared.
bool parse_tag(const std::string& text, std::size_t& i, Tag& tag, std::string& error) {
    ++i;  // '<'
    if (text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
           text[i] != '>' && text[i] != '/')
        tag.name += text[i++];
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i >= text.size()) {
            error = "the document ends inside a tag";
            return false;
        }
        if (text[i] == '>') {
            ++i;
            return true;
        }
        if (text.compare(i, 2, "/>") == 0) {
            tag.empty = true;
            i += 2;
            return true;
        }
        std::string name;
        while (i < text.size() && text[i] != '=' &&
               !std::isspace(static_cast<unsigned char>(text[i])))
            name += text[i++];
        // The '=' must touch both the name and the opening quote, so x = "1" is refused. The
        // length test comes first because text[i + 1] is read after it.
        if (i + 1 >= text.size() || text[i] != '=' || (text[i + 1] != '"' && text[i + 1] != '\'')) {
            error = "an attribute without a quoted value in <" + tag.name + ">";
            return false;
        }
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        char quote = text[i + 1];
        std::size_t end = text.find(quote, i + 2);
        if (end == std::string::npos) {
            error = "an unterminated attribute value";
            return false;
        }
        std::string value;
        if (!resolve_references(text.substr(i + 2, end - i - 2), value, error)) return false;
        if (tag.attributes.count(name)) {
            error = "attribute " + name + " given twice";
            return false;
        }
        tag.attributes[name] = value;
        i = end + 1;
    }
}

// A missing attribute and one that does not begin with a number both give 0, without an error.
int attribute_int(const Tag& tag, const char* name) {
    auto it = tag.attributes.find(name);
    return it == tag.attributes.end() ? 0 : std::atoi(it->second.c_str());
}

std::string attribute(const Tag& tag, const char* name) {
    auto it = tag.attributes.find(name);
    return it == tag.attributes.end() ? std::string() : it->second;
}

}  // namespace

SvgDocument svg_decode(const std::string& text, bool subpaths) {
    SvgDocument doc;
    std::vector<std::string> open;
    std::size_t i = 0;
    auto fail = [&](const std::string& why) {
        doc.error = why;
        return doc;
    };
    while (i < text.size()) {
        if (text[i] != '<') {
            std::size_t end = text.find('<', i);
            if (end == std::string::npos) end = text.size();
            std::string data;
            if (!resolve_references(text.substr(i, end - i), data, doc.error)) return doc;
            // Data is appended, because a comment or child element can split it into several runs.
            // Elsewhere white space between tags is dropped and anything else is a fault.
            if (!open.empty() && open.back() == "text") {
                doc.texts.back().text += data;
            } else if (!open.empty() && open.back() == "title") {
                doc.title += data;
            } else if (data.find_first_not_of(" \t\r\n") != std::string::npos) {
                return fail("character data outside text and title: " + data);
            }
            i = end;
            continue;
        }
        // The target of the search differs: "?>" ends a declaration, "-->" a comment, so a lone
        // '>' inside a comment does not end it.
        if (text.compare(i, 2, "<?") == 0 || text.compare(i, 4, "<!--") == 0) {
            std::size_t end = text.find(text[i + 1] == '?' ? "?>" : "-->", i);
            if (end == std::string::npos) return fail("an unterminated declaration or comment");
            i = text.find('>', end) + 1;
            continue;
        }
        Tag tag;
        if (!parse_tag(text, i, tag, doc.error)) return doc;
        if (tag.closing) {
            if (open.empty() || open.back() != tag.name) return fail("a stray </" + tag.name + ">");
            open.pop_back();
            continue;
        }
        // Tested before the name is recorded: an empty stack with elements already seen means that
        // the root has been closed.
        if (open.empty() && !doc.elements.empty()) return fail("a second root element");
        doc.elements.push_back(tag.name);
        if (tag.name == "svg" && open.empty()) {
            doc.width = attribute(tag, "width");
            doc.height = attribute(tag, "height");
            std::istringstream box(attribute(tag, "viewBox"));
            // Starting at -1 makes a missing viewBox fail the test below, as reading from an empty
            // stream leaves the numbers untouched. A short one such as "0 0 2399" leaves the
            // height at 0 and fails too.
            int x0 = -1, y0 = -1;
            box >> x0 >> y0 >> doc.area_width >> doc.area_height;
            if (x0 != 0 || y0 != 0 || doc.area_width <= 0 || doc.area_height <= 0)
                return fail("the root has no viewBox \"0 0 W H\"");
        } else if (tag.name == "path") {
            SvgPath path;
            path.stroke = attribute(tag, "stroke");
            path.stroke_width = attribute(tag, "stroke-width");
            path.dash_array = attribute(tag, "stroke-dasharray");
            std::vector<std::vector<SvgPoint>> pieces;
            if (!parse_path_data(attribute(tag, "d"), subpaths, pieces, doc.error)) return doc;
            // The attributes stay in path while its points are replaced for each piece, so all
            // pieces carry the same stroke.
            for (auto& points : pieces) {
                path.points = std::move(points);
                doc.paths.push_back(path);
            }
        } else if (tag.name == "text") {
            doc.texts.push_back(
                {attribute_int(tag, "x"), attribute_int(tag, "y"), attribute(tag, "fill"), ""});
        }
        // An element written as "<name/>" gets no closing tag, so pushing it would leave it open
        // to the end.
        if (!tag.empty) open.push_back(tag.name);
    }
    if (!open.empty()) return fail("<" + open.back() + "> is not closed");
    if (doc.elements.empty() || doc.elements[0] != "svg") return fail("the root is not <svg>");

    // Normalized as normalize_segment does, without needing the process support library.
    double w = doc.area_width, h = doc.area_height;
    // Dividing by doubles avoids integer division, and the root's viewBox test has ensured that
    // both are above 0. The y axis is turned over: with a height of 1874, y = 0 gives 1.0, 937
    // gives 0.5 and 1874 gives 0.0.
    auto nx = [w](int x) { return x / w; };
    auto ny = [h](int y) { return 1.0 - y / h; };
    for (const auto& path : doc.paths) {
        // Joins neighbouring points, so n points give n - 1 segments; separate pieces are not
        // linked.
        for (std::size_t k = 1; k < path.points.size(); ++k) {
            const auto& a = path.points[k - 1];
            const auto& b = path.points[k];
            doc.picture.segments.push_back({nx(a.x), ny(a.y), nx(b.x), ny(b.y)});
        }
    }
    for (const auto& t : doc.texts)
        doc.picture.texts.push_back({nx(t.x), ny(t.y), t.text});
    return doc;
}

// Reads in binary mode so that the bytes reach the decoder unchanged. Subpaths stay off here, so a
// second M in a path is a fault.
SvgDocument svg_decode_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        SvgDocument doc;
        doc.error = "cannot read " + file.string();
        return doc;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return svg_decode(s.str());
}
