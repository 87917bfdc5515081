// orbel-hi from end to end: the data file, the dialogue on the standard input and the command
// stream as the plotter reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/dmp_decode.h"
#include "tests/support/process.h"

namespace {

// One less than the count of units: 8.0 / 0.005 = 1600 gives 1599, and 6.25 / 0.005 = 1250 gives
// 1249. The checks below use both as exclusive limits, so the largest x accepted is 1598.
constexpr int area_width = 1599;  // 8.0 by 6.25 inches in units of 0.005 inch
constexpr int area_height = 1249;

TEST(DmpProgram, DefaultRunWithoutAnswers) {
    TempDir dir;
    dir.write("alpha.dat", helix_data());
    RunResult r = run_program(orbel_hi_path(), {"alpha.dat", "-f"}, in_dir(dir.path()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\noutput written to alpha.hi\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Please put caps back on pens.\nlast viewpoint was ("), std::string::npos)
        << r.out;

    std::string bytes = dir.read("alpha.hi");
    // rfind with position 0 can match only at the start, so this is a prefix test: nothing may
    // precede the three line ends.
    EXPECT_EQ(bytes.rfind("\r\n\r\n\r\n;: EC5 V8 A 0,40 O @;: V8 299,224 O ET5f ", 0), 0U) << bytes;
    DmpDecoded d = dmp_decode(bytes);
    ASSERT_EQ(d.error, "") << bytes;
    EXPECT_TRUE(d.ended);
    // One entry for each V8 in the prefix above; a further velocity change later in the stream
    // would fail here.
    EXPECT_EQ(d.velocities, (std::vector<int>{8, 8}));
    // Without a stroke the loop below would check nothing and still pass.
    ASSERT_FALSE(d.strokes.empty());
    for (const auto& s : d.strokes) {
        EXPECT_EQ(s.line_type, '0');
        EXPECT_GE(s.pen, 1);
        for (int x : {s.x0, s.x1})
            EXPECT_TRUE(x >= 0 && x < area_width) << x;
        for (int y : {s.y0, s.y1})
            EXPECT_TRUE(y >= 0 && y < area_height) << y;
    }
}

// The refused dmp29 uses up one line, so 7 answers the repeated plotter question, the blank line
// the preparation, then 4, 0 0 and 4 3 follow.
TEST(DmpProgram, AnswersOnTheStandardInput) {
    TempDir dir;
    dir.write("alpha.dat", helix_data());
    // plotter, preparation, velocity, origin, size
    RunResult r = run_program(orbel_hi_path(), {"alpha.dat"},
                              in_dir(dir.path(), "dmp29\n7\n\n4\n0 0\n4 3\n"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string question = "Enter plotter name:  DMP-29 or DMP-7  (default DMP-29): ";
    auto first = r.out.find(question);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(question, first + 1), std::string::npos) << r.out;  // dmp29 is refused
    EXPECT_EQ(std::string::npos, r.out.find("outside valid range")) << r.out;
    std::string bytes = dir.read("alpha.hi");
    // Velocity 4 and origin 0 0 show that the later answers reached their own questions.
    EXPECT_NE(bytes.find(";: V4 0,0 O ET5f "), std::string::npos) << bytes;
    DmpDecoded d = dmp_decode(bytes);
    ASSERT_EQ(d.error, "");
    for (const auto& s : d.strokes) {
        // The 4 by 3 inch answer sets these limits: 4 / 0.005 - 1 = 799 and 3 / 0.005 - 1 = 599.
        for (int x : {s.x0, s.x1})
            EXPECT_TRUE(x >= 0 && x < 799) << x;
        for (int y : {s.y0, s.y1})
            EXPECT_TRUE(y >= 0 && y < 599) << y;
    }
}

}  // namespace
