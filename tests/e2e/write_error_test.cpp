// A picture that cannot be written out completely is an error, not a finished run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

class WriteError : public ::testing::TestWithParam<const char* (*)()> {};

TEST_P(WriteError, AFullOutputEndsWithStatusOneAndSaysSo) {
    TempDir dir;
    dir.write("two.dat", "1 1 1\n-1 -1 -1\n");
    RunOptions run = in_dir(dir.path());
    run.env = {{"PLOT_PORT", "/dev/full"}, {"PLOTTER", "DMP-29"}};
    RunResult r = run_program(GetParam()(), {"two.dat", "-f"}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output could not be written completely\n");
    EXPECT_EQ(r.out.find("last viewpoint was"), std::string::npos);
}

// The program run by the shell with `redirections` applied to its standard streams.
RunResult run_redirected(const char* program, const std::vector<std::string>& args,
                         const std::string& redirections, const RunOptions& options) {
    std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" " + redirections, program};
    words.insert(words.end(), args.begin(), args.end());
    return run_program("/bin/sh", words, options);
}

// The end report (or the usage text) lost on a full standard output is an error too.
TEST_P(WriteError, AFullStandardOutputEndsWithStatusOneAndSaysSo) {
    TempDir dir;
    dir.write("two.dat", "1 1 1\n-1 -1 -1\n");
    const std::vector<std::vector<std::string>> runs = {{"two.dat", "-f"}, {"?"}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run_redirected(GetParam()(), args, ">/dev/full", in_dir(dir.path()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "the standard output could not be written completely\n");
    }
}

// A standard stream closed at start is not taken by a file the program opens: the picture is
// the same as with all three open, and the run ends as usual.
TEST_P(WriteError, ClosedStandardStreamsLeaveThePictureAlone) {
    TempDir dir;
    dir.write("two.dat", "1 1 1\n-1 -1 -1\n");
    RunOptions run = in_dir(dir.path());
    run.env = {{"PLOTTER", "DMP-29"}};
    ASSERT_EQ(run_program(GetParam()(), {"two.dat", "-f"}, run).status, 0);
    std::string name;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().stem() == "two" && entry.path().extension() != ".dat") {
            name = entry.path().filename().string();
        }
    }
    ASSERT_FALSE(name.empty());
    const std::string picture = dir.read(name);
    ASSERT_FALSE(picture.empty());
    for (const char* closed : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closed);
        std::filesystem::remove(dir.path() / name);
        const RunResult r = run_redirected(GetParam()(), {"two.dat", "-f"}, closed, run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read(name), picture);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, WriteError,
                         ::testing::Values(orbel_ps_path, orbel_hi_path, orbel_li_path,
                                           orbel_hp_path, orbel_svg_path));

}  // namespace
