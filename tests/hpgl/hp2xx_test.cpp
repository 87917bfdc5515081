// hp2xx, an HP-GL interpreter, reads what the driver writes: it takes every command, escape
// sequences included, and draws the strokes we meant.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "device/device.h"
#include "drivers/hpgl/hpgl.h"
#include "tests/support/console_feed.h"
#include "tests/support/hpgl_decode.h"

namespace {

struct Hp2xxResult {
    int status = -1;
    std::string log;   // its report on the standard error stream
    std::string hpgl;  // the picture as it drew it, written back as simple HP-GL
};

Hp2xxResult run_hp2xx(const ScratchDir& dir, const std::string& file) {
    Hp2xxResult r;
    std::string command = "hp2xx -m hpgl -f '" + dir.file("hp2xx.hp") + "' '" + dir.file(file) +
                          "' </dev/null >/dev/null 2>'" + dir.file("hp2xx.log") + "'";
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.log = dir.read("hp2xx.log");
    r.hpgl = dir.read("hp2xx.hp");
    return r;
}

// Strokes scaled uniformly so that their bounding box starts at 0 and its longer side is 1:
// hp2xx fits the picture to its page, so only the shape can be compared.
Picture shape_of(const std::vector<PictureSegment>& strokes) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& s : strokes) {
        x0 = std::min({x0, s.x0, s.x1});
        y0 = std::min({y0, s.y0, s.y1});
        x1 = std::max({x1, s.x0, s.x1});
        y1 = std::max({y1, s.y0, s.y1});
    }
    double side = std::max(x1 - x0, y1 - y0);
    Picture p;
    for (const auto& s : strokes) {
        p.segments.push_back(
            {(s.x0 - x0) / side, (s.y0 - y0) / side, (s.x1 - x0) / side, (s.y1 - y0) / side});
    }
    return p;
}

class Hp2xxReads : public ::testing::Test {
   protected:
    void SetUp() override {
        hpgl_reset();
        ::setenv("PLOT_PORT", dir_.file("plot.hp").c_str(), 1);
        ::unsetenv("PLOT_SETUP");
        device.dev_config_file = dir_.file("none.cfg");
        feed_answers(dir_, "");
        console_of([] { dev_open(0); });
    }
    void TearDown() override {
        hpgl_reset();
        ::unsetenv("PLOT_PORT");
        device.dev_config_file.reset();
    }
    ScratchDir dir_;
};

TEST_F(Hp2xxReads, EveryCommandTheDriverWrites) {
    device.dev_line_style(0);
    dev_select_color(2);
    device.dev_draw_line(100, 100, 4000, 3000);
    device.dev_draw_line(4000, 3000, 7000, 100);
    device.dev_line_style(7);
    dev_select_color(15);
    device.dev_draw_line(-30, 6230, 200, 6000);  // a marker stroke outside the area
    dev_move(3999, 3099);
    device.dev_text("label\twith\001bytes");
    device.dev_line_style(-1);
    device.dev_draw_line(0, 0, 10, 10);
    dev_close();

    Hp2xxResult r = run_hp2xx(dir_, "plot.hp");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("Unexpected event(s):  0"), std::string::npos) << r.log;
    HpglDecoded back = hpgl_decode(r.hpgl);
    EXPECT_EQ(back.error, "");
    EXPECT_FALSE(back.strokes.empty());
}

TEST_F(Hp2xxReads, TheStrokesWeDrew) {
    // A triangle, a detached diagonal and a continued polyline in solid lines of one pen.
    device.dev_line_style(0);
    device.dev_draw_line(0, 6199, 7998, 6199);
    device.dev_draw_line(7998, 6199, 4000, 0);
    device.dev_draw_line(0, 6199, 4000, 0);
    device.dev_draw_line(1000, 1000, 3000, 5000);
    device.dev_draw_line(5000, 3000, 6000, 3500);
    device.dev_draw_line(6000, 3500, 7000, 3000);
    dev_close();
    HpglDecoded ours = hpgl_decode(dir_.read("plot.hp"));
    ASSERT_EQ(ours.error, "");

    Hp2xxResult r = run_hp2xx(dir_, "plot.hp");
    ASSERT_EQ(r.status, 0) << r.log;
    HpglDecoded theirs = hpgl_decode(r.hpgl);
    ASSERT_EQ(theirs.error, "");
    std::string why;
    EXPECT_TRUE(pictures_match(shape_of(ours.strokes), shape_of(theirs.strokes), 0.002, &why))
        << why << "\n"
        << r.hpgl;
}

}  // namespace
