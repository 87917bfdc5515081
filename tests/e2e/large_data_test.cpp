// Large data and column files from end to end: the limit and layout variables as a user sets
// them, the pictures of many points through every page and raster device, and a column file
// against the same curves in files of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pdf_decode.h"
#include "tests/support/png_image.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"
#include "tests/support/svg_decode.h"

namespace {

RunResult plot(const TempDir& dir, const std::string& program, std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env) {
    RunOptions options = in_dir(dir.path());
    options.env = std::move(env);
    options.unset_env.insert(options.unset_env.end(),
                             {"ORBEL_MAX_POINTS", "ORBEL_MAX_LABELS", "ORBEL_DATA"});
    return run_program(program, args, options);
}

// A value the variables do not take ends the run before the data are read or the picture is
// begun: the old picture stays, nothing is asked.
TEST(LargeData, BadValuesAreRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* variable;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"ORBEL_MAX_POINTS", "0",
         "ORBEL_MAX_POINTS=0: the value must be a positive whole number "
         "or none\n"},
        {"ORBEL_MAX_POINTS", "-5",
         "ORBEL_MAX_POINTS=-5: the value must be a positive whole number "
         "or none\n"},
        {"ORBEL_MAX_POINTS", "1e3",
         "ORBEL_MAX_POINTS=1e3: the value must be a positive whole "
         "number or none\n"},
        {"ORBEL_MAX_LABELS", "abc",
         "ORBEL_MAX_LABELS=abc: the value must be a positive whole "
         "number or none\n"},
        {"ORBEL_MAX_LABELS", "",
         "ORBEL_MAX_LABELS=: the value must be a positive whole number "
         "or none\n"},
        {"ORBEL_MAX_POINTS", "99999999999999999999",
         "ORBEL_MAX_POINTS=99999999999999999999: the "
         "value must be a positive whole number or "
         "none\n"},
        {"ORBEL_DATA", "csv", "ORBEL_DATA=csv: the value must be seed or columns\n"},
        {"ORBEL_DATA", "", "ORBEL_DATA=: the value must be seed or columns\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        TempDir dir;
        dir.write("d.dat", "0 0 0\n1 1 1\n");
        dir.write("d.ps", "the old picture");
        RunResult r = plot(dir, orbel_ps_path(), {"d.dat"}, {{c.variable, c.value}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.read("d.ps"), "the old picture");
    }
}

// 40,000 points on a grid of rows, the points from 7000 on labelled with their index: past
// every 16-bit count.
std::string labelled_grid() {
    std::string data;
    for (int i = 0; i < 40000; ++i) {
        data += std::to_string(1 + i % 200) + " " + std::to_string(i / 200) + " 0";
        if (i >= 7000) {
            data += " L";
            data += std::to_string(i);
        }
        data += '\n';
    }
    return data;
}

// Drawn whole by orbel-ps: every segment of the curve, each label right at the end of the
// segment to its own point.
TEST(LargeData, LiftedLimitsDrawEveryPointAndEveryLabel) {
    TempDir dir;
    dir.write("grid.dat", labelled_grid());
    RunResult r = plot(dir, orbel_ps_path(), {"grid.dat", "-r", "0.001"},
                       {{"ORBEL_MAX_POINTS", "none"}, {"ORBEL_MAX_LABELS", "none"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    PsDocument doc = ps_decode_file(dir.path() / "grid.ps");
    ASSERT_EQ(doc.error, "");
    int segments = 0, texts = 0;
    const PsOperation* last = nullptr;
    for (const PsOperation& op : doc.operations) {
        if (op.kind == PsOperation::Kind::segment) {
            ++segments;
            last = &op;
        } else if (op.kind == PsOperation::Kind::text) {
            // The sphere's 72 segments come first; then one segment ends at each point (the
            // first of no length).
            const int point = segments - 73;
            ASSERT_EQ(op.text, std::string("L").append(std::to_string(point))) << texts;
            ASSERT_NE(last, nullptr);
            // The segment may be drawn from either end.
            const double to_end = std::hypot(op.x0 - last->x1, op.y0 - last->y1);
            const double to_start = std::hypot(op.x0 - last->x0, op.y0 - last->y0);
            ASSERT_LE(std::min(to_end, to_start), 1.0) << op.text;
            ++texts;
        }
    }
    EXPECT_EQ(texts, 33000);
    EXPECT_EQ(segments, 72 + 40000);
}

// A spiral of 40,000 points, ten turns round a small sphere.
std::string spiral() {
    std::string data;
    for (int i = 0; i < 40000; ++i) {
        const double t = i / 4000.0 * 2 * M_PI;
        const double radius = 1.2 + 0.15 * t / (2 * M_PI);
        data += std::to_string(radius * std::cos(t)) + " " + std::to_string(radius * std::sin(t)) +
                " 0.5\n";
    }
    return data;
}

// Whether every point along the segments of `a` lies within `tolerance` (normalized units) of a
// point along the segments of `b`, both sampled every tolerance / 4: pictures_match's test, in
// time in proportion to the segments through a grid of cells a tolerance wide. On a mismatch
// `why` tells the first point without a counterpart.
bool pictures_near(const Picture& a, const Picture& b, double tolerance, std::string* why) {
    const double step = tolerance / 4;
    auto samples = [step](const Picture& p, const auto& visit) {
        for (const PictureSegment& s : p.segments) {
            const int n = 1 + static_cast<int>(std::hypot(s.x1 - s.x0, s.y1 - s.y0) / step);
            for (int k = 0; k <= n; ++k)
                visit(s.x0 + (s.x1 - s.x0) * k / n, s.y0 + (s.y1 - s.y0) * k / n);
        }
    };
    auto cell = [tolerance](double x, double y) {
        return std::pair<long, long>(std::lround(std::floor(x / tolerance)),
                                     std::lround(std::floor(y / tolerance)));
    };
    std::map<std::pair<long, long>, std::vector<std::pair<double, double>>> grid;
    samples(b, [&](double x, double y) { grid[cell(x, y)].push_back({x, y}); });
    bool all = true;
    samples(a, [&](double x, double y) {
        if (!all) return;
        const auto [cx, cy] = cell(x, y);
        for (long i = cx - 1; i <= cx + 1; ++i) {
            for (long j = cy - 1; j <= cy + 1; ++j) {
                const auto found = grid.find({i, j});
                if (found == grid.end()) continue;
                for (const auto& [bx, by] : found->second)
                    if (std::hypot(bx - x, by - y) <= tolerance) return;
            }
        }
        all = false;
        if (why) *why = "nothing near (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    });
    return all;
}

class LargePicture : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_.write("spiral.dat", spiral());
        ASSERT_EQ(run("orbel-ps").status, 0);
        ps_ = ps_decode_file(dir_.path() / "spiral.ps");
        ASSERT_EQ(ps_.error, "");
        ASSERT_GE(ps_.picture.segments.size(), 30000u);  // not cut at 3000 points
    }
    RunResult run(const std::string& name) {
        return plot(dir_, orbel_program_path(name), {"spiral.dat", "-r", "0.5"},
                    {{"ORBEL_MAX_POINTS", "none"}});
    }
    TempDir dir_;
    PsDocument ps_;
};

TEST_F(LargePicture, SvgAndPdfDrawWhatOrbelPsDraws) {
    ASSERT_EQ(run("orbel-svg").status, 0);
    ASSERT_EQ(run("orbel-pdf").status, 0);
    SvgDocument svg = svg_decode_file(dir_.path() / "spiral.svg");
    PdfDocument pdf = pdf_decode_file(dir_.path() / "spiral.pdf");
    ASSERT_EQ(svg.error, "");
    ASSERT_EQ(pdf.error, "");
    ASSERT_EQ(pdf.pages.size(), 1u);
    std::string why;
    for (const auto& [name, picture] :
         {std::pair{"svg", &svg.picture}, std::pair{"pdf", &pdf.pages[0].picture}}) {
        EXPECT_TRUE(pictures_near(ps_.picture, *picture, 0.003, &why)) << name << ": " << why;
        EXPECT_TRUE(pictures_near(*picture, ps_.picture, 0.003, &why)) << name << ": " << why;
    }
}

// The raster against the segments of orbel-ps's picture: ink wherever a segment runs, and none
// farther than two pixels from every segment.
TEST_F(LargePicture, PngInksWhatOrbelPsDraws) {
    ASSERT_EQ(run("orbel-png").status, 0);
    PngImage image = png_read(dir_.path() / "spiral.png", dir_.path());
    ASSERT_EQ(image.error, "");
    const int w = image.width, h = image.height;
    std::vector<char> near(static_cast<std::size_t>(w) * h, 0);
    int missing = 0, samples = 0;
    for (const PictureSegment& s : ps_.picture.segments) {
        const double x0 = s.x0 * w, y0 = (1 - s.y0) * h, x1 = s.x1 * w, y1 = (1 - s.y1) * h;
        const int steps = 1 + static_cast<int>(2 * std::hypot(x1 - x0, y1 - y0));
        for (int k = 0; k <= steps; ++k) {
            const double x = x0 + (x1 - x0) * k / steps, y = y0 + (y1 - y0) * k / steps;
            double most = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                    if (!image.inside(px, py)) continue;
                    near[static_cast<std::size_t>(py) * w + px] = 1;
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1)
                        most = std::max(most, image.ink(px, py));
                }
            }
            ++samples;
            if (most < 0.2) ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << samples << " points along orbel-ps's segments";
    int stray = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.ink(x, y) > 0.5 && !near[static_cast<std::size_t>(y) * w + x]) ++stray;
    EXPECT_EQ(stray, 0) << "pixels inked away from orbel-ps's segments";
}

// Two curves in the common layout read with ORBEL_DATA=columns draw what the same curves draw
// from a data file each.
TEST(ColumnFiles, BlankLinesSeparateCurvesAsFilesDo) {
    TempDir dir;
    dir.write("coast.dat", read_example("coast.dat"));
    std::string first, second;
    {
        // The example split at its blank line, its comments left out.
        const std::string text = read_example("coast.dat");
        std::string* part = &first;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                if (!first.empty()) part = &second;
                continue;
            }
            if (line[line.find_first_not_of(" \t")] == '#') continue;
            std::replace(line.begin(), line.end(), ',', ' ');
            *part += line + "\n";
        }
    }
    ASSERT_FALSE(second.empty());
    dir.write("one.dat", first);
    dir.write("two.dat", second);
    RunResult columns =
        plot(dir, orbel_ps_path(), {"coast.dat", "-ll"}, {{"ORBEL_DATA", "columns"}});
    RunResult files = plot(dir, orbel_ps_path(), {"one.dat", "two.dat", "-ll"}, {});
    ASSERT_EQ(columns.status, 0) << columns.err;
    ASSERT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(columns.err, "");
    PsDocument a = ps_decode_file(dir.path() / "coast.ps");
    PsDocument b = ps_decode_file(dir.path() / "one.ps");
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(a.operations.size(), b.operations.size());
    for (std::size_t i = 0; i < a.operations.size(); ++i) {
        EXPECT_EQ(a.operations[i].x0, b.operations[i].x0) << i;
        EXPECT_EQ(a.operations[i].y0, b.operations[i].y0) << i;
        EXPECT_EQ(a.operations[i].x1, b.operations[i].x1) << i;
        EXPECT_EQ(a.operations[i].y1, b.operations[i].y1) << i;
        EXPECT_EQ(a.operations[i].text, b.operations[i].text) << i;
    }
    // Read the seed's way, the same file is one curve with zig-zags and stray labels.
    RunResult seed = plot(dir, orbel_ps_path(), {"coast.dat", "-ll"}, {{"ORBEL_DATA", "seed"}});
    ASSERT_EQ(seed.status, 0);
    EXPECT_NE(ps_decode_file(dir.path() / "coast.ps").operations.size(), b.operations.size());
}

