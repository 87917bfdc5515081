// Installing into a prefix gives working executables and the manual page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

TEST(Install, PutsTheExecutablesAndTheManualUnderThePrefix) {
    TempDir prefix;
    RunResult install = run_program(
        ORBEL_CMAKE_COMMAND, {"--install", ORBEL_BINARY_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* page : {"orbel.1", "orbel-ps.1", "orbel-hp.1"})
        EXPECT_TRUE(std::filesystem::exists(prefix.path() / "share/man/man1" / page)) << page;

    RunResult usage = run_program((prefix.path() / "bin/orbel-ps").string(), {"?"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind("ORBEL   version 1.03, interface 1.46 for PostScript \n", 0), 0u)
        << usage.out;

    // `orbel`, the name of the usage text, is orbel-tty under a second name.
    const std::filesystem::path orbel = prefix.path() / "bin/orbel";
    ASSERT_TRUE(std::filesystem::is_symlink(orbel));
    EXPECT_EQ(std::filesystem::read_symlink(orbel), "orbel-tty");
    RunResult tty_usage = run_program(orbel.string(), {"?"});
    EXPECT_EQ(tty_usage.status, 0);
    EXPECT_NE(tty_usage.out.find("sample usage:   orbel  alpha.dat"), std::string::npos);
    EXPECT_EQ(tty_usage.out, run_program((prefix.path() / "bin/orbel-tty").string(), {"?"}).out);
}

// The pages of the tree, doc/*.1.
std::vector<std::filesystem::path> manual_pages() {
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(ORBEL_SOURCE_DIR "/doc"))
        if (entry.path().extension() == ".1") pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// What man shows of a page: plain text, no pager, 80 columns.
RunOptions plain_man() {
    RunOptions options;
    options.env = {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"}};
    options.unset_env = {"MANPATH"};
    return options;
}

// Every page renders without a warning and opens with man -l from the tree, showing its own
// name: none of them may need the installed tree (a .so request does).
TEST(Manual, EveryPageOfTheTreeOpens) {
    const auto pages = manual_pages();
    ASSERT_GE(pages.size(), 7u);
    for (const auto& page : pages) {
        SCOPED_TRACE(page.string());
        RunResult groff = run_program("/bin/sh", {"-c", "groff -ww -z -man \"$0\" 2>&1", page});
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.out, "");
        RunResult man = run_program("/usr/bin/man", {"-l", page.string()}, plain_man());
        EXPECT_EQ(man.status, 0) << man.err;
        EXPECT_EQ(man.err, "");
        const std::string name = page.stem().string();
        EXPECT_NE(man.out.find("NAME\n       " + name), std::string::npos) << man.out;
        EXPECT_NE(man.out.find("SYNOPSIS"), std::string::npos);
    }
}

// The text of a section of a page as man shows it: from its heading to the next one.
std::string man_section(const std::string& shown, const std::string& heading) {
    const std::size_t start = shown.find("\n" + heading + "\n");
    if (start == std::string::npos) return "";
    std::size_t end = start + heading.size() + 2;
    while (end < shown.size() && (shown[end] == ' ' || shown[end] == '\n'))
        end = shown.find('\n', end) + 1;
    return shown.substr(start, end - start);
}

// The common page names every executable of the build in its NAME and FILES sections. The page
// is shown wide enough that no name is hyphenated at a line end.
TEST(Manual, TheCommonPageNamesEveryExecutable) {
    RunOptions options = plain_man();
    options.env.back() = {"MANWIDTH", "1000"};
    RunResult man = run_program("/usr/bin/man", {"-l", ORBEL_SOURCE_DIR "/doc/orbel.1"}, options);
    ASSERT_EQ(man.status, 0) << man.err;
    const std::string name = man_section(man.out, "NAME");
    const std::string files = man_section(man.out, "FILES");
    ASSERT_FALSE(name.empty()) << man.out;
    ASSERT_FALSE(files.empty()) << man.out;
    int executables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORBEL_BINARY_DIR)) {
        const std::string leaf = entry.path().filename().string();
        if (!leaf.starts_with("orbel-") || !entry.is_regular_file() ||
            ::access(entry.path().c_str(), X_OK) != 0) {
            continue;
        }
        ++executables;
        const std::regex word("(^|[^a-z0-9-])" + leaf + "([^a-z0-9-]|$)");
        EXPECT_TRUE(std::regex_search(name, word)) << leaf << " is not in NAME:\n" << name;
        EXPECT_TRUE(std::regex_search(files, word)) << leaf << " is not in FILES:\n" << files;
    }
    EXPECT_GE(executables, 9);
}

TEST(Install, ManFindsEveryInstalledPage) {
    TempDir prefix;
    RunResult install = run_program(
        ORBEL_CMAKE_COMMAND, {"--install", ORBEL_BINARY_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const auto& page : manual_pages()) {
        const std::string name = page.stem().string();
        RunOptions options = plain_man();
        options.unset_env.clear();
        options.env.push_back({"MANPATH", (prefix.path() / "share/man").string()});
        RunResult man = run_program("/usr/bin/man", {name}, options);
        EXPECT_EQ(man.status, 0) << name << ": " << man.err;
        EXPECT_NE(man.out.find("NAME\n       " + name), std::string::npos) << man.out;
    }
}

// In a fresh copy of the tree, `cmake --install` works right after scripts/build.sh, the first
// command of the README, which builds the executables and nothing else: everything the install
// rules name (the changelog too) is there once the build is configured. The script takes its
// number of jobs from nproc, which a stand-in here puts at 4, so that the build does not take
// every core of a machine that runs other tests beside it.
TEST(Install, WorksRightAfterTheBuildScriptInAFreshClone) {
    TempDir dir;
    const std::filesystem::path clone = dir.path() / "clone", prefix = dir.path() / "prefix";
    std::filesystem::create_directories(clone);
    for (const auto& entry : std::filesystem::directory_iterator(ORBEL_SOURCE_DIR)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf == "build" || leaf == ".git" || leaf == "out") continue;
        std::filesystem::copy(entry.path(), clone / leaf, std::filesystem::copy_options::recursive);
    }
    std::filesystem::create_directory(dir.path() / "bin");
    dir.write("bin/nproc", "#!/bin/sh\necho 4\n");
    std::filesystem::permissions(dir.path() / "bin/nproc", std::filesystem::perms::owner_all);
    RunOptions options;
    options.cwd = clone;
    options.env = {{"PATH", (dir.path() / "bin").string() + ":" + std::getenv("PATH")},
                   {"JOBS", "4"}};
    options.timeout_seconds = 900;
    RunResult build = run_program("/bin/bash", {"scripts/build.sh"}, options);
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    EXPECT_FALSE(std::filesystem::exists(clone / "build/release/orbel_e2e_install_test"))
        << "the script builds the executables only";

    RunResult install = run_program(
        ORBEL_CMAKE_COMMAND,
        {"--install", (clone / "build/release").string(), "--prefix", prefix.string()}, options);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/doc/orbel/changelog.Debian.gz"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/man/man1/orbel.1"));
    RunResult usage = run_program((prefix / "bin/orbel").string(), {"?"});
    EXPECT_EQ(usage.status, 0) << usage.out;
    EXPECT_NE(usage.out.find("sample usage:"), std::string::npos) << usage.out;
}

}  // namespace
