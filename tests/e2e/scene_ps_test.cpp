// What orbel-ps draws, read back from its file as a printer would: the sphere outline, the frame,
// hidden points, drop lines, labels and style lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

// A data box of -2..2 on every axis, so that the unit sphere sits well inside the picture.
const std::vector<std::string> box{"-x", "-2", "2", "-y", "-2", "2", "-z", "-2", "2"};

struct Drawn {
    PsDocument doc;
    std::string out;
};

Drawn draw(const std::string& data, std::vector<std::string> options) {
    TempDir dir;
    dir.write("scene.dat", data);
    std::vector<std::string> args{"scene.dat"};
    args.insert(args.end(), box.begin(), box.end());
    args.insert(args.end(), options.begin(), options.end());
    RunOptions run = in_dir(dir.path());
    run.unset_env = {"PLOT_PORT"};
    RunResult r = run_program(orbel_ps_path(), args, run);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    GsResult gs = gs_render(dir.path() / "scene.ps");
    EXPECT_TRUE(gs.ok) << gs.messages;
    return {ps_decode(dir.read("scene.ps")), r.out};
}

std::vector<PsOperation> strokes(const PsDocument& doc) {
    std::vector<PsOperation> out;
    for (const auto& op : doc.operations) {
        if (op.kind == PsOperation::Kind::segment && std::hypot(op.x1 - op.x0, op.y1 - op.y0) > 0)
            out.push_back(op);
    }
    return out;
}

std::vector<std::string> texts(const PsDocument& doc) {
    std::vector<std::string> out;
    for (const auto& op : doc.operations)
        if (op.kind == PsOperation::Kind::text) out.push_back(op.text);
    return out;
}

// Two points inside the sphere: hidden, so that only the scene itself is drawn.
const char* hidden_data = "0.1 0 0\n-0.1 0 0\n";

TEST(PostScriptScene, SphereOutlineIs72SegmentsAroundTheCentre) {
    Drawn d = draw(hidden_data, {});
    ASSERT_EQ(d.doc.error, "");
    auto lines = strokes(d.doc);
    ASSERT_EQ(lines.size(), 72u);
    // The outline closes on itself and all of its points are equally far from its centre.
    double cx = 0, cy = 0;
    for (const auto& s : lines)
        cx += s.x0, cy += s.y0;
    cx /= 72, cy /= 72;
    double r0 = std::hypot(lines[0].x0 - cx, lines[0].y0 - cy);
    for (const auto& s : lines) {
        EXPECT_NEAR(std::hypot(s.x0 - cx, s.y0 - cy), r0, r0 * 0.05);
        EXPECT_TRUE(s.dash.empty());
    }
    // It is closed: every end of a segment is an end of another one too.
    for (const auto& s : lines) {
        int shared = 0;
        for (const auto& o : lines) {
            shared += std::hypot(o.x0 - s.x1, o.y0 - s.y1) < 2 ||
                      std::hypot(o.x1 - s.x1, o.y1 - s.y1) < 2;
        }
        EXPECT_GE(shared, 2);
    }
}

TEST(PostScriptScene, FrameAddsThreeAxesAndFifteenBoxLines) {
    Drawn d = draw(hidden_data, {"-f"});
    ASSERT_EQ(d.doc.error, "");
    EXPECT_EQ(strokes(d.doc).size(), 72u + 18u);
}

TEST(PostScriptScene, SegmentsEndingAtAHiddenPointAreNotDrawn) {
    // The default observer looks from the direction (2, -2 sqrt 3, 1): the point 1.5 units the
    // other way, (-0.73, 1.26, -0.36), lies behind the middle of the sphere; the others are in
    // front of it.
    const char* front_back_front = "1.5 -1.5 0\n-0.73 1.26 -0.36\n-1.5 -1.5 0\n";
    const char* all_front = "1.5 -1.5 0\n0 -1.8 0.4\n-1.5 -1.5 0\n";
    auto hidden = strokes(draw(front_back_front, {}).doc).size();
    auto visible = strokes(draw(all_front, {}).doc).size();
    EXPECT_EQ(visible, 72u + 2u);
    EXPECT_EQ(hidden, 72u + 1u);  // the segment from the hidden point onward is drawn in full
}

