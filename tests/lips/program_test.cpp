// orbel-li from end to end: the default run, and the same data drawn by orbel-ps and orbel-li
// give the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lips_decode.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

// A small curve round the sphere, one point with a label that needs its own text commands.
const char* curve =
    "2 0 0\n"
    "1.5 1.5 0.5\n"
    "0 2 1\n"
    "-1.5 1.5 1.5\n"
    "-2 0 2 it's\n"
    "-1.5 -1.5 1\n";

// Runs `program` on the data in `dir`, all answers empty and nothing set in the environment.
RunResult run_in(const TempDir& dir, const char* program) {
    RunOptions options;
    options.cwd = dir.path();
    options.unset_env = {"PLOT_PORT", "PLOT_SETUP"};
    return run_program(program, {"alpha.dat", "-f"}, options);
}

// The default drawing area, 8.0 by 6.25 inches, in dots.
constexpr double area_width = 2399, area_height = 1874;

TEST(LipsProgram, DefaultRunWritesAClosedLandscapePage) {
    TempDir dir;
    dir.write("alpha.dat", curve);
    RunResult r = run_in(dir, orbel_li_path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\noutput written to alpha.li\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("maximum for landscape orientation, 9.250 by 7.025\n"), std::string::npos);
    EXPECT_NE(r.out.find("last viewpoint was ("), std::string::npos);

    std::string stream = dir.read("alpha.li");
    // A DOS text stream: the setup and margin lines end with CR LF.
    EXPECT_EQ(stream.rfind(
                  "(O] DAF; DAM; UNIT D; SCF; FONT 2;\r\nSLM 450.000000; STM 337.500000;\r\n", 0),
              0u);
    LipsDocument doc = lips_decode(stream, area_width, area_height);
    ASSERT_EQ(doc.error, "") << stream;
    EXPECT_EQ(doc.setup, "DAF; DAM; UNIT D; SCF; FONT 2;");
    EXPECT_EQ(doc.left_margin, 450.0);
    EXPECT_EQ(doc.top_margin, 337.5);
    EXPECT_TRUE(doc.landscape);
    EXPECT_TRUE(doc.page_ended);
    EXPECT_TRUE(doc.closed);
    ASSERT_FALSE(doc.widths.empty());
    EXPECT_FALSE(doc.picture.segments.empty());
    // Lines arrive clipped to the drawing area.
    for (const auto& s : doc.picture.segments) {
        for (double v : {s.x0, s.y0, s.x1, s.y1}) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
    }
}

TEST(LipsMatchesPostScript, SamePictureAsPostScript) {
    TempDir dir;
    dir.write("alpha.dat", curve);
    RunResult ps = run_in(dir, orbel_ps_path());
    ASSERT_EQ(ps.status, 0) << ps.out << ps.err;
    RunResult li = run_in(dir, orbel_li_path());
    ASSERT_EQ(li.status, 0) << li.out << li.err;

    PsDocument ps_doc = ps_decode_file(dir.path() / "alpha.ps");
    ASSERT_EQ(ps_doc.error, "");
    ASSERT_EQ(ps_doc.area_width, area_width);
    ASSERT_EQ(ps_doc.area_height, area_height);
    LipsDocument li_doc = lips_decode(dir.read("alpha.li"), area_width, area_height);
    ASSERT_EQ(li_doc.error, "");

    ASSERT_FALSE(li_doc.picture.segments.empty());
    std::string why;
    EXPECT_TRUE(pictures_match(ps_doc.picture, li_doc.picture, 2.0 / area_height, &why)) << why;

    ASSERT_EQ(li_doc.picture.texts.size(), ps_doc.picture.texts.size());
    for (std::size_t i = 0; i < li_doc.picture.texts.size(); ++i) {
        const PictureText& l = li_doc.picture.texts[i];
        const PictureText& p = ps_doc.picture.texts[i];
        EXPECT_EQ(l.text, p.text);
        EXPECT_NEAR(l.x, p.x, 2.0 / area_width);
        EXPECT_NEAR(l.y, p.y, 2.0 / area_height);
    }
}

}  // namespace
