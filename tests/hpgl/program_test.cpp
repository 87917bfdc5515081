// orbel-hp run as a user runs it: the HP-GL file it writes, read back by our decoder and by
// hp2xx.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/hpgl_decode.h"
#include "tests/support/process.h"

namespace {

// The file is a DOS text stream: every line ends with CR LF.
const std::string default_prologue = "\033.Y DT\003;  DF; \033.R \r\nVS38;SI0.170,0.212;\r\n";
const std::string closing = "PU0,7200; SP; \033.Z \r\n";

TEST(HpglProgram, DefaultRunWritesAFileThePlotterReads) {
    TempDir dir;
    dir.write("alpha.dat", helix_data());
    RunResult r = run_program(orbel_hp_path(), {"alpha.dat", "-f"}, in_dir(dir.path()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\noutput written to alpha.hp\n"), std::string::npos) << r.out;

    std::string hp = dir.read("alpha.hp");
    EXPECT_EQ(hp.substr(0, default_prologue.size()), default_prologue);
    // The closing commands end the last line, after the pairs of the last coordinate list.
    ASSERT_GE(hp.size(), closing.size());
    EXPECT_EQ(hp.substr(hp.size() - closing.size()), closing);
    std::string last_line = hp.substr(hp.rfind('\n', hp.size() - 2) + 1);
    std::string pairs = last_line.substr(0, last_line.size() - closing.size());
    EXPECT_EQ(pairs.find_first_not_of("PUD0123456789,-"), std::string::npos) << last_line;

    HpglDecoded d = hpgl_decode(hp);
    ASSERT_EQ(d.error, "");
    ASSERT_FALSE(d.picture.segments.empty());
    for (const auto& s : d.picture.segments) {
        for (double v : {s.x0, s.y0, s.x1, s.y1}) {
            EXPECT_TRUE(v >= -0.001 && v <= 1.001) << v;
        }
    }

    // hp2xx takes the escape sequences of the initialisation and closing lines as device
    // control and reads every other command.
    std::string command = "cd '" + dir.path().string() +
                          "' && hp2xx -m hpgl -f back.hp alpha.hp </dev/null >/dev/null "
                          "2>hp2xx.log";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("hp2xx.log");
    EXPECT_NE(dir.read("hp2xx.log").find("Unexpected event(s):  0"), std::string::npos)
        << dir.read("hp2xx.log");
    HpglDecoded back = hpgl_decode(dir.read("back.hp"));
    EXPECT_EQ(back.error, "");
    EXPECT_FALSE(back.strokes.empty());
}

// The line feed of a setup string reaches the file as CR LF, like every other line feed.
TEST(HpglProgram, SetupStringLineFeedBecomesCarriageReturnLineFeed) {
    TempDir dir;
    dir.write("alpha.dat", helix_data());
    RunOptions options = in_dir(dir.path());
    options.env = {{"PLOT_SETUP", "A\\n$eB"}};
    RunResult r = run_program(orbel_hp_path(), {"alpha.dat", "-f"}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("alpha.hp").rfind("\033.Y DT\003; A\r\n\033B\r\nVS38;SI", 0), 0u);
}

}  // namespace
