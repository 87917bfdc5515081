// The PostScript driver's drawing operations: the bytes of the drawing section, as ghostscript
// and the decoder read them. Every run opens the driver with the built-in settings (landscape,
// 2399 by 1874 units, pen at (0, 0) with y turned upward), so device y 1873 is PostScript y 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "device/device.h"
#include "tests/postscript/driver_run.h"
#include "tests/support/ps_decode.h"

namespace {

const std::string trailer = "stroke \n%EndGraph\n%end(plot)\n showpage grestore\n%%Trailer\n";

void draw(int x1, int y1, int x2, int y2) {
    device.dev_draw_line(static_cast<dev_coord>(x1), static_cast<dev_coord>(y1),
                         static_cast<dev_coord>(x2), static_cast<dev_coord>(y2));
}

struct DrawCase {
    const char* name;
    void (*body)();
    std::string section;  // the drawing section written, trailer included
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class PostScriptDrawing : public ::testing::TestWithParam<DrawCase> {};

TEST_P(PostScriptDrawing, WritesTheDrawingSection) {
    DriverRun r;
    r.run({}, GetParam().body);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = r.read("alpha.ps");
    EXPECT_EQ(drawing_section(file), GetParam().section);
    EXPECT_EQ(ps_decode(file).error, "");
    GsResult gs = gs_render(r.dir() / "alpha.ps");
    EXPECT_TRUE(gs.ok) << gs.messages;
}

std::string batched(int segments, bool connected) {
    std::string s;
    char line[64];
    for (int i = 0, count = 0; i < segments; ++i) {
        if (++count > 100) {
            s += connected ? "cpt st m\n" : "st \n";
            count = 0;
        }
        if (connected) {
            std::snprintf(line, sizeof line, "%d 0 l \n", (i + 1) * 10 / 3);
        } else {
            std::snprintf(line, sizeof line, "%d 2910 m \n%d 2910 l \n", (4 * i + 2) * 10 / 3,
                          (4 * i + 3) * 10 / 3);
        }
        s += line;
    }
    return s + trailer;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PostScriptDrawing,
    ::testing::Values(
        DrawCase{"SegmentFromThePenNeedsNoMove", [] { draw(0, 1873, 300, 1873); },
                 "1000 0 l \n" + trailer},
        DrawCase{"NearerEndIsDrawnFirst", [] { draw(300, 1873, 0, 1873); },
                 "1000 0 l \n" + trailer},
        DrawCase{"MoveWhenNeitherEndIsThePen", [] { draw(30, 1863, 60, 1853); },
                 "100 33 m \n200 66 l \n" + trailer},
        DrawCase{"TieKeepsTheGivenOrder", [] { draw(3, 1873, -3, 1873); },
                 "10 0 m \n-10 0 l \n" + trailer},
        DrawCase{"UnitsTruncateTowardZero", [] { draw(0, 1873, -1, 1874); },
                 "-3 -3 l \n" + trailer},
        DrawCase{"PolylineArrivingReversedContinuesThePath",
                 [] {
                     draw(0, 1873, 3, 1873);
                     draw(6, 1873, 3, 1873);
                     draw(9, 1873, 6, 1873);
                 },
                 "10 0 l \n20 0 l \n30 0 l \n" + trailer},
        // Marker strokes are not clipped: the extremes of the coordinate range are written.
        DrawCase{"ExtremeCoordinates", [] { draw(-32768, -32768, 32767, 32767); },
                 "109223 -102980 m \n-109226 115470 l \n" + trailer},
        DrawCase{"ConnectedSegmentsAreStrokedInBatches",
                 [] {
                     for (int i = 0; i < 250; ++i)
                         draw(i, 1873, i + 1, 1873);
                 },
                 batched(250, true)},
        DrawCase{"DisconnectedSegmentsAreStrokedInBatches",
                 [] {
                     for (int i = 0; i < 150; ++i)
                         draw(4 * i + 2, 1000, 4 * i + 3, 1000);
                 },
                 batched(150, false)},
        DrawCase{"MoveIsClampedAndWrittenOnlyWhenItChanges",
                 [] {
                     dev_select_color(3);
                     dev_move(10, 1863);
                     dev_move(10, 1863);
                     dev_move(-5, 1874 + 7);
                     dev_move(5000, -40);
                 },
                 "33 33 m \n0 0 m \n7993 6243 m \n" + trailer},
        DrawCase{"TextEscapesParenthesesAndBackslashes",
                 [] {
                     dev_move(300, 1773);
                     device.dev_text("a(b)\\");
                     dev_move(600, 1773);
                     device.dev_text("caf\xe9");
                 },
                 "1000 333 m \ncpt st m\nfont0 sf (a\\(b\\)\\\\) show \n"
                 "2000 333 m \ncpt st m\nfont0 sf (caf\xe9) show \n" +
                     trailer},
        // After a text the pen position is unknown: even a segment from the text's start point
        // begins with a moveto.
        DrawCase{"SegmentAfterTextBeginsWithAMove",
                 [] {
                     dev_move(300, 1773);
                     device.dev_text("x");
                     draw(300, 1773, 600, 1773);
                 },
                 "1000 333 m \ncpt st m\nfont0 sf (x) show \n1000 333 m \n2000 333 l \n" + trailer},
        DrawCase{"WhiteSpaceTextWritesNothingAndKeepsThePen",
                 [] {
                     device.dev_text(" \t\n\v\f\r");
                     draw(0, 1873, 3, 1873);
                 },
                 "10 0 l \n" + trailer},
        DrawCase{"FirstSolidStyleIsWrittenOnce",
                 [] {
                     device.dev_line_width(0);
                     device.dev_line_width(1);
                     device.dev_line_style(0);
                     device.dev_line_style(0);
                 },
                 "cpt st m\n[] 0 sd  % solid line\n" + trailer},
        // A width alone draws nothing: no trailer, no page.
        DrawCase{"WidthChangesAloneGiveNoTrailer",
                 [] {
                     device.dev_line_width(25);
                     device.dev_line_width(22);
                     device.dev_line_width(-5);
                     device.dev_line_width(21);
                 },
                 "cpt st m\n213 setlinewidth\ncpt st m\n10 setlinewidth\n"
                 "cpt st m\n210 setlinewidth\n"},
        DrawCase{"DashPatternsAtWidthOne",
                 [] {
                     device.dev_line_style(1);  // already in force at the start
                     device.dev_line_style(12);
                     device.dev_line_style(9);
                     device.dev_line_style(1);
                     device.dev_line_style(8);
                 },
                 "cpt st m\n[225 150 ] 0 sd\ncpt st m\n[120 30 ] 0 sd\n"
                 "cpt st m\n[240 30 240 30 15 30 15 30 ] 0 sd\n" +
                     trailer},
        // Dashes are lengthened by the width in force when the style is set; a later width
        // change alone leaves them.
        DrawCase{"DashPatternsFollowTheWidthInForce",
                 [] {
                     device.dev_line_width(2);
                     device.dev_line_style(0);
                     device.dev_line_style(1);
                     device.dev_line_width(5);
                     draw(0, 1873, 3, 1873);
                 },
                 "cpt st m\n20 setlinewidth\ncpt st m\n[] 0 sd  % solid line\n"
                 "cpt st m\n[135 45 ] 0 sd\ncpt st m\n50 setlinewidth\n10 0 l \n" +
                     trailer}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver's dash rows for styles 1 to 9: dashes at odd positions, gaps at even ones, in
// 15/1000 inch, each lengthened by the line width in force when the style is set.
const std::vector<int> defined_dash_rows[9] = {
    {8, 2},
    {3, 2},
    {1, 3},
    {16, 2, 1, 2},
    {16, 2, 1, 2, 1, 2},
    {16, 2, 1, 2, 1, 2, 1, 2},
    {16, 2, 16, 2, 1, 2},
    {16, 2, 16, 2, 1, 2, 1, 2},
    {15, 10},
};

// Every style at widths 1 and 2, as a printer reads the dash arrays: an entry e at width w is
// (w + e - 1) x 15.
TEST(PostScriptDashes, EveryStyleAtTwoWidths) {
    for (int width : {1, 2}) {
        DriverRun r;
        r.run({}, [width] {
            device.dev_line_width(static_cast<std::int16_t>(width));
            for (std::int16_t style = 1; style <= 9; ++style) {
                device.dev_line_style(0);
                device.dev_line_style(style);
                draw(0, 1873, 3, 1873);
            }
        });
        ASSERT_EQ(r.status, 0) << r.err;
        PsDocument doc = ps_decode(r.read("alpha.ps"));
        ASSERT_EQ(doc.error, "");
        std::vector<std::vector<double>> painted;
        for (const PsOperation& op : doc.operations) {
            if (op.kind == PsOperation::Kind::segment && !op.dash.empty())
                painted.push_back(op.dash);
        }
        std::vector<std::vector<double>> expected;
        for (const std::vector<int>& row : defined_dash_rows) {
            std::vector<double> dash;
            for (int e : row)
                dash.push_back((width + e - 1) * 15);
            expected.push_back(dash);
        }
        EXPECT_EQ(painted, expected) << "width " << width;
    }
}

TEST(PostScriptClose, WithoutOpenWritesNothing) {
    DriverRun r;
    r.run({.open = false});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.read("alpha.ps"), "");
}

// After dev_close the standard output is the stream again: what is drawn then reaches it, even
// when nothing ends the picture afterwards, and none of it reaches the closed file.
TEST(PostScriptClose, DrawingAfterCloseReachesTheStandardOutput) {
    DriverRun r;
    r.run({}, [] {
        draw(0, 1873, 300, 1873);
        dev_close();
        std::fputs("<closed>\n", stdout);
        draw(300, 1873, 600, 1873);
        device.dev_line_style(2);
        dev_move(0, 0);
        device.dev_text("a");
        // The end of a run that closed its output already: no further end of the picture.
        std::fflush(nullptr);
        ::_exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(drawing_section(r.read("alpha.ps")), "1000 0 l \n" + trailer);
    const auto closed = r.out.find("<closed>\n");
    ASSERT_NE(closed, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(closed + 9),
              "2000 0 l \n"
              "cpt st m\n[45 30 ] 0 sd\n"
              "0 6243 m \n"
              "cpt st m\nfont0 sf (a) show \n");
}

// The decoder reads back what the operations drew: ends, dashes and widths at each stroke, and
// texts where they start.
TEST(PostScriptDecode, ReadsSegmentsTextsDashesAndWidths) {
    DriverRun r;
    r.run({}, [] {
        device.dev_line_width(1);
        device.dev_line_style(0);
        draw(0, 1873, 2398, 0);
        device.dev_line_width(2);
        device.dev_line_style(2);
        draw(2398, 1873, 2398, 0);
        dev_move(300, 1773);
        device.dev_text("a(b)");
    });
    ASSERT_EQ(r.status, 0);
    PsDocument doc = ps_decode(r.read("alpha.ps"));
    ASSERT_EQ(doc.error, "");
    EXPECT_FALSE(doc.portrait);
    EXPECT_EQ(doc.area_width, 2399);
    EXPECT_EQ(doc.area_height, 1874);
    EXPECT_DOUBLE_EQ(doc.origin_x, 7.375);
    EXPECT_DOUBLE_EQ(doc.origin_y, 1.5);
    EXPECT_TRUE(doc.page_shown);

    std::vector<PsOperation> painted;
    for (const PsOperation& op : doc.operations) {
        if (op.kind == PsOperation::Kind::segment || op.kind == PsOperation::Kind::text) {
            painted.push_back(op);
        }
    }
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[0].x0, 0);
    EXPECT_EQ(painted[0].y0, 0);
    EXPECT_EQ(painted[0].x1, 7993);
    EXPECT_EQ(painted[0].y1, 6243);
    EXPECT_TRUE(painted[0].dash.empty());
    EXPECT_EQ(painted[0].width, 10);
    EXPECT_EQ(painted[1].x0, 7993);
    EXPECT_EQ(painted[1].y0, 6243);  // drawn from the nearer end
    EXPECT_EQ(painted[1].y1, 0);
    EXPECT_EQ(painted[1].dash, (std::vector<double>{60, 45}));
    EXPECT_EQ(painted[1].width, 20);
    EXPECT_EQ(painted[2].kind, PsOperation::Kind::text);
    EXPECT_EQ(painted[2].text, "a(b)");
    EXPECT_EQ(painted[2].x0, 1000);
    EXPECT_EQ(painted[2].y0, 333);

    ASSERT_EQ(doc.picture.segments.size(), 2u);
    EXPECT_NEAR(doc.picture.segments[0].x1, 2398.0 / 2399, 1e-3);
    EXPECT_NEAR(doc.picture.segments[0].y1, 1873.0 / 1874, 1e-3);
    ASSERT_EQ(doc.picture.texts.size(), 1u);
    EXPECT_NEAR(doc.picture.texts[0].y, 100.0 / 1874, 1e-3);
    GsResult gs = gs_render(r.dir() / "alpha.ps");
    EXPECT_TRUE(gs.ok) << gs.messages;
}

// Faults that a printer would stop at are reported.
TEST(PostScriptDecode, ReportsWhatAPrinterWouldRefuse) {
    const std::string head =
        "/l /lineto load def\n/m /moveto load def\n/st /stroke load def\n"
        "%    plot width: 7.997 in = 20.31 cm =  2399 pixels\n"
        "%   plot height: 6.247 in = 15.87 cm =  1874 pixels\n%StartGraph\n";
    struct {
        std::string body;
        std::string error;
    } cases[] = {
        {"st 10 10 l \n", "lineto without a current point"},
        {"10 l \n", "stack underflow in lineto"},
        {"10 10 lt \n", "unknown name lt"},
        {"(x) show 10 10 l \n", "lineto from the unknown end of a text"},
        {"10 10 m 20 20 l st \n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ps_decode(head + c.body).error, c.error) << c.body;
    EXPECT_EQ(ps_decode("%!PS\n").error, "no %StartGraph line");
}

}  // namespace
