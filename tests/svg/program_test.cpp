// orbel-svg from end to end: its dialogue, its document as xmllint reads it, and the picture as
// a real browser (headless Chromium) paints it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/outline.h"
#include "tests/support/ppm.h"
#include "tests/support/process.h"
#include "tests/support/svg_decode.h"

namespace {

RunResult xmllint(const std::filesystem::path& file) {
    return run_tool("xmllint", "libxml2-utils", {"--noout", file.string()});
}

// orbel-svg cities.dat -ll -f in `dir`, with every answer empty.
RunResult plot_example(const TempDir& dir) {
    dir.write("cities.dat", read_example("cities.dat"));
    RunOptions options;
    options.cwd = dir.path();
    return run_program(ORBEL_SVG, {"cities.dat", "-ll", "-f"}, options);
}

TEST(SvgProgram, BannerNamesTheDriver) {
    RunResult r = run_program(ORBEL_SVG, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "ORBEL   version 1.03, interface 1.00 for SVG \n");
}

TEST(SvgProgram, PlotsTheExampleIntoAWellFormedDocument) {
    TempDir dir;
    RunResult r = plot_example(dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\noutput written to cities.svg\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(default, 8.000 by 6.250): "), std::string::npos) << r.out;

    RunResult lint = xmllint(dir.path() / "cities.svg");
    EXPECT_EQ(lint.status, 0) << lint.err;
    SvgDocument doc = svg_decode(dir.read("cities.svg"));
    ASSERT_EQ(doc.error, "");
    EXPECT_EQ(doc.title, "cities");
    EXPECT_EQ(doc.width, "7.9967in");
    EXPECT_EQ(doc.height, "6.2467in");
    EXPECT_EQ(doc.area_width, 2399);
    EXPECT_EQ(doc.area_height, 1874);
    std::vector<std::string> labels;
    for (const auto& t : doc.texts)
        labels.push_back(t.text);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Cape Town"), labels.end());
    // The sphere outline is one connected polyline of short segments, so it arrives as one
    // element rather than as a path per segment.
    auto longest = std::max_element(doc.paths.begin(), doc.paths.end(), [](auto& a, auto& b) {
        return a.points.size() < b.points.size();
    });
    ASSERT_NE(longest, doc.paths.end());
    EXPECT_GE(longest->points.size(), 60u);
}

// White under the picture by default, nothing with "-b none"; the rest of the document is the same.
TEST(SvgProgram, TheBackgroundIsAWhiteRectangleOrNone) {
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    ASSERT_EQ(run_program(orbel_svg_path(), {"cities.dat", "-ll"}, in_dir(dir.path())).status, 0);
    SvgDocument white = svg_decode(dir.read("cities.svg"));
    dir.write("VECTOSV.CFG", "-b none\n");
    ASSERT_EQ(run_program(orbel_svg_path(), {"cities.dat", "-ll"}, in_dir(dir.path())).status, 0);
    SvgDocument none = svg_decode(dir.read("cities.svg"));
    ASSERT_EQ(white.error, "");
    ASSERT_EQ(none.error, "");
    EXPECT_EQ(std::count(white.elements.begin(), white.elements.end(), "rect"), 1);
    EXPECT_EQ(std::count(none.elements.begin(), none.elements.end(), "rect"), 0);
    EXPECT_EQ(white.paths.size(), none.paths.size());
    EXPECT_EQ(xmllint(dir.path() / "cities.svg").status, 0);
}

TEST(SvgProgram, ConsoleDataAndAConfigurationFile) {
    TempDir dir;
    dir.write("my.cfg", "-s 4 3   ; no size question\n-f pic.svg\n");
    RunOptions options;
    options.cwd = dir.path();
    options.input = "0 0 zero\n90 0 east\n";
    RunResult r = run_program(ORBEL_SVG, {"-ll", "&my.cfg"}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Enter width"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\noutput written to pic.svg\n"), std::string::npos) << r.out;
    EXPECT_EQ(xmllint(dir.path() / "pic.svg").status, 0);
    SvgDocument doc = svg_decode(dir.read("pic.svg"));
    ASSERT_EQ(doc.error, "");
    EXPECT_EQ(doc.title, "standard input");
    EXPECT_EQ(doc.area_width, 1199);
    EXPECT_EQ(doc.area_height, 899);
}

// Headless Chromium with `args` after its quiet options; its profile and home lie in `dir`.
RunResult run_browser(const std::string& chromium, const TempDir& dir,
                      const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--headless",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--user-data-dir=" + (dir.path() / "profile").string()};
    if (::geteuid() == 0) all.insert(all.begin(), "--no-sandbox");  // refused as root otherwise
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options;
    options.env = {{"HOME", dir.path().string()}};  // nothing of the browser's outside dir
    options.timeout_seconds = 120;
    return run_program(chromium, all, options);
}

