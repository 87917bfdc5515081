// The DOS text stream of dev_create_output: every line feed reaches the file as CR LF, whatever
// the lengths of the writes and of the lines, and nothing else changes. An abandoned output (a
// picture given up, say when memory runs out while it is drawn) leaves what the name held.
#include "device/output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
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

std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(AbandonedOutput, LeavesTheOldPictureOrNothingAndNoTemporaryFile) {
    TempDir dir;
    dir.write("old.ps", "the previous picture\n");
    for (const char* name : {"old.ps", "new.ps"}) {
        std::FILE* out = dev_create_output((dir.path() / name).string());
        ASSERT_NE(out, nullptr);
        std::fputs("half a picture", out);
        ASSERT_EQ(std::fflush(out), 0);
        dev_abandon_output(out);
    }
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"old.ps"});
    EXPECT_EQ(dir.read("old.ps"), "the previous picture\n");
}

}  // namespace
