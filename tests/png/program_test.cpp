// orbel-png from end to end: its dialogue, the image as ImageMagick reads it, and the picture
// compared with orbel-svg's for the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/shared/palette.h"
#include "tests/support/png_image.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"
#include "tests/support/svg_decode.h"

namespace {

const std::string orbel_png = orbel_program_path("orbel-png");

// Six points on the axes two units out, as blue markers round the black sphere outline.
const char* six_points = "2 0 0\n0 2 0\n-2 0 0\n0 -2 0\n0 0 2\n0 0 -2\n";

// A circle through weighted points by the algebraic least-squares fit: x² + y² + d x + e y + f
// = 0, the normal equations solved by Cramer's rule.
struct Circle {
    double cx = 0, cy = 0, r = 0;
};

struct WeightedPoint {
    double x, y, w;
};

Circle fit_circle(const std::vector<WeightedPoint>& points) {
    double m[3][4] = {};
    for (const auto& p : points) {
        double row[3] = {p.x, p.y, 1.0};
        double rhs = -(p.x * p.x + p.y * p.y);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += p.w * row[i] * row[j];
            m[i][3] += p.w * row[i] * rhs;
        }
    }
    auto det = [&](int replace) {
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = j == replace ? m[i][3] : m[i][j];
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double d0 = det(-1);
    if (d0 == 0) return {};
    double d = det(0) / d0, e = det(1) / d0, f = det(2) / d0;
    Circle c;
    c.cx = -d / 2;
    c.cy = -e / 2;
    c.r = std::sqrt(std::max(0.0, c.cx * c.cx + c.cy * c.cy - f));
    return c;
}

// Runs `program` on `args` in `dir` with `config` as the "&" file (when not empty) and `input` on
// the standard input.
RunResult plot(const std::string& program, const TempDir& dir, std::vector<std::string> args,
               const std::string& config = "", const std::string& input = "") {
    if (!config.empty()) {
        dir.write("setup.cfg", config);
        args.push_back("&setup.cfg");
    }
    return run_program(program, args, in_dir(dir.path(), input));
}

TEST(PngProgram, BannerNamesTheDriver) {
    RunResult r = run_program(orbel_png, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "ORBEL   version 1.03, interface 1.00 for PNG \n");
}

TEST(PngProgram, TheExampleAt150PixelsPerInchTheSameBytesEachTime) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    RunResult r = plot(orbel_png, dir, {"cities.dat", "-ll", "-f"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\noutput written to cities.png\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(default, 8.000 by 6.250): "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("resolution"), std::string::npos) << "asked only with +r";

    std::string first = dir.read("cities.png");
    EXPECT_EQ(first.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    PngImage image = png_read(dir.path() / "cities.png", dir.path());
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.format, "PNG");
    // 8 by 6.25 inches: 1200 by 937.5 pixels, the half rounded up.
    EXPECT_EQ(image.width, 1200);
    EXPECT_EQ(image.height, 938);
    EXPECT_EQ(image.hex(0, 0), "#ffffff");

    ASSERT_EQ(plot(orbel_png, dir, {"cities.dat", "-ll", "-f"}).status, 0);
    EXPECT_TRUE(dir.read("cities.png") == first) << "a second run wrote other bytes";
}

struct DialogueCase {
    const char* what;
    const char* config;
    const char* input;
    const char* told;  // a text the dialogue writes; empty: no question at all
    int width, height;
};

class PngDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(PngDialogue, ResolutionAndSizeGiveTheImage) {
    const DialogueCase& c = GetParam();
    TempDir dir;
    dir.write("six.dat", six_points);
    RunResult r = plot(orbel_png, dir, {"six.dat"}, c.config, c.input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (*c.told) {
        EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.out.find("Enter"), std::string::npos) << r.out;
    }
    PngImage image = png_read(dir.path() / "six.png", dir.path());
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngDialogue,
    ::testing::Values(
        DialogueCase{"configured", "-s 4 3\n-r 300\n", "", "", 1200, 900},
        DialogueCase{"halves rounded up", "-r 10\n-s 0.25 0.75\n", "", "", 3, 8},
        DialogueCase{"asked with +r", "+r 150\n-s 2 1\n", "75\n",
                     "\nEnter resolution in pixels per inch      (default 150): ", 150, 75},
        DialogueCase{"resolution too low", "-r 9\n-s 2 1\n", "",
                     "resolution 9 outside valid range 10 to 1200\n", 300, 150},
        DialogueCase{"resolution too high", "-r 1201\n-s 2 1\n", "1200\n",
                     "resolution 1201 outside valid range 10 to 1200\n", 2400, 1200},
        // A resolution is a whole number, and a refusal names it as it was written.
        DialogueCase{"resolution not a number", "-r abc\n-s 2 1\n", "",
                     "resolution abc not a whole number, valid range 10 to 1200\n", 300, 150},
        DialogueCase{"resolution with a fraction", "-s 2 1\n+r 100\n", "150.5\n",
                     "resolution 150.5 not a whole number, valid range 10 to 1200\n"
                     "\nEnter resolution in pixels per inch      (default 150): ",
                     300, 150},
        DialogueCase{"resolution answered with blanks", "-s 2 1\n+r 100\n", " 200 \n",
                     "(default 100): ", 400, 200},
        DialogueCase{"resolution too large to store", "-r 70000\n-s 2 1\n", "",
                     "resolution 70000 outside valid range 10 to 1200\n", 300, 150},
        DialogueCase{"image too large", "-r 1200\n", "20 10\n2 1\n",
                     "image of 24000 by 12000 pixels too large, at most 20000 pixels on a side\n"
                     "\nEnter width and height of plot area in inches \n",
                     2400, 1200},
        DialogueCase{"too large, input ended", "-r 500\n-s 41 2\n", "",
                     "image of 20500 by 1000 pixels too large", 4000, 3125},
        DialogueCase{"too high, input ended", "-r 500\n-s 2 41\n", "",
                     "image of 1000 by 20500 pixels too large", 4000, 3125}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The sphere outline in orbel-png's picture lies where orbel-svg's document puts it, both
// normalised by the drawing area, at two resolutions.
class PngMatchesSvg : public ::testing::TestWithParam<int> {};

TEST_P(PngMatchesSvg, TheSphereOutline) {
    const int resolution = GetParam();
    TempDir dir;
    dir.write("six.dat", six_points);
    std::string config = "-r " + std::to_string(resolution) + "\n";
    ASSERT_EQ(plot(orbel_program_path("orbel-svg"), dir, {"six.dat", "-m", "-35"}).status, 0);
    ASSERT_EQ(plot(orbel_png, dir, {"six.dat", "-m", "-35"}, config).status, 0);
    SvgDocument doc = svg_decode_file(dir.path() / "six.svg");
    ASSERT_EQ(doc.error, "");
    PngImage image = png_read(dir.path() / "six.png", dir.path());
    ASSERT_EQ(image.error, "");
    ASSERT_EQ(image.width, static_cast<int>(std::floor(8 * resolution + 0.5)));

    // orbel-svg's outline: its black paths, in pixels of the PNG's drawing area.
    const double sx = image.width / static_cast<double>(doc.area_width);
    const double sy = image.height / static_cast<double>(doc.area_height);
    std::vector<WeightedPoint> outline;
    for (const auto& path : doc.paths) {
        if (path.stroke != "#000000") continue;
        for (const auto& p : path.points)
            outline.push_back({p.x * sx, p.y * sy, 1.0});
    }
    ASSERT_GE(outline.size(), 60u);
    Circle expected = fit_circle(outline);

    // The PNG's: every grey pixel weighted by its ink; the blue markers' edges are not grey.
    std::vector<WeightedPoint> ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            if (spread < 6 && image.ink(x, y) > 0.05) {
                ink.push_back({x + 0.5, y + 0.5, image.ink(x, y)});
            }
        }
    }
    Circle drawn = fit_circle(ink);
    EXPECT_NEAR(drawn.cx, expected.cx, 1.5);
    EXPECT_NEAR(drawn.cy, expected.cy, 1.5);
    EXPECT_NEAR(drawn.r, expected.r, 1.5);

    // Ink at every vertex of the outline, none well inside it.
    for (const auto& p : outline) {
        double most = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                most = std::max(most,
                                image.ink(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy));
        EXPECT_GT(most, 0.3) << "no stroke near (" << p.x << ", " << p.y << ")";
    }
    for (int k = 0; k < 36; ++k) {
        double a = 2 * M_PI * k / 36;
        int x = static_cast<int>(expected.cx + 0.8 * expected.r * std::cos(a));
        int y = static_cast<int>(expected.cy + 0.8 * expected.r * std::sin(a));
        EXPECT_EQ(image.ink(x, y), 0.0) << "ink at (" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PngMatchesSvg, ::testing::Values(150, 300));

bool is_palette_color(const std::string& hex) {
    for (int i = 0; i < palette_color_count; ++i)
        if (hex == palette_color(static_cast<std::int16_t>(i)).hex) return true;
    return false;
}

// At 300 pixels per inch a stroke is 3 pixels wide, so the pixel under the middle of a segment is
// covered whole and shows the colour itself; labels are solid enough to show theirs.
TEST(PngProgram, StrokesAndLabelsInThePaletteColoursOfOrbelSvg) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    ASSERT_EQ(plot(orbel_program_path("orbel-svg"), dir, {"cities.dat", "-ll", "-f"}).status, 0);
    ASSERT_EQ(plot(orbel_png, dir, {"cities.dat", "-ll", "-f"}, "-r 300\n").status, 0);
    SvgDocument doc = svg_decode_file(dir.path() / "cities.svg");
    ASSERT_EQ(doc.error, "");
    PngImage image = png_read(dir.path() / "cities.png", dir.path());
    ASSERT_EQ(image.error, "");

    std::map<std::string, std::pair<int, int>> hits;  // colour: matching, sampled
    for (const auto& path : doc.paths) {
        ASSERT_TRUE(is_palette_color(path.stroke)) << path.stroke;
        for (std::size_t i = 1; i < path.points.size(); ++i) {
            const SvgPoint &a = path.points[i - 1], &b = path.points[i];
            if (std::hypot(b.x - a.x, b.y - a.y) < 6) continue;
            auto& [matching, sampled] = hits[path.stroke];
            ++sampled;
            matching += image.hex((a.x + b.x) / 2, (a.y + b.y) / 2) == path.stroke;
        }
    }
    ASSERT_GE(hits.size(), 2u);
    for (const auto& [color, count] : hits)
        EXPECT_GE(count.first * 10, count.second * 9)
            << color << ": " << count.first << " of " << count.second << " segments";

    ASSERT_FALSE(doc.texts.empty());
    for (const auto& t : doc.texts) {
        ASSERT_TRUE(is_palette_color(t.fill)) << t.fill;
        bool found = false;
        // Right of the marker that stands on the label's point, inside the first letters.
        for (int y = t.y - 35; y <= t.y - 5 && !found; ++y)
            for (int x = t.x + 20; x <= t.x + 80 && !found; ++x)
                found = image.hex(x, y) == t.fill;
        EXPECT_TRUE(found) << "no " << t.fill << " in the label " << t.text;
    }
}

// A dashed line lies where orbel-svg's dash array puts its dashes and gaps, the stroke as wide as
// orbel-svg's; at 300 pixels per inch one device unit is one pixel. Style values: width, colour,
// dash style in hexadecimal digits.
class PngDashes : public ::testing::TestWithParam<const char*> {};

TEST_P(PngDashes, AsOrbelSvgDrawsThem) {
    TempDir dir;
    dir.write("line.dat", "-3 -3 1.5\n3 -3 1.5\n");
    ASSERT_EQ(plot(orbel_program_path("orbel-svg"), dir, {"line.dat", "-m", GetParam()}).status, 0);
    ASSERT_EQ(plot(orbel_png, dir, {"line.dat", "-m", GetParam()}, "-r 300\n").status, 0);
    SvgDocument doc = svg_decode_file(dir.path() / "line.svg");
    ASSERT_EQ(doc.error, "");
    PngImage image = png_read(dir.path() / "line.png", dir.path());
    ASSERT_EQ(image.error, "");

    int dash_samples = 0, dash_ink = 0, gap_samples = 0, gap_clear = 0;
    for (const auto& path : doc.paths) {
        if (path.dash_array.empty()) continue;
        std::vector<double> dashes;
        std::istringstream in(path.dash_array);
        for (double d; in >> d;)
            dashes.push_back(d);
        ASSERT_EQ(dashes.size() % 2, 0u) << path.dash_array;
        const double half_width = std::stod(path.stroke_width) / 2;
        double period = 0, along = 0;
        for (double d : dashes)
            period += d;
        for (std::size_t i = 1; i < path.points.size(); ++i) {
            const SvgPoint &a = path.points[i - 1], &b = path.points[i];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            for (double t = 0; t < length; t += 1.0) {
                // Where in the pattern this point falls, and how far from that piece's ends.
                double phase = std::fmod(along + t, period), start = 0;
                std::size_t k = 0;
                while (phase >= start + dashes[k]) {
                    start += dashes[k];
                    ++k;
                }
                const double margin = std::min(phase - start, start + dashes[k] - phase);
                const double ink = image.ink(static_cast<int>(a.x + (b.x - a.x) * t / length),
                                             static_cast<int>(a.y + (b.y - a.y) * t / length));
                if (k % 2 == 0 && margin >= 2) {
                    ++dash_samples;
                    dash_ink += ink > 0.5;
                } else if (k % 2 == 1 && margin >= half_width + 2) {
                    ++gap_samples;
                    gap_clear += ink < 0.3;
                }
            }
            along += length;
        }
    }
    ASSERT_GE(dash_samples, 20);
    ASSERT_GE(gap_samples, 5);
    EXPECT_GE(dash_ink * 10, dash_samples * 9) << dash_ink << " of " << dash_samples;
    EXPECT_GE(gap_clear * 10, gap_samples * 9) << gap_clear << " of " << gap_samples;
}

INSTANTIATE_TEST_SUITE_P(Styles, PngDashes, ::testing::Values("132", "33A", "135", "139"));

// The dashes and gaps of a line sampled along its middle, in pixels: the lengths of the runs of
// ink and of blank, whole runs only. `covered` tells whether
// the pixel under a point has ink.
struct Runs {
    std::vector<double> dashes, gaps;
};

Runs runs_along(double x0, double y0, double x1, double y1,
                const std::function<bool(double, double)>& covered) {
    const double length = std::hypot(x1 - x0, y1 - y0), step = 0.25;
    struct Piece {
        bool ink;
        double start, length;
    };
    std::vector<Piece> pieces;
    for (double t = 0; t <= length; t += step) {
        bool ink = covered(x0 + (x1 - x0) * t / length, y0 + (y1 - y0) * t / length);
        if (pieces.empty() || pieces.back().ink != ink) pieces.push_back({ink, t, 0});
        pieces.back().length += step;
    }
    Runs runs;
    // The pieces at the line's ends may be cut by them, or be no more than the rounding of an end.
    for (const auto& p : pieces)
        if (p.start > 2 && p.start + p.length < length - 2)
            (p.ink ? runs.dashes : runs.gaps).push_back(p.length);
    std::sort(runs.dashes.begin(), runs.dashes.end());
    std::sort(runs.gaps.begin(), runs.gaps.end());
    return runs;
}

// Dashes of every style at widths 1 and 3, measured along a line in orbel-png's picture at 300
// pixels per inch, are as long as in orbel-ps's picture of the same data as ghostscript paints it
// at 300 dots per inch: the shortest and the longest dash and gap within a pixel. Style values:
// width, colour, dash style + 1 in hexadecimal digits; the sphere is made small, so that nothing
// of the line is hidden.
class PngDashesAsPostScript : public ::testing::TestWithParam<const char*> {};

TEST_P(PngDashesAsPostScript, LengthsAndGaps) {
    TempDir dir;
    dir.write("line.dat", "-3 -3 1.5\n3 -3 1.5\n");
    const std::vector<std::string> args = {"line.dat", "-m", GetParam(), "-r", "0.05"};
    // orbel-ps in portrait orientation, so that the page is not turned.
    ASSERT_EQ(run_program(orbel_ps_path(), args, in_dir(dir.path(), "p\n\n\n")).status, 0);
    ASSERT_EQ(plot(orbel_png, dir, args, "-r 300\n").status, 0);
    ASSERT_EQ(plot(orbel_program_path("orbel-svg"), dir, args).status, 0);
    RunResult gs = run_tool(
        "gs", "ghostscript",
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r300", "-sPAPERSIZE=letter",
         "-dGraphicsAlphaBits=4", "-sOutputFile=" + (dir.path() / "page.png").string(),
         (dir.path() / "line.ps").string()});
    ASSERT_EQ(gs.status, 0) << gs.err;
    PngImage page = png_read(dir.path() / "page.png", dir.path());
    ASSERT_EQ(page.error, "");
    PsDocument ps = ps_decode_file(dir.path() / "line.ps");
    ASSERT_EQ(ps.error, "");
    SvgDocument svg = svg_decode_file(dir.path() / "line.svg");
    ASSERT_EQ(svg.error, "");
    PngImage image = png_read(dir.path() / "line.png", dir.path());
    ASSERT_EQ(image.error, "");

    // The longest segment of each picture is the line.
    const PsOperation* line = nullptr;
    for (const auto& op : ps.operations)
        if (op.kind == PsOperation::Kind::segment &&
            (!line || std::hypot(op.x1 - op.x0, op.y1 - op.y0) >
                          std::hypot(line->x1 - line->x0, line->y1 - line->y0)))
            line = &op;
    ASSERT_NE(line, nullptr);
    // 1/1000 inch up from the drawing area's origin to pixels down from the page's top.
    auto px = [&](double x) { return (ps.origin_x + x / 1000) * 300; };
    auto py = [&](double y) { return page.height - (ps.origin_y + y / 1000) * 300; };
    Runs expected =
        runs_along(px(line->x0), py(line->y0), px(line->x1), py(line->y1), [&](double x, double y) {
            return page.ink(static_cast<int>(x), static_cast<int>(y)) >= 0.5;
        });
    SvgPoint a{}, b{};
    for (const auto& path : svg.paths)
        for (std::size_t i = 1; i < path.points.size(); ++i)
            if (std::hypot(path.points[i].x - path.points[i - 1].x,
                           path.points[i].y - path.points[i - 1].y) >
                std::hypot(b.x - a.x, b.y - a.y)) {
                a = path.points[i - 1];
                b = path.points[i];
            }
    // A unit is a pixel; a pixel's centre is half a unit in.
    Runs drawn = runs_along(a.x + 0.5, a.y + 0.5, b.x + 0.5, b.y + 0.5, [&](double x, double y) {
        return image.ink(static_cast<int>(x), static_cast<int>(y)) >= 0.5;
    });
    ASSERT_GE(expected.dashes.size(), 3u)
        << "orbel-ps's line is not dashed: " << px(line->x0) << " " << py(line->y0) << " to "
        << px(line->x1) << " " << py(line->y1) << " origin " << ps.origin_x << " " << ps.origin_y;
    ASSERT_GE(drawn.dashes.size(), 3u) << "orbel-png's line is not dashed";
    ASSERT_FALSE(drawn.gaps.empty());
    auto list = [](const char* what, const std::vector<double>& v) {
        std::ostringstream text;
        text << what;
        for (double d : v)
            text << ' ' << d;
        return text.str();
    };
    SCOPED_TRACE(list("orbel-ps dashes", expected.dashes) + list(", gaps", expected.gaps) +
                 list("; orbel-png dashes", drawn.dashes) + list(", gaps", drawn.gaps));
    EXPECT_NEAR(drawn.dashes.front(), expected.dashes.front(), 1.0);
    EXPECT_NEAR(drawn.dashes.back(), expected.dashes.back(), 1.0);
    EXPECT_NEAR(drawn.gaps.front(), expected.gaps.front(), 1.0);
    EXPECT_NEAR(drawn.gaps.back(), expected.gaps.back(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(StylesAtWidthsOneAndThree, PngDashesAsPostScript,
                         ::testing::Values("102", "103", "104", "105", "106", "107", "108", "109",
                                           "10A", "302", "303", "304", "305", "306", "307", "308",
                                           "309", "30A"));

// A label typed in UTF-8 and the same label in Latin-1 draw the same picture, and the accented
// letter is drawn, not dropped.
TEST(PngProgram, LabelsInUtf8AndLatin1) {
    TempDir dir;
    auto draw = [&](const std::string& label) {
        dir.write("label.dat", "0 0 " + label + "\n60 30\n");
        EXPECT_EQ(plot(orbel_png, dir, {"label.dat", "-ll"}).status, 0);
        return dir.read("label.png");
    };
    std::string utf8 = draw("Z\xc3\xbcrich");
    std::string latin1 = draw("Z\xfcrich");
    std::string plain = draw("Zurich");
    EXPECT_FALSE(utf8.empty());
    EXPECT_TRUE(utf8 == latin1);
    EXPECT_FALSE(utf8 == plain);
}

// Control characters in a label, C0, DEL and C1 (read as Latin-1 or typed in UTF-8), are drawn
// as blanks, never as a box.
TEST(PngProgram, ControlCharactersInALabelAreBlanks) {
    TempDir dir;
    auto draw = [&](const std::string& label) {
        dir.write("label.dat", "0 0 \"A" + label + "B\"\n60 30\n");
        EXPECT_EQ(plot(orbel_png, dir, {"label.dat", "-ll"}).status, 0);
        return dir.read("label.png");
    };
    const std::string blank = draw(" ");
    ASSERT_FALSE(blank.empty());
    for (const char* control : {"\x01", "\x7f", "\x80", "\x85", "\x9f", "\xc2\x85", "\xc2\x9f"})
        EXPECT_TRUE(draw(control) == blank)
            << "control character " << ::testing::PrintToString(control);
}

// The file says its resolution (pHYs, in pixels per metre), that it is sRGB, its title (the data
// file's stem) and the program that made it.
TEST(PngProgram, TheFileCarriesItsResolutionColourSpaceTitleAndProgram) {
    TempDir dir;
    dir.write("six.dat", six_points);
    const struct {
        const char* config;
        const char* phys;
    } cases[] = {
        {"", "png:pHYs: x_res=5906, y_res=5906, units=1"},              // 150 per inch
        {"-r 200\n", "png:pHYs: x_res=7874, y_res=7874, units=1"},      // 7874.02
        {"-r 10\n-s 1 1\n", "png:pHYs: x_res=394, y_res=394, units=1"}  // 393.7
    };
    for (const auto& c : cases) {
        ASSERT_EQ(plot(orbel_png, dir, {"six.dat", "-m", "-35"}, c.config).status, 0);
        std::string report = png_report(dir.path() / "six.png");
        EXPECT_NE(report.find(c.phys), std::string::npos) << c.config << report;
        EXPECT_NE(report.find("png:sRGB: intent=0"), std::string::npos) << report;
        EXPECT_NE(report.find("    Title: six\n"), std::string::npos) << report;
        EXPECT_NE(report.find("    Software: ORBEL orbel-png\n"), std::string::npos) << report;
    }
}

// White (the default) or no background: a corner is opaque white or transparent, and the sphere's
// outline is drawn opaque on either.
TEST(PngProgram, TheBackgroundIsWhiteOrNone) {
    const struct {
        const char* config;
        int corner_alpha;
        const char* told;    // what the dialogue says, or empty
        const char* answer;  // to the size question, then to the background's
    } cases[] = {
        {"", 255, "", ""},
        {"-b white\n", 255, "", ""},
        {"-b none\n", 0, "", ""},
        {"-b NONE\n", 0, "", ""},
        {"-b White\n", 255, "", ""},
        {"+b\n", 0, "\nEnter background, white or none          (default white): ", "\nnone\n"},
        {"+b\n", 0, "(default white): ", "\n  NoNe \t\n"},
        {"+b none\n", 255, "(default none): ", "\n WHITE\n"},
        {"-b black\n", 255, "background black neither white nor none\n", ""},
        {"+b\n", 255, "background non neither white nor none\n", "\n non \n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("six.dat", six_points);
        // The size question comes first; its default is taken.
        RunResult r = plot(orbel_png, dir, {"six.dat"}, c.config, c.answer);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        if (*c.told) {
            EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
        }
        PngImage image = png_read(dir.path() / "six.png", dir.path());
        ASSERT_EQ(image.error, "") << c.config;
        int alpha = image.has_alpha ? image.alpha[0] : 255;
        EXPECT_EQ(alpha, c.corner_alpha) << c.config;
        if (alpha == 255) {
            EXPECT_EQ(image.hex(0, 0), "#ffffff") << c.config;
        }
        // The darkest pixel of the middle row (the most opaque one without a background), on
        // the outline, is black.
        int y = image.height / 2, darkest = 0;
        auto cover = [&](int x) {
            return image.has_alpha ? image.alpha[static_cast<std::size_t>(y) * image.width + x]
                                   : image.ink(x, y);
        };
        for (int x = 0; x < image.width; ++x)
            if (cover(x) > cover(darkest)) darkest = x;
        EXPECT_GT(image.ink(darkest, y), 0.9) << c.config;
        if (image.has_alpha) {
            EXPECT_GT(image.alpha[static_cast<std::size_t>(y) * image.width + darkest], 230);
        }
    }
}

// A Japanese label is drawn in a font that has its glyphs (found by fallback), not as a box:
// 日 is a frame with a bar across its middle, so a vertical line through it meets three strokes.
TEST(PngProgram, ACjkLabelHasItsGlyphsInk) {
    TempDir dir;
    dir.write("label.dat", "0 0 \xe6\x97\xa5\n-60 -30\n");
    ASSERT_EQ(plot(orbel_program_path("orbel-svg"), dir, {"label.dat", "-ll", "-m", "-13"}).status,
              0);
    ASSERT_EQ(plot(orbel_png, dir, {"label.dat", "-ll", "-m", "-13"}, "-r 300\n").status, 0);
    SvgDocument doc = svg_decode_file(dir.path() / "label.svg");
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.texts.size(), 1u);
    PngImage image = png_read(dir.path() / "label.png", dir.path());
    ASSERT_EQ(image.error, "");
    // At 300 pixels per inch a unit is a pixel; the label is 54 pixels high. Its ink, right of
    // the marker on its point:
    const int x0 = doc.texts[0].x + 12, y0 = doc.texts[0].y;
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = y0 - 60; y <= y0 + 10; ++y) {
        for (int x = x0; x <= x0 + 70; ++x) {
            if (image.ink(x, y) < 0.5) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right - left, 15) << "no label drawn";
    EXPECT_GE(bottom - top, 30);
    int strokes = 0;
    const int middle = (left + right) / 2;
    for (int y = top - 1; y <= bottom + 1; ++y)
        strokes += image.ink(middle, y) >= 0.5 && image.ink(middle, y - 1) < 0.5;
    EXPECT_EQ(strokes, 3) << "the glyph's box spans " << left << ".." << right << " by " << top
                          << ".." << bottom;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

std::set<std::string> directory_names(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// With its address space limited (ulimit -v) at every megabyte from too little to start to
// enough for the picture, so that each allocation in turn is the one that fails, a run at 1200
// pixels per inch either writes the picture or says it could not, with status 1: never a crash
// in a library, never a temporary file left, the old picture kept.
TEST(PngProgram, MemoryShortAtEachStepEndsWithTheMessage) {
    if (address_sanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
    TempDir dir;
    dir.write("helix.dat", helix_data());
    dir.write("setup.cfg", "-r 1200\n-s 2 1.5\n");
    const TempDir work;  // for the decoder
    const std::string old = "the previous picture\n";
    auto run = [&](long kilobytes) {
        dir.write("helix.png", old);
        return run_program("/bin/sh",
                           {"-c", "ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\" \"$@\"",
                            orbel_png, "helix.dat", "-f", "&setup.cfg"},
                           in_dir(dir.path()));
    };
    // The least limit that gives the picture, found by halving.
    long low = 16 << 10, high = 2 << 20;
    ASSERT_EQ(run(high).status, 0);
    while (high - low > 1024) {
        const long middle = (low + high) / 2;
        (run(middle).status == 0 ? high : low) = middle;
    }
    for (long kilobytes = 16 << 10; kilobytes <= high + 4096; kilobytes += 1024) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
        const RunResult r = run(kilobytes);
        // Too little to load the libraries: the program has not started.
        if (r.status == 127 &&
            r.err.find("error while loading shared libraries") != std::string::npos)
            continue;
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        EXPECT_EQ(directory_names(dir.path()),
                  (std::set<std::string>{"helix.dat", "helix.png", "setup.cfg"}));
        if (r.status == 0) {
            EXPECT_EQ(png_read(dir.path() / "helix.png", work.path()).error, "");
            continue;
        }
        EXPECT_TRUE(r.out.find("can't allocate buffer\n") != std::string::npos ||
                    r.err == "output could not be written completely\n")
            << r.out << r.err;
        EXPECT_EQ(dir.read("helix.png"), old);
    }
}

TEST(PngProgram, AFullOutputEndsWithStatusOneAndSaysSo) {
    TempDir dir;
    dir.write("six.dat", six_points);
    RunOptions run = in_dir(dir.path());
    run.env = {{"PLOT_PORT", "/dev/full"}};
    RunResult r = run_program(orbel_png, {"six.dat"}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output could not be written completely\n");
    EXPECT_EQ(r.out.find("last viewpoint was"), std::string::npos);
}

// A link is written through as a shell redirection would: the link stays, its target holds the
// picture.
TEST(PngProgram, ALinkIsFollowedAndKept) {
    TempDir dir;
    dir.write("six.dat", six_points);
    dir.write("target.png", "old\n");
    std::filesystem::create_symlink("target.png", dir.path() / "six.png");
    ASSERT_EQ(plot(orbel_png, dir, {"six.dat"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "six.png"));
    EXPECT_EQ(png_read(dir.path() / "target.png", dir.path()).error, "");
}

TEST(PngProgram, TheManualPageRendersWithoutWarnings) {
    RunResult r = run_program(
        "/bin/sh", {"-c", "groff -ww -z -man " ORBEL_SOURCE_DIR "/doc/orbel-png.1 2>&1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

}  // namespace

namespace {

// A label with a character that no installed font draws is told once per run on the standard
// error stream, naming the label, and the picture is written all the same. The machine's fonts
// are narrowed to one folder, the URW fonts (Latin, Greek, Cyrillic), by a font configuration of
// the test's own, so that an Arabic label has no font; with the machine's configuration the
// same labels are drawn by fallback and nothing is told.
TEST(RendererFonts, ALabelNoFontDrawsIsToldOnceNamingIt) {
    const std::string arabic = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";  // marhaba
    const std::string hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";          // shalom
    const std::string told =
        "no installed font draws every character of the label \"" + arabic + "\"\n";
    const std::string urw = "/usr/share/fonts/opentype/urw-base35";
    if (!std::filesystem::is_directory(urw)) GTEST_SKIP() << urw << " (fonts-urw-base35)";
    for (const std::string extension : {"png", "pdf"}) {
        const std::string program = "orbel-" + extension;
        SCOPED_TRACE(program);
        TempDir dir;
        dir.write("labels.dat", "0 0 0 London\n1 1 1 " + arabic + "\n2 2 2 " + hebrew +
                                    "\n-1 -1 -1 " + arabic + "\n");
        const std::string config =
            dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + urw +
                                        "</dir>\n<cachedir>" + (dir.path() / "cache").string() +
                                        "</cachedir>\n</fontconfig>\n");
        RunOptions narrowed = in_dir(dir.path());
        narrowed.env = {{"FONTCONFIG_FILE", config}};
        RunResult r =
            run_program(orbel_program_path(program), {"labels.dat", "-m", "-13"}, narrowed);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, told);
        EXPECT_GT(dir.read("labels." + extension).size(), 100u);

        // Only Latin labels, with the same narrowed fonts: nothing to tell.
        dir.write("latin.dat", "0 0 0 London\n1 1 1 Z\xc3\xbcrich\n");
        RunResult latin =
            run_program(orbel_program_path(program), {"latin.dat", "-m", "-13"}, narrowed);
        EXPECT_EQ(latin.status, 0) << latin.err;
        EXPECT_EQ(latin.err, "");
    }
}

}  // namespace
