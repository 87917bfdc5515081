// Every executable names its own driver in the banner.
#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

struct BannerCase {
    // Called in the test body, so the path is looked up when the case runs, not when the table is
    // built.
    const char* (*program)();
    const char* banner;
};

class Banner : public ::testing::TestWithParam<BannerCase> {};

TEST_P(Banner, UsageWithoutArgumentsStartsWithTheDriversBanner) {
    RunResult r = run_program(GetParam().program(), {});
    EXPECT_EQ(r.status, 0);
    // Keeps the first line with its newline; without one, npos + 1 wraps to 0 and the empty string
    // fails the comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), GetParam().banner);
}

// The comparison is exact, so the space before each newline counts.
INSTANTIATE_TEST_SUITE_P(
    AllExecutables, Banner,
    ::testing::Values(
        BannerCase{orbel_ps_path, "ORBEL   version 1.03, interface 1.46 for PostScript \n"},
        BannerCase{orbel_hi_path,
                   "ORBEL   version 1.03, interface 1.31 for Houstin Instruments DMP-29 \n"},
        BannerCase{orbel_li_path, "ORBEL   version 1.03, interface 1.31 for CIE LIPS 10 \n"},
        BannerCase{orbel_hp_path,
                   "ORBEL   version 1.03, interface 1.21 for Hewlett Packard 7470A \n"}));

}  // namespace
