// Comments and documents that name a file or folder of the tree by its path ("drivers/shared/
// palette.h", "doc/tty.md") name one that exists: a file that moves or goes takes every mention
// of it along. The check reads the sources, scripts and documents of the source tree.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A path named in the text: where it stands and what it says.
struct NamedPath {
    int line;
    std::string path;
};

bool path_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' ||
           c == '-';
}

// The text with a path broken at a line end inside a comment ("drivers/shared/\n// palette.h")
// joined whole, and the line of the original text that each character stands on.
struct JoinedText {
    std::string text;
    std::vector<int> line_of;
};

JoinedText joined_comment_lines(const std::string& text) {
    JoinedText out;
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '\n') {
            std::size_t next = i + 2;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                ++next;
            std::size_t marker = 0;
            if (text.compare(next, 2, "//") == 0) {
                marker = 2;
            } else if (text.compare(next, 1, "#") == 0) {
                marker = 1;
            }
            if (marker > 0) {
                out.text += '/';
                out.line_of.push_back(line);
                ++line;
                i = next + marker;
                while (i < text.size() && text[i] == ' ')
                    ++i;
                --i;
                continue;
            }
        }
        out.text += text[i];
        out.line_of.push_back(line);
        if (text[i] == '\n') ++line;
    }
    return out;
}

// The paths in `text` that begin with one of the folders `tops` ("app", "drivers", ...). A name
// built at run time ("doc/tty-$1.png", "drivers/<device>/") or a pattern ("tests/*/...") is none.
std::vector<NamedPath> named_paths(const std::string& raw, const std::set<std::string>& tops) {
    const JoinedText joined = joined_comment_lines(raw);
    const std::string& text = joined.text;
    std::vector<NamedPath> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!path_character(text[i]) || (i > 0 && path_character(text[i - 1]))) continue;
        std::size_t end = i;
        while (end < text.size() && path_character(text[end]))
            ++end;
        std::string token = text.substr(i, end - i);
        const std::size_t slash = token.find('/');
        const bool built =
            end < text.size() && std::string("$<*{%").find(text[end]) != std::string::npos;
        if (slash != std::string::npos && tops.contains(token.substr(0, slash)) && !built) {
            while (!token.empty() &&
                   (token.back() == '.' || token.back() == '-' || token.back() == '/'))
                token.pop_back();
            if (token.find('/') != std::string::npos) found.push_back({joined.line_of[i], token});
        }
        i = end - 1;
    }
    return found;
}

bool read_as_text(const fs::path& file) {
    static const std::set<std::string> extensions = {".h",  ".cpp", ".md",   ".txt",
                                                     ".sh", ".1",   ".json", ".cmake"};
    const std::string name = file.filename().string();
    return extensions.contains(file.extension().string()) || name == "run";
}

// The folders at the top of the tree, build folders and hidden ones but .ci left out.
std::set<std::string> top_folders(const fs::path& root) {
    std::set<std::string> tops;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with("build")) continue;
        if (name.starts_with(".") && name != ".ci") continue;
        tops.insert(name);
    }
    return tops;
}

// Every mention of a path that does not exist under `root`, as "file:line names path".
std::vector<std::string> missing_paths(const fs::path& root) {
    const std::set<std::string> tops = top_folders(root);
    std::vector<std::string> missing;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file() && read_as_text(entry.path())) files.push_back(entry.path());
    }
    for (const std::string& top : tops) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (entry.is_regular_file() && read_as_text(entry.path()))
                files.push_back(entry.path());
        }
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (const NamedPath& named : named_paths(text.str(), tops)) {
            if (!fs::exists(root / named.path)) {
                missing.push_back(file.lexically_relative(root).string() + ":" +
                                  std::to_string(named.line) + " names " + named.path);
            }
        }
    }
    return missing;
}

TEST(NamedFiles, PathsInTheTextsSayWhatTheyMean) {
    const std::set<std::string> tops = {"app", "doc", "drivers"};
    const auto paths = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const NamedPath& p : named_paths(text, tops))
            out.push_back(std::to_string(p.line) + " " + p.path);
        return out;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(paths("// see app/app.h."), List{"1 app/app.h"});
    EXPECT_EQ(paths("x\n// in drivers/shared/\n// palette.h, and doc/tty.md\n"),
              (List{"2 drivers/shared/palette.h", "3 doc/tty.md"}));
    EXPECT_EQ(paths("# drivers/shared/, then\n"), List{"1 drivers/shared"});
    EXPECT_EQ(paths("doc/tty-$1.png drivers/<device>/ drivers/*/x.cpp"), List{});
    EXPECT_EQ(paths("https://example.org/app/x.h tests/app/args.h viewing/viewing.h"), List{});
}

TEST(NamedFiles, EveryPathNamedInTheTreeExists) {
    const fs::path root(ORBEL_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(root / "device")) << root;
    for (const std::string& m : missing_paths(root))
        ADD_FAILURE() << m << ", which does not exist";
}

}  // namespace
