// The end report of a run and feeding it back: the printed viewpoint and scale factor, given
// again with "-o" and "-s", draw the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

const char* two_points = "1 1 1\n-1 -1 -1\n";

std::string report_of(const RunResult& r) {
    auto at = r.out.find("last viewpoint was");
    return at == std::string::npos ? std::string() : r.out.substr(at);
}

// The drawing of a PostScript file: everything between the page setup and the trailer is what
// the view decides; the header names the data file and may differ.
std::string drawing_of(const std::string& ps) {
    auto start = ps.find("%%EndSetup");
    auto end = ps.rfind("%%Trailer");
    if (start == std::string::npos || end == std::string::npos) return ps;
    return ps.substr(start, end - start);
}

struct ReportCase {
    std::vector<std::string> options;
    const char* report;
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, GivesTheLastViewpointAndScaleFactor) {
    TempDir dir;
    dir.write("two.dat", two_points);
    std::vector<std::string> args{"two.dat"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    RunResult r = run_program(orbel_ps_path(), args, in_dir(dir.path()));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(report_of(r), GetParam().report);
    EXPECT_FALSE(dir.read("two.ps").empty());
}

INSTANTIATE_TEST_SUITE_P(
    TwoPoints, Report,
    ::testing::Values(
        ReportCase{{},
                   "last viewpoint was (4.811252, -8.333333, 2.405626),\nscale factor 1.000000\n"},
        ReportCase{{"-s", "2"},
                   "last viewpoint was (2.405626, -4.166667, 1.202813),\nscale factor 2.000000\n"},
        ReportCase{
            {"-o", "1"},
            "last viewpoint was (1.000000, -8.333333, 2.405626),\nscale factor 1.000000\n"}));

TEST(Report, FedBackWithObserverAndScaleDrawsTheSamePicture) {
    TempDir dir;
    dir.write("two.dat", two_points);
    RunResult first =
        run_program(orbel_ps_path(), {"two.dat", "-s", "2", "-f"}, in_dir(dir.path()));
    ASSERT_EQ(first.status, 0);
    std::string picture = drawing_of(dir.read("two.ps"));

    RunResult again =
        run_program(orbel_ps_path(),
                    {"two.dat", "-f", "-o", "2.405626", "-4.166667", "1.202813", "-s", "2.000000"},
                    in_dir(dir.path()));
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(report_of(again), report_of(first));
    EXPECT_EQ(drawing_of(dir.read("two.ps")), picture);
}

}  // namespace