// The curves of an orbel-ps picture as a reader sees them: each connected run of segments as
// the points it passes through (drawing units), and each text with where it starts.
struct Curves {
    std::vector<std::vector<std::pair<double, double>>> lines;
    std::vector<std::pair<std::string, std::pair<double, double>>> texts;
};

Curves curves_of(const PsDocument& doc) {
    Curves c;
    for (const PsOperation& op : doc.operations) {
        if (op.kind == PsOperation::Kind::text) {
            c.texts.push_back({op.text, {op.x0, op.y0}});
        } else if (op.kind == PsOperation::Kind::segment) {
            if (c.lines.empty() || c.lines.back().back() != std::pair{op.x0, op.y0})
                c.lines.push_back({{op.x0, op.y0}});
            c.lines.back().push_back({op.x1, op.y1});
        }
    }
    return c;
}

std::string describe(const Curves& c) {
    std::string s;
    for (const auto& line : c.lines) {
        for (const auto& [x, y] : line)
            s += std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                 " ";
        s += "|\n";
    }
    for (const auto& [text, at] : c.texts)
        s += "\"" + text + "\" at " + std::to_string(static_cast<int>(at.first)) + "," +
             std::to_string(static_cast<int>(at.second)) + "\n";
    return s;
}

// Small files read the seed's way (ORBEL_DATA unset) and as columns, decoded from orbel-ps's
// picture: each must draw what its curves give as data files of their own in the seed's format
// (a curve a file, its lines as written there), and say what was skipped.
TEST(ColumnFiles, SmallFilesReadBothWays) {
    using Lines = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> args;
        Lines seed;  // empty: not read the seed's way
        Lines columns;
        const char* columns_message;
    };
    const char* const two_skipped =
        "2 data lines skipped: their numbers could not all be read (the first: f.dat, line 1)\n";
    const Case cases[] = {
        {"one blank line",
         "1 0 0\n2 1 0\n\n3 0 1\n4 1 1\n",
         {},
         {{"1 0 0", "2 1 0", "3 0 1", "4 1 1"}},
         {{"1 0 0", "2 1 0"}, {"3 0 1", "4 1 1"}},
         ""},
        {"several blank lines",
         "1 0 0\n2 1 0\n\n\t\n \r\n3 0 1\n4 1 1\n",
         {},
         {{"1 0 0", "2 1 0", "3 0 1", "4 1 1"}},
         {{"1 0 0", "2 1 0"}, {"3 0 1", "4 1 1"}},
         ""},
        {"leading and trailing blank lines",
         "\n \n1 0 0 a\n2 1 0\n3 0 1 b\n4 1 1\n\n\n",
         {},
         {{"1 0 0 a", "2 1 0", "3 0 1 b", "4 1 1"}},
         {{"1 0 0 a", "2 1 0", "3 0 1 b", "4 1 1"}},
         ""},
        {"# and ; comments",
         "# a\n1 0 0\n  # b c d\n;1 1 1\n2 1 0\n",
         {},
         {{"0 0 0", "1 0 0", "1 0 0 d", "2 1 0"}},
         {{"1 0 0", "2 1 0"}},
         ""},
        {"commas", "1,2,3\n4,5,6\n", {}, {{"1 0 0", "4 0 0"}}, {{"1 2 3", "4 5 6"}}, ""},
        {"tabs", "1\t2\t3\n4\t5\t6 x\n", {}, {{"1 2 3", "4 5 6"}}, {{"1 2 3", "4 5 6 x"}}, ""},
        {"a header and a line with one number missing",
         "lon lat\n0 0\n30\n90 0\n",
         {"-ll"},
         {{"0 0", "0 0", "30 0", "90 0"}},
         {{"0 0", "90 0"}},
         two_skipped},
        {"labels quoted and plain",
         "1 2 3 north\n4 5 6 \"New York, NY\"\n\n7,8,9,\"a, b\"\n",
         {},
         {{"1 2 3 north", "4 5 6 \"New York, NY\"", "7 5 6"}},
         {{"1 2 3 north", "4 5 6 \"New York, NY\""}, {"7 8 9 \"a, b\""}},
         ""},
        {"automatic abscissas",
         "y z\n1 2\n\n3,4 top\n5\n",
         {"-a"},
         {},
         {{"1 2"}, {"3 4 top"}},
         two_skipped},
        {"one skipped line",
         "1 2 3\n4 5\n6 7 8\n",
         {},
         {{"1 2 3", "4 5 3", "6 7 8"}},
         {{"1 2 3", "6 7 8"}},
         "1 data line skipped: its numbers could not all be read (the first: f.dat, line 2)\n"},
    };
    for (const Case& c : cases) {
        for (const bool columns : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (columns ? ", columns" : ", seed"));
            const Lines& expected = columns ? c.columns : c.seed;
            if (expected.empty()) continue;
            TempDir dir;
            dir.write("f.dat", c.text);
            std::vector<std::string> args = {"f.dat"}, reference_args;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const std::string name = "curve" + std::to_string(i) + ".dat";
                std::string text;
                for (const std::string& line : expected[i])
                    text += line + "\n";
                dir.write(name, text);
                reference_args.push_back(name);
            }
            args.insert(args.end(), c.args.begin(), c.args.end());
            reference_args.insert(reference_args.end(), c.args.begin(), c.args.end());
            RunResult r = plot(
                dir, orbel_ps_path(), args,
                columns
                    ? std::vector<std::pair<std::string, std::string>>{{"ORBEL_DATA", "columns"}}
                    : std::vector<std::pair<std::string, std::string>>{});
            RunResult reference = plot(dir, orbel_ps_path(), reference_args, {});
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(reference.status, 0) << reference.err;
            EXPECT_EQ(r.err, columns ? c.columns_message : "");
            EXPECT_EQ(reference.err, "");
            PsDocument got = ps_decode_file(dir.path() / "f.ps");
            PsDocument want = ps_decode_file(dir.path() / "curve0.ps");
            ASSERT_EQ(got.error, "");
            ASSERT_EQ(want.error, "");
            const Curves a = curves_of(got), b = curves_of(want);
            EXPECT_TRUE(a.lines == b.lines && a.texts == b.texts) << "drawn:\n"
                                                                  << describe(a) << "expected:\n"
                                                                  << describe(b);
        }
    }
}

}  // namespace