TEST(SvgProgram, ABrowserPaintsTheSphereWhereThePictureHasIt) {
    std::string chromium = find_program("chromium");
    std::string convert = find_program("convert");
    ASSERT_FALSE(chromium.empty()) << "chromium not found (scripts/test.sh installs it)";
    ASSERT_FALSE(convert.empty()) << "convert not found (package imagemagick)";

    TempDir dir;
    ASSERT_EQ(plot_example(dir).status, 0);
    SvgDocument doc = svg_decode(dir.read("cities.svg"));
    ASSERT_EQ(doc.error, "");

    RunResult shot =
        run_browser(chromium, dir,
                    {"--hide-scrollbars", "--force-device-scale-factor=1",
                     "--screenshot=" + (dir.path() / "shot.png").string(), "--window-size=800,640",
                     "file://" + (dir.path() / "cities.svg").string()});
    ASSERT_EQ(shot.status, 0) << shot.err;
    RunResult ppm = run_program(
        convert, {(dir.path() / "shot.png").string(), (dir.path() / "shot.ppm").string()});
    ASSERT_EQ(ppm.status, 0) << ppm.err;
    PpmImage image = ppm_decode(dir.read("shot.ppm"));
    ASSERT_EQ(image.error, "");
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 640);

    // The sphere outline: the black path with the most points. One device unit, 1/300 inch, is
    // 0.32 CSS pixels at the browser's 96 pixels per inch.
    const SvgPath* sphere = nullptr;
    for (const auto& p : doc.paths) {
        if (p.stroke == "#000000" && (!sphere || p.points.size() > sphere->points.size()))
            sphere = &p;
    }
    ASSERT_NE(sphere, nullptr);
    ASSERT_GE(sphere->points.size(), 60u);
    const double scale = 96.0 / 300.0;
    std::vector<OutlinePoint> outline;
    for (const auto& p : sphere->points)
        outline.push_back({p.x * scale, p.y * scale});
    expect_outline_painted(image, outline);
    // Outside the drawing area the page is blank too.
    EXPECT_TRUE(image.white(5, 5));
    EXPECT_TRUE(image.white(image.width - 5, image.height - 5));
}

// The browser reads the labels as they were typed: UTF-8 as UTF-8, a Latin-1 byte as Latin-1.
// Its DOM, serialised as UTF-8, shows what it took each character to be.
TEST(SvgProgram, ABrowserReadsUtf8AndLatin1LabelsAsTyped) {
    std::string chromium = find_program("chromium");
    ASSERT_FALSE(chromium.empty()) << "chromium not found (scripts/test.sh installs it)";
    TempDir dir;
    dir.write("labels.dat",
              "0 0 1 caf\xc3\xa9\n1 0 0 \"na\xefve\"\n0 1 0 \xe6\x97\xa5\xe6\x9c\xac\n");
    RunResult plot = run_program(ORBEL_SVG, {"labels.dat", "-r", "0.1"}, in_dir(dir.path()));
    ASSERT_EQ(plot.status, 0) << plot.out << plot.err;
    RunResult dom = run_browser(chromium, dir,
                                {"--dump-dom", "file://" + (dir.path() / "labels.svg").string()});
    ASSERT_EQ(dom.status, 0) << dom.err;
    std::vector<std::string> shown;
    for (std::size_t at = dom.out.find("<text"); at != std::string::npos;
         at = dom.out.find("<text", at + 1)) {
        const std::size_t begin = dom.out.find('>', at) + 1;
        shown.push_back(dom.out.substr(begin, dom.out.find("</text>", begin) - begin));
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"caf\xc3\xa9", "na\xc3\xafve", "\xe6\x97\xa5\xe6\x9c\xac"}))
        << dom.out;
}

}  // namespace