TEST(PostScriptScene, DropLinesGoToTheFeetAndJoinThem) {
    const char* three = "1.5 -1.5 1\n0 -1.8 1\n-1.5 -1.5 1\n";
    auto plain = strokes(draw(three, {}).doc).size();
    auto dropped = strokes(draw(three, {"-t"}).doc).size();
    EXPECT_EQ(plain, 72u + 2u);
    EXPECT_EQ(dropped, plain + 3u + 2u);  // a drop line per point, a line between the feet
}

TEST(PostScriptScene, LabelsOfVisiblePointsAreShownWithTheirText) {
    const char* labelled =
        "1.5 -1.5 0 front\n-0.73 1.26 -0.36 behind\n-1.5 -1.5 0 \"two words (x)\\\"\n";
    Drawn d = draw(labelled, {});
    ASSERT_EQ(d.doc.error, "");
    EXPECT_EQ(texts(d.doc), (std::vector<std::string>{"front", "two words (x)\\"}));
}

TEST(PostScriptScene, StyleListsDashAndWidenTheCurvesInTurn) {
    // Three curves split by labels: dashed, then solid of width 2, then the last value again.
    const char* curves =
        "1.5 -1.5 0\n1.4 -1.6 0.2 a\n0 -1.8 0\n0.1 -1.8 0.3 b\n-1.5 -1.5 0\n"
        "-1.6 -1.4 0.2\n";
    Drawn d = draw(curves, {"-m", "2", "201"});
    ASSERT_EQ(d.doc.error, "");
    auto lines = strokes(d.doc);
    ASSERT_EQ(lines.size(), 72u + 3u);
    EXPECT_FALSE(lines[72].dash.empty());
    EXPECT_TRUE(lines[73].dash.empty());
    EXPECT_GT(lines[73].width, lines[72].width);
    EXPECT_EQ(lines[74].width, lines[73].width);
}

TEST(PostScriptScene, MarkerCurvesDrawTheSymbolAtEachVisiblePoint) {
    const char* two = "1.5 -1.5 0\n-1.5 -1.5 0\n";
    auto markers = strokes(draw(two, {"-m", "-2"}).doc).size();  // plus signs: two strokes each
    EXPECT_EQ(markers, 72u + 4u);
}

}  // namespace

// The eye level with the top face of the data box, looking straight down: the top corners lie
// in the eye's own plane, so the vertical edges run out from the bottom corners through the edge
// of the picture. The frame draws each such edge up and then back down, and both times it is the
// same stroke from the corner to the border.
TEST(PostScriptScene, PerspectiveEdgesOutToTheEyePlaneAreTheSameStrokeBothWays) {
    TempDir dir;
    dir.write("d.dat", "0.3 0.2 0.1\n-0.7 -0.8 -0.9\n");
    RunResult r = run_program(orbel_ps_path(), {"d.dat", "-f", "-p", "-o", "0", "0", "0.5", "-s"},
                              in_dir(dir.path(), "\n\n\n\n\n\n"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    PsDocument doc = ps_decode(dir.read("d.ps"));
    ASSERT_EQ(doc.error, "");
    int drawn_back = 0;
    for (const auto& op : doc.operations) {
        if (op.kind != PsOperation::Kind::segment) continue;
        EXPECT_GT(std::hypot(op.x1 - op.x0, op.y1 - op.y0), 0)
            << "a stroke of no length at " << op.x0 << " " << op.y0;
        for (const auto& back : doc.operations) {
            drawn_back += back.kind == PsOperation::Kind::segment &&
                          std::hypot(back.x0 - op.x1, back.y0 - op.y1) <= 1 &&
                          std::hypot(back.x1 - op.x0, back.y1 - op.y0) <= 1;
        }
    }
    EXPECT_GE(drawn_back, 2 * 3) << "three edges out to the eye plane, each drawn up and down";
}
