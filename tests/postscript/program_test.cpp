// orbel-ps from the command line to the file: the dialogue answered on the standard input, the
// file read back as a printer would and rendered by ghostscript.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

const char* const alpha_data =
    "0 0 0\n"
    "1 1 1\n"
    "-1 0.5 0.2\n"
    "0.5 -1 1.5\n"
    "2 0 -1\n"
    "2 -2 1 corner\n";

struct RunCase {
    const char* name;
    std::vector<std::string> args;  // after the data file
    std::string answers;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<std::string, std::string>> files;
    const char* output;                 // the file written
    std::vector<std::string> dialogue;  // pieces of the standard output, in order
    int width, height;                  // the drawing area, device units
    bool portrait;
    double origin_x, origin_y;  // setorigin, inches
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class PostScriptProgram : public ::testing::TestWithParam<RunCase> {};

TEST_P(PostScriptProgram, WritesAFileThatPrints) {
    const RunCase& c = GetParam();
    TempDir dir;
    dir.write("alpha.dat", alpha_data);
    for (const auto& [name, content] : c.files)
        dir.write(name, content);
    std::vector<std::string> args{"alpha.dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_program(orbel_ps_path(), args,
                              {.cwd = dir.path(),
                               .input = c.answers,
                               .env = c.env,
                               .unset_env = c.env.empty() ? std::vector<std::string>{"PLOT_PORT"}
                                                          : std::vector<std::string>{}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::size_t at = 0;
    for (const std::string& piece : c.dialogue) {
        at = r.out.find(piece, at);
        ASSERT_NE(at, std::string::npos) << "missing \"" << piece << "\" in\n" << r.out;
    }
    EXPECT_NE(r.out.find("last viewpoint was ("), std::string::npos) << r.out;

    std::string file = dir.read(c.output);
    PsDocument doc = ps_decode(file);
    EXPECT_EQ(doc.error, "");
    EXPECT_EQ(doc.area_width, c.width);
    EXPECT_EQ(doc.area_height, c.height);
    EXPECT_EQ(doc.portrait, c.portrait);
    EXPECT_DOUBLE_EQ(doc.origin_x, c.origin_x);
    EXPECT_DOUBLE_EQ(doc.origin_y, c.origin_y);
    EXPECT_TRUE(doc.page_shown);
    // The line attributes are applied before anything is drawn: the drawing section begins
    // with the solid line.
    std::size_t start = file.find("% initialization complete\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(file.compare(start + 26, 30, "cpt st m\n[] 0 sd  % solid line"), 0);
    // Lines arrive clipped to the drawing area (markers may reach a little beyond it).
    ASSERT_FALSE(doc.picture.segments.empty());
    for (const PictureSegment& s : doc.picture.segments) {
        for (double v : {s.x0, s.y0, s.x1, s.y1}) {
            ASSERT_GE(v, -0.05);
            ASSERT_LE(v, 1.05);
        }
    }
    ASSERT_EQ(doc.picture.texts.size(), 1u);
    EXPECT_EQ(doc.picture.texts[0].text, "corner");

    GsResult gs = gs_render(dir.path() / c.output);
    EXPECT_TRUE(gs.ok) << gs.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, PostScriptProgram,
    ::testing::Values(
        RunCase{"Defaults",
                {},
                "\n\n\n",
                {},
                {},
                "alpha.ps",
                {"\noutput written to alpha.ps\n", "default l): ", "(default 1.500 and 1.125): ",
                 "maximum for landscape orientation, 9.250 by 7.025\n"},
                2399,
                1874,
                false,
                7.375,
                1.5},
        RunCase{"PortraitWithTheSizeRejectedAndReproposed",
                {},
                "p\n\n\n\n",
                {},
                {},
                "alpha.ps",
                {"maximum for portrait orientation,  6.650 by 9.625\n",
                 "width outside valid range 0.1 to 6.650\n", "(default, 5.875 by 8.375): "},
                1763,
                2514,
                true,
                1.5,
                1.495},
        RunCase{"AmpersandConfigurationFile",
                {"&plot.cfg"},
                "",
                {},
                {{"plot.cfg", "-p\n-o 1 1   ; margins\n-s 6 9\n-f plot.eps\n"}},
                "plot.eps",
                {"\noutput written to plot.eps\n"},
                1799,
                2699,
                true,
                1.0,
                1.0},
        RunCase{"PlotPortNamesTheFile",
                {},
                "\n\n\n",
                {{"PLOT_PORT", "port.ps"}},
                {},
                "port.ps",
                {"\noutput written to port.ps\n"},
                2399,
                1874,
                false,
                7.375,
                1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The geometry block of the default run, line for line.
TEST(PostScriptProgram, DefaultGeometryBlock) {
    TempDir dir;
    dir.write("alpha.dat", alpha_data);
    RunResult r =
        run_program(orbel_ps_path(), {"alpha.dat"},
                    {.cwd = dir.path(), .input = "\n\n\n", .env = {}, .unset_env = {"PLOT_PORT"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string file = dir.read("alpha.ps");
    std::size_t from = file.find("/setorigin");
    std::size_t to = file.find("%FontDefinitions");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(file.substr(from, to - from),
              "/setorigin { 7.375 inch 1.500 inch translate \n"
              "             90 rotate \n"
              "             0 0 m  } def \n"
              "\n"
              "% landscape orientation\n"
              "\n"
              "%   left margin: 1.500 in =  3.81 cm\n"
              "%    plot width: 7.997 in = 20.31 cm =  2399 pixels\n"
              "%  right margin: 1.500 in =  3.81 cm\n"
              "\n"
              "%    top margin: 1.125 in =  2.86 cm\n"
              "%   plot height: 6.247 in = 15.87 cm =  1874 pixels\n"
              "% bottom margin: 1.125 in =  2.86 cm\n"
              "\n");
}

// An empty first data file names the output and changes nothing else: the labels of the files
// after it are drawn and the second file starts a new curve, exactly as without it.
TEST(PostScriptProgram, AnEmptyFirstFileLeavesThePictureAsItIs) {
    TempDir dir;
    dir.write("e.dat", "");
    dir.write("a.dat", "0 0 0\n1 1 1 one\n2 2 0\n");
    dir.write("b.dat", "3 3 3 two\n4 0 4\n");
    const RunOptions run = in_dir(dir.path());
    RunResult with_empty = run_program(orbel_ps_path(), {"e.dat", "a.dat", "b.dat", "-f"}, run);
    ASSERT_EQ(with_empty.status, 0) << with_empty.out << with_empty.err;
    RunResult without = run_program(orbel_ps_path(), {"a.dat", "b.dat", "-f"}, run);
    ASSERT_EQ(without.status, 0) << without.out << without.err;
    const std::string picture = dir.read("e.ps");
    EXPECT_EQ(picture, dir.read("a.ps"));
    PsDocument doc = ps_decode(picture);
    ASSERT_EQ(doc.error, "");
    std::vector<std::string> texts;
    for (const PictureText& t : doc.picture.texts)
        texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
}

// An empty first file is still a file that others follow: labels end the curve, so the picture
// of one file after it is the picture of that file drawn with -b.
TEST(PostScriptProgram, AnEmptyFirstFileMakesLabelsEndTheCurve) {
    TempDir dir;
    dir.write("e.dat", "");
    dir.write("d.dat", "0 0 0\n1 1 1 one\n2 2 0\n3 0 3\n");
    const RunOptions run = in_dir(dir.path());
    RunResult after_empty = run_program(orbel_ps_path(), {"e.dat", "d.dat"}, run);
    ASSERT_EQ(after_empty.status, 0) << after_empty.out << after_empty.err;
    const std::string picture = dir.read("e.ps");
    RunResult plain = run_program(orbel_ps_path(), {"d.dat"}, run);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const std::string unbroken = dir.read("d.ps");
    RunResult broken = run_program(orbel_ps_path(), {"-b", "d.dat"}, run);
    ASSERT_EQ(broken.status, 0) << broken.out << broken.err;
    const PsDocument doc = ps_decode(picture);
    ASSERT_EQ(doc.error, "");
    EXPECT_EQ(picture, dir.read("d.ps"));
    // Without -b the curve goes on from the label: one stroke of some length more.
    auto strokes = [](const PsDocument& d) {
        return std::count_if(d.picture.segments.begin(), d.picture.segments.end(),
                             [](const PictureSegment& g) { return g.x0 != g.x1 || g.y0 != g.y1; });
    };
    EXPECT_EQ(strokes(ps_decode(unbroken)), strokes(doc) + 1);
}

}  // namespace
