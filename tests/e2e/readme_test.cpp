// The README's commands run as written: every line of its ```sh blocks, in order, in one shell,
// in a copy of the clone with the dialogue's default answers (the standard input is empty).
//
// Two kinds of line are not run, by these rules:
// - a line that builds (`scripts/build.sh`, `scripts/package.sh`, `cmake --preset`,
//   `cmake --build`) or builds and tests (`scripts/test.sh`): the copy's build/release is a link
//   to the build under test, which is what that line would have made (the package is made and
//   checked by the package tests), and the tests are what runs this one;
// - a line run with sudo: it changes the machine (installs or removes the package);
// - a line that starts an interactive executable, one whose row in the README's table of
//   executables says "interactive": it would wait for keys.
// A line whose comment begins with a file name (`# cities.ps, PostScript`) must leave that file;
// a line whose comment says "nothing asked" must print no question of a setup dialogue (every
// question ends with its default in parentheses and a colon).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The command lines of the ```sh blocks, blank lines and whole-line comments left out.
std::vector<std::string> readme_commands(const std::string& readme) {
    std::vector<std::string> commands;
    bool in_sh = false;
    for (const std::string& line : lines_of(readme)) {
        if (line.starts_with("```")) {
            in_sh = !in_sh && line == "```sh";
            continue;
        }
        if (!in_sh) continue;
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        commands.push_back(line);
    }
    return commands;
}

// The executables of the table whose output column begins with "interactive", and all of them.
void readme_executables(const std::string& readme, std::set<std::string>& all,
                        std::set<std::string>& interactive) {
    const std::regex row(R"(^\| `(orbel-[a-z0-9]+)` \| (.*)\|$)");
    for (const std::string& line : lines_of(readme)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        all.insert(m[1]);
        if (m[2].str().starts_with("interactive")) interactive.insert(m[1]);
    }
}

std::string first_word(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

bool builds(const std::string& line) {
    const std::string program = first_word(line);
    return program == "scripts/build.sh" || program == "scripts/package.sh" ||
           program == "scripts/test.sh" || line.starts_with("cmake --preset") ||
           line.starts_with("cmake --build");
}

bool changes_the_machine(const std::string& line) {
    return first_word(line) == "sudo";
}

// The line's comment says that the dialogue asks nothing.
bool asks_nothing(const std::string& line) {
    const std::size_t comment = line.find(" # ");
    return comment != std::string::npos && line.find("nothing asked", comment) != std::string::npos;
}

// The file a line's comment names first ("cities.ps" of "# cities.ps, PostScript"), or empty.
std::string promised_file(const std::string& line) {
    static const std::regex comment(R"(\s#\s+([A-Za-z0-9_.-]+\.[a-z]+)[,:]?(\s|$))");
    std::smatch m;
    return std::regex_search(line, m, comment) ? m[1].str() : "";
}

std::string single_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A copy of the clone's files: everything but the builds, the repository and local output.
void copy_clone(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf == "build" || leaf == ".git" || leaf == "out") continue;
        fs::copy(entry.path(), to / leaf, fs::copy_options::recursive);
    }
}

TEST(Readme, EveryCommandRunsAsWrittenInACopyOfTheClone) {
    const std::string readme = read_file(ORBEL_SOURCE_DIR "/README.md");
    const std::vector<std::string> commands = readme_commands(readme);
    std::set<std::string> executables, interactive;
    readme_executables(readme, executables, interactive);
    ASSERT_FALSE(commands.empty());
    ASSERT_FALSE(executables.empty());

    TempDir dir;
    const fs::path clone = dir.path() / "clone", home = dir.path() / "home";
    fs::create_directories(clone / "build");
    fs::create_directories(home);
    copy_clone(ORBEL_SOURCE_DIR, clone);
    fs::create_directory_symlink(ORBEL_BINARY_DIR, clone / "build/release");

    // One shell runs the lines in order, so that cd and export carry over; it stops at the
    // first line that fails or leaves out the file it promises.
    std::string script = "cd " + single_quoted(clone.string()) + " || exit 99\n";
    int run = 0;
    int unasked = 0;
    const fs::path said = dir.path() / "said.txt";
    std::set<std::string> seen;
    for (const std::string& line : commands) {
        const std::string program = first_word(line);
        seen.insert(program);
        if (builds(line) || changes_the_machine(line) || interactive.count(program)) continue;
        ++run;
        script += "printf '%s\\n' " + single_quoted("$ " + line) + "\n";
        if (asks_nothing(line)) {
            // The output is kept to look for questions in it, then shown as the others are.
            script += "{ " + line + "\n} </dev/null >" + single_quoted(said.string()) + "\n";
            script += "status=$?; cat " + single_quoted(said.string()) + "\n";
            script += "if grep -Eq 'default[^)]*\\): ' " + single_quoted(said.string()) +
                      "; then echo 'a question was asked'; exit 1; fi\n";
            ++unasked;
        } else {
            script += "{ " + line + "\n} </dev/null\n";
            script += "status=$?\n";
        }
        script += "if [ $status -ne 0 ]; then echo \"exit status $status\"; exit 1; fi\n";
        const std::string file = promised_file(line);
        if (!file.empty())
            script += "[ -s " + single_quoted(file) + " ] || { echo 'no " + file + "'; exit 1; }\n";
    }
    dir.write("readme.sh", script);

    RunOptions options;
    options.env = {{"HOME", home.string()}, {"MANPAGER", "cat"}, {"PAGER", "cat"}};
    options.unset_env = {"PLOT_PORT", "PLOT_SETUP", "PLOTTER", "MANPATH"};
    options.timeout_seconds = 300;
    RunResult r = run_program("/bin/bash", {(dir.path() / "readme.sh").string()}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GE(run, 10);
    EXPECT_GE(unasked, 1) << "the example that answers the whole dialogue from a file";

    // Every executable of the table has its example line, and every executable that is built
    // has its row in the table.
    for (const std::string& e : executables)
        EXPECT_TRUE(seen.count(e)) << "no example of " << e;
    for (const auto& entry :
         fs::directory_iterator(fs::path(orbel_program_path("orbel-ps")).parent_path())) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.starts_with("orbel-")) {
            EXPECT_TRUE(executables.count(leaf)) << leaf << " is not in the table";
        }
    }
}

