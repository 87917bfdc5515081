// The DOS text stream of dev_create_output: every line feed reaches the file as CR LF, whatever
// the lengths of the writes and of the lines, and nothing else changes.
#include "device/output.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

std::string with_cr_lf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

TEST(DosTextStream, EveryLineFeedBecomesCrLf) {
    // Short lines, lines longer than the stream's blocks, runs of bare line feeds (twice as long
    // in the file) and a text without any line end, written in pieces of many sizes.
    std::string text = "a\nbc\n\n\r\nd";
    text += std::string(40000, 'x') + "\n";
    text += std::string(20000, '\n');
    for (int i = 0; i < 5000; ++i)
        text += "DAP " + std::to_string(i) + "," + std::to_string(3 * i) + ";\n";
    text += "end without line feed";

    TempDir dir;
    const std::string name = (dir.path() / "out.li").string();
    std::FILE* out = dev_create_output(name, dev_line_ends::cr_lf);
    ASSERT_NE(out, nullptr);
    std::size_t at = 0;
    for (std::size_t piece = 1; at < text.size(); piece = piece * 3 % 9001 + 1) {
        const std::size_t n = std::min(piece, text.size() - at);
        ASSERT_EQ(std::fwrite(text.data() + at, 1, n, out), n);
        at += n;
    }
    dev_close_output(out);
    EXPECT_EQ(dir.read("out.li"), with_cr_lf(text));
}

TEST(DosTextStream, PlainStreamKeepsLineFeeds) {
    TempDir dir;
    const std::string name = (dir.path() / "out.ps").string();
    std::FILE* out = dev_create_output(name);
    ASSERT_NE(out, nullptr);
    std::fputs("one\ntwo\n", out);
    dev_close_output(out);
    EXPECT_EQ(dir.read("out.ps"), "one\ntwo\n");
}

}  // namespace
