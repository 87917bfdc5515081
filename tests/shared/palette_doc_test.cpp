// The colours the documentation names are the colours the drivers draw: the palette page's
// table and every manual page's list of colours, row by row, against drivers/shared/palette.h.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "drivers/shared/palette.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PaletteDocumentation, ThePalettePageListsEveryColourAsDrawn) {
    const std::string page = read_file(ORBEL_SOURCE_DIR "/doc/palette.md");
    // | 3      | blue       | `#0033cc` | blue (4)               |
    const std::regex row(R"(\|\s*(\d+)\s*\|\s*([a-z ]+?)\s*\|\s*`(#[0-9a-f]{6})`\s*\|)");
    int rows = 0;
    for (std::sregex_iterator m(page.begin(), page.end(), row), end; m != end; ++m, ++rows) {
        const int n = std::stoi((*m)[1]);
        EXPECT_EQ(n, rows) << "rows in order";
        const PaletteColor& c = palette_color(static_cast<std::int16_t>(n));
        EXPECT_EQ((*m)[2].str(), c.name) << "colour " << n;
        EXPECT_EQ((*m)[3].str(), c.hex) << "colour " << n;
    }
    EXPECT_EQ(rows, palette_color_count);
}

// "0 black, 1 red, ..., 15 dark gold" in the manual pages that name the colours.
TEST(PaletteDocumentation, TheManualNamesEveryColourAsDrawn) {
    for (const char* name : {"orbel.1", "orbel-svg.1", "orbel-tty.1"}) {
        SCOPED_TRACE(name);
        std::string page = read_file(std::string(ORBEL_SOURCE_DIR "/doc/") + name);
        for (char& ch : page)
            if (ch == '\n') ch = ' ';
        std::string expected;
        for (int n = 0; n < palette_color_count; ++n) {
            if (n > 0) expected += ", ";
            expected += std::to_string(n) + " " + palette_color(static_cast<std::int16_t>(n)).name;
        }
        EXPECT_NE(page.find(expected), std::string::npos) << "the page lacks: " << expected;
    }
}

}  // namespace