// The blocks of the Examples section that start no interactive executable, as a reader pastes
// them: each block whole, into one interactive bash on a pseudo-terminal (a tmux window), in
// order. Pasted text arrives as typed (no bracketed paste), so a program that read the terminal
// would take the following lines as its answers and the commands after it would never run; every
// file that a line's comment promises must be there when the shell has run the last line.
TEST(Readme, TheExamplesBlocksGiveEveryOutputWhenPastedWholeIntoATerminal) {
    const std::string tmux = find_program("tmux");
    ASSERT_FALSE(tmux.empty()) << "tmux (Debian package tmux) is needed";
    const std::string readme = read_file(ORBEL_SOURCE_DIR "/README.md");
    std::set<std::string> executables, interactive;
    readme_executables(readme, executables, interactive);

    // The ```sh blocks between "## Examples" and the next heading of that level.
    const std::size_t start = readme.find("\n## Examples\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = readme.find("\n## ", start + 1);
    std::vector<std::string> blocks;
    std::vector<std::string> promised;
    std::string block;
    bool in_sh = false, starts_interactive = false;
    for (const std::string& line : lines_of(readme.substr(start, end - start))) {
        if (line.starts_with("```")) {
            if (in_sh && !starts_interactive) blocks.push_back(block);
            in_sh = !in_sh && line == "```sh";
            block.clear();
            starts_interactive = false;
            continue;
        }
        if (!in_sh) continue;
        block += line + "\n";
        starts_interactive = starts_interactive || interactive.count(first_word(line)) > 0;
        const std::string file = promised_file(line);
        if (!file.empty() && !interactive.count(first_word(line))) promised.push_back(file);
    }
    ASSERT_GE(blocks.size(), 2u);
    ASSERT_GE(promised.size(), 7u);

    TempDir dir;
    const fs::path clone = dir.path() / "clone", home = dir.path() / "home";
    fs::create_directories(clone);
    fs::create_directories(home);
    copy_clone(ORBEL_SOURCE_DIR, clone);
    const fs::path done = dir.path() / "pasted.done";
    const std::string socket = (dir.path() / "tmux.socket").string();
    auto tmux_run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket});
        return run_program(tmux, args);
    };
    // A shell without the user's start files, with the executables on its PATH as the README's
    // Getting started leaves it.
    const std::string shell =
        "cd " + single_quoted(clone.string()) +
        " && exec env HOME=" + single_quoted(home.string()) +
        " PATH=" + single_quoted(std::string(ORBEL_BINARY_DIR) + ":" + std::getenv("PATH")) +
        " TERM=xterm bash --norc --noprofile -i";
    RunResult started = tmux_run(
        {"-f", "/dev/null", "new-session", "-d", "-s", "readme", "-x", "200", "-y", "50", shell});
    ASSERT_EQ(started.status, 0) << started.err;
    struct ServerEnd {
        std::function<void()> end;
        ~ServerEnd() { end(); }
    } server_end{[&] { tmux_run({"kill-server"}); }};

    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const fs::path file = dir.write("block" + std::to_string(k) + ".txt", blocks[k]);
        ASSERT_EQ(tmux_run({"load-buffer", "-b", "block", file.string()}).status, 0);
        ASSERT_EQ(tmux_run({"paste-buffer", "-d", "-b", "block", "-t", "readme"}).status, 0);
    }
    // Typed after the blocks, so the shell reads it only once it has run all of them.
    ASSERT_EQ(tmux_run({"send-keys", "-t", "readme", "-l", "touch " + single_quoted(done.string())})
                  .status,
              0);
    ASSERT_EQ(tmux_run({"send-keys", "-t", "readme", "Enter"}).status, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!fs::exists(done) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string screen =
        tmux_run({"capture-pane", "-p", "-J", "-S", "-1000", "-t", "readme"}).out;
    ASSERT_TRUE(fs::exists(done)) << "the shell did not come to the end of the paste:\n" << screen;
    for (const std::string& file : promised) {
        EXPECT_GT(fs::exists(clone / "out" / file) ? fs::file_size(clone / "out" / file) : 0u, 0u)
            << file << " missing after the paste:\n"
            << screen;
    }
}

}  // namespace
