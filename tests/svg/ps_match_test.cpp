// The same data, plotted by orbel-ps and by orbel-svg with the default answers, give the same
// picture over the same drawing area.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/ps_decode.h"
#include "tests/support/svg_decode.h"

namespace {

// Runs two programs over the same cities.dat with the same arguments in one scratch directory,
// decodes the files they leave there and compares drawing area, segments and texts. Each case
// supplies only the arguments that follow the data file's name. Both runs must exit with 0 before
// anything is decoded, and both files must decode without an error before the pictures are
// compared.
struct MatchCase {
    const char* name;
    std::vector<std::string> args;  // after the data file's name
};

// GoogleTest finds this by argument-dependent lookup and names the case in messages instead of
// dumping the struct's bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class SvgMatchesPostScript : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SvgMatchesPostScript, SamePictureAsThePostScriptBuild) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    std::vector<std::string> args = {"cities.dat"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    RunOptions options;
    options.cwd = dir.path();
    // Both programs write beside the data file; cities.ps and cities.svg differ in extension, so
    // neither run overwrites the other.
    RunResult ps = run_program(orbel_ps_path(), args, options);
    RunResult svg = run_program(ORBEL_SVG, args, options);
    ASSERT_EQ(ps.status, 0) << ps.out << ps.err;
    ASSERT_EQ(svg.status, 0) << svg.out << svg.err;

    PsDocument ps_doc = ps_decode_file(dir.path() / "cities.ps");
    SvgDocument svg_doc = svg_decode_file(dir.path() / "cities.svg");
    ASSERT_EQ(ps_doc.error, "");
    ASSERT_EQ(svg_doc.error, "");
    EXPECT_EQ(svg_doc.area_width, ps_doc.area_width);
    EXPECT_EQ(svg_doc.area_height, ps_doc.area_height);
    // Two empty pictures would have nothing to differ in, so segments are required first.
    ASSERT_FALSE(svg_doc.picture.segments.empty());

    std::string why;
    EXPECT_TRUE(pictures_match(ps_doc.picture, svg_doc.picture, 0.003, &why)) << why;
    EXPECT_TRUE(picture_texts_match(ps_doc.picture, svg_doc.picture, 0.003, &why)) << why;
}

INSTANTIATE_TEST_SUITE_P(Examples, SvgMatchesPostScript,
                         ::testing::Values(MatchCase{"FrameAndLabels", {"-ll", "-f"}},
                                           // dashed curves in colour, wide lines and markers
                                           MatchCase{"StylesAndMarkers",
                                                     {"-ll", "-m", "562", "-m", "-13"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
