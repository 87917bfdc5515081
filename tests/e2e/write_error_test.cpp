// A picture that cannot be written out completely is an error, not a finished run.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Drivers, WriteError,
                         ::testing::Values(orbel_ps_path, orbel_hi_path, orbel_li_path,
                                           orbel_hp_path));

}  // namespace
