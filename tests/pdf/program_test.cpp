// orbel-pdf from end to end: its dialogue, its files as qpdf and pdfinfo read them, the same
// picture as orbel-ps draws, and the page as a real renderer (pdftoppm) paints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/outline.h"
#include "tests/support/pdf_decode.h"
#include "tests/support/ppm.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

// Runs the installed-style program as a separate process in a scratch directory and examines what
// it prints and writes. Most tests go through plot_example, which puts the example data in place
// and starts a program with no typed answers. The resulting PDF is then read by outside tools,
// whose reports are searched for single lines, or by the project's own decoder, whose strokes and
// labels are compared with the PostScript program's output or with rendered pixels. Output names
// follow the data file, so cities.dat leads to cities.pdf unless a key says otherwise.
const std::string orbel_pdf = orbel_program_path("orbel-pdf");

// `program` cities.dat `args` in `dir`, with every answer empty.
RunResult plot_example(const TempDir& dir, const std::string& program,
                       const std::vector<std::string>& args) {
    // Writes the data anew on each call, so two programs run in one directory plot the same input.
    dir.write("cities.dat", read_example("cities.dat"));
    // The data file's name comes first on the command line, followed by the caller's options.
    std::vector<std::string> all = {"cities.dat"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(program, all, in_dir(dir.path()));
}

// The line of pdfinfo's report that starts with `key`, without the key and the blanks after it.
std::string info_line(const std::string& report, const std::string& key) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        // Keys are passed with their colon, so that "Pages:" cannot match the "Page size:" line.
        if (line.starts_with(key)) {
            std::size_t value = line.find_first_not_of(' ', key.size());
            // A key with nothing behind it and a key that does not occur both give an empty
            // string; a caller expecting "" accepts either.
            return value == std::string::npos ? "" : line.substr(value);
        }
    }
    return "";
}

TEST(PdfProgram, BannerNamesTheDriver) {
    RunResult r = run_program(orbel_pdf, {});
    EXPECT_EQ(r.status, 0);
    // Takes the first line with its line break. If there is none, npos + 1 wraps round to 0 and
    // the empty text fails the comparison instead of throwing.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "ORBEL   version 1.03, interface 1.00 for PDF \n");
}

TEST(PdfProgram, TheExampleIsACheckedDocumentOfThePlotSize) {
    TempDir dir;
    RunResult r = plot_example(dir, orbel_pdf, {"-ll", "-f", "-m", "-13"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\noutput written to cities.pdf\n"), std::string::npos) << r.out;
    // The size question offers 8 by 6.25 inches, and the run gives no answer. The 576 x 450 points
    // checked below show that the offer was taken.
    EXPECT_NE(r.out.find("(default, 8.000 by 6.250): "), std::string::npos) << r.out;

    RunResult check = qpdf_check(dir.path() / "cities.pdf");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // The status alone is not relied on: qpdf must also say in words that it found no errors in
    // syntax or streams.
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos)
        << check.out;
    RunResult info = pdfinfo(dir.path() / "cities.pdf");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info_line(info.out, "Page size:"), "576 x 450 pts") << info.out;
    EXPECT_EQ(info_line(info.out, "Pages:"), "1");
    EXPECT_EQ(info_line(info.out, "Title:"), "cities");
    EXPECT_EQ(info_line(info.out, "Creator:"), "ORBEL");
    // No creation date may be present, since it would make two runs of the same plot differ; the
    // end of this test compares them byte by byte.
    EXPECT_EQ(info_line(info.out, "CreationDate:"), "");
    EXPECT_EQ(info_line(info.out, "PDF version:"), "1.4");

    // pdffonts: every font embedded (the "emb" column), as journal preflights want.
    RunResult fonts = pdffonts(dir.path() / "cities.pdf");
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    std::istringstream rows(fonts.out);
    std::string row;
    int listed = 0;
    std::getline(rows, row);
    EXPECT_EQ(row.substr(0, 4), "name") << fonts.out;
    // The column is located from the heading, because its position depends on the widths pdffonts
    // chooses. The pattern starts with a blank, so the entries begin one character after the
    // match.
    std::size_t emb = row.find(" emb ");
    std::getline(rows, row);  // the rule under the head
    while (std::getline(rows, row)) {
        ++listed;
        EXPECT_EQ(row.substr(emb + 1, 3), "yes") << row;
    }
    // Without a row the loop above would have checked nothing and still passed.
    EXPECT_GE(listed, 1) << fonts.out;

    // The same run again gives the same bytes.
    std::string first = dir.read("cities.pdf");
    ASSERT_EQ(plot_example(dir, orbel_pdf, {"-ll", "-f", "-m", "-13"}).status, 0);
    EXPECT_EQ(dir.read("cities.pdf"), first);
}

TEST(PdfProgram, ConsoleDataAndAConfigurationFile) {
    TempDir dir;
    // Text after ";" is a remark that the program must skip. The size of 4 by 3 inches gives the
    // 288 x 216 points expected below.
    dir.write("my.cfg", "-s 4 3   ; no size question\n-f pic.pdf\n");
    RunResult r =
        run_program(orbel_pdf, {"-ll", "&my.cfg"}, in_dir(dir.path(), "0 0 zero\n90 0 east\n"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Enter width"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\noutput written to pic.pdf\n"), std::string::npos) << r.out;
    RunResult info = pdfinfo(dir.path() / "pic.pdf");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info_line(info.out, "Page size:"), "288 x 216 pts") << info.out;
    EXPECT_EQ(info_line(info.out, "Title:"), "standard input");
    PdfDocument doc = pdf_decode(dir.read("pic.pdf"));
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    std::vector<std::string> labels;
    for (const auto& t : doc.pages[0].texts)
        labels.push_back(t.text);
    // Searched for anywhere in the list, as the order of the labels and the presence of other
    // texts are not what is checked here.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "zero"), labels.end());
}

// Every key of VECTOPD.CFG, the default configuration file, and one that orbel-pdf does not take.
struct KeyCase {
    const char* name;
    const char* config;
    // With a status other than 0 the run is expected to stop early, and the file and page fields
    // are left empty and not looked at.
    int status;
    const char* console;  // a text the run prints, or that it must not print after a "!"
    const char* file;     // the output written
    const char* page;     // pdfinfo's page size of it
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class PdfKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PdfKeys, TheConfigurationFileSetsTheDialogue) {
    const KeyCase& c = GetParam();
    TempDir dir;
    // Written under the default name in the directory of the run, so the program finds it without
    // being told on the command line.
    dir.write("VECTOPD.CFG", std::string(c.config) + "\n");
    RunResult r = plot_example(dir, orbel_pdf, {"-ll"});
    ASSERT_EQ(r.status, c.status) << r.out << r.err;
    std::string console = c.console;
    // The mark is cut off before the search. Both output streams are joined, so a case need not
    // say which of them carries the message.
    if (console.starts_with("!")) {
        EXPECT_EQ((r.out + r.err).find(console.substr(1)), std::string::npos) << r.out;
    } else {
        EXPECT_NE((r.out + r.err).find(console), std::string::npos) << r.out << r.err;
    }
    // A refused configuration leaves no document to measure.
    if (c.status != 0) return;
    RunResult info = pdfinfo(dir.path() / c.file);
    // If the expected file is missing, info_line gives an empty string and the comparison fails
    // with pdfinfo's own message.
    EXPECT_EQ(info_line(info.out, "Page size:"), c.page) << info.out << info.err;
}

// The sign before a key matters: "-s 2 1" sets the size and drops the question, while "+s 2 1"
// still asks and offers 2 by 1 as the default, and both end at 144 x 72 points. A wrong background
// is reported but the plot is still written with status 0, whereas an unknown key ends the run
// with status 1.
INSTANTIATE_TEST_SUITE_P(
    Vectopd, PdfKeys,
    ::testing::Values(
        KeyCase{"SizeWithoutAsking", "-s 2 1", 0, "!Enter width", "cities.pdf", "144 x 72 pts"},
        KeyCase{"SizeOffered", "+s 2 1", 0, "(default, 2.000 by 1.000): ", "cities.pdf",
                "144 x 72 pts"},
        KeyCase{"WidthKeySwitchesTheQuestionOff", "-w", 0, "!Enter width", "cities.pdf",
                "576 x 450 pts"},
        KeyCase{"HeightKeySwitchesTheQuestionOff", "-h", 0, "!Enter width", "cities.pdf",
                "576 x 450 pts"},
        KeyCase{"OutputFile", "-f other.pdf", 0, "\noutput written to other.pdf\n", "other.pdf",
                "576 x 450 pts"},
        KeyCase{"OutputFileAsked", "+f", 0, "Enter output file", "cities.pdf", "576 x 450 pts"},
        KeyCase{"BackgroundNone", "-b none", 0, "!background", "cities.pdf", "576 x 450 pts"},
        KeyCase{"BackgroundAsked", "+b", 0, "Enter background, white or none", "cities.pdf",
                "576 x 450 pts"},
        KeyCase{"BackgroundRefused", "-b black", 0, "background black neither white nor none\n",
                "cities.pdf", "576 x 450 pts"},
        KeyCase{"AKeyOfOrbelPs", "-o 1 1", 1, "illegal parameter", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels in Latin-1's, Central Europe's and Japan's scripts, as pdftotext reads them back.
TEST(PdfProgram, PdftotextGivesBackTheLabelsAsTyped) {
    TempDir dir;
    // The literals are split before "d" for the compiler's sake, as the letter would extend the \x
    // escape; the file itself holds the unbroken name.
    dir.write("labels.dat",
              "0 0 caf\xc3\xa9\n20 40 \xc5\x81\xc3\xb3"
              "d\xc5\xba\n-20 10 \xe6\x97\xa5\xe6\x9c\xac\n");
    RunResult r = run_program(orbel_pdf, {"labels.dat", "-ll", "-m", "-13"}, in_dir(dir.path()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    RunResult text = pdftotext(dir.path() / "labels.pdf");
    ASSERT_EQ(text.status, 0) << text.err;
    // Each label is looked for on its own, since the order in which pdftotext prints them follows
    // the layout and not the data file.
    for (const char* label : {"caf\xc3\xa9",
                              "\xc5\x81\xc3\xb3"
                              "d\xc5\xba",
                              "\xe6\x97\xa5\xe6\x9c\xac"})
        EXPECT_NE(text.out.find(label), std::string::npos) << label << " not in\n" << text.out;
}

TEST(PdfProgram, AFullOutputEndsWithStatusOneAndSaysSo) {
    TempDir dir;
    dir.write("two.dat", "1 1 1\n-1 -1 -1\n");
    RunOptions run = in_dir(dir.path());
    // /dev/full on Linux can be opened but fails each write as if the disk were full, so the error
    // shows only while the picture is being written.
    run.env = {{"PLOT_PORT", "/dev/full"}};
    RunResult r = run_program(orbel_pdf, {"two.dat", "-f"}, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output could not be written completely\n");
    // The closing message of a good run must not appear after a failed one.
    EXPECT_EQ(r.out.find("last viewpoint was"), std::string::npos);
}

struct MatchCase {
    const char* name;
    std::vector<std::string> args;  // after the data file's name
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class PdfMatchesPostScript : public ::testing::TestWithParam<MatchCase> {};

// The same data, plotted by orbel-ps and by orbel-pdf with the default answers, give the same
// picture over the same drawing area.
TEST_P(PdfMatchesPostScript, SamePictureAsThePostScriptBuild) {
    TempDir dir;
    // The two programs write cities.ps and cities.pdf, so they can share the directory without
    // overwriting each other.
    ASSERT_EQ(plot_example(dir, orbel_ps_path(), GetParam().args).status, 0);
    ASSERT_EQ(plot_example(dir, orbel_pdf, GetParam().args).status, 0);
    PsDocument ps = ps_decode_file(dir.path() / "cities.ps");
    PdfDocument pdf = pdf_decode_file(dir.path() / "cities.pdf");
    ASSERT_EQ(ps.error, "");
    ASSERT_EQ(pdf.error, "");
    ASSERT_EQ(pdf.pages.size(), 1u);
    const Picture& picture = pdf.pages[0].picture;
    // Two empty pictures would match, so there must be something to compare.
    ASSERT_FALSE(picture.segments.empty());

    std::string why;
    EXPECT_TRUE(pictures_match(ps.picture, picture, 0.003, &why)) << why;
    EXPECT_TRUE(picture_texts_match(ps.picture, picture, 0.003, &why)) << why;
    // Line widths and dash lengths in inches, as the PostScript build gives them.
    std::vector<std::pair<double, std::vector<double>>> ps_styles, pdf_styles;
    for (const auto& op : ps.operations) {
        // Labels and other operations have no line style; only segments enter the list.
        if (op.kind != PsOperation::Kind::segment) continue;
        std::vector<double> dash;
        for (double d : op.dash)
            dash.push_back(std::round(d) / 1000);
        ps_styles.push_back({std::round(op.width) / 1000, dash});
    }
    for (const auto& s : pdf.pages[0].strokes) {
        std::vector<double> dash;
        for (double d : s.dash)
            dash.push_back(std::round(d / 72 * 1000) / 1000);
        pdf_styles.push_back({std::round(s.width / 72 * 1000) / 1000, dash});
    }
    // Reduces each list to its distinct styles, as unique removes only neighbours and needs the
    // order. How many segments have a style, and in which sequence they were drawn, does not
    // count.
    std::sort(ps_styles.begin(), ps_styles.end());
    ps_styles.erase(std::unique(ps_styles.begin(), ps_styles.end()), ps_styles.end());
    std::sort(pdf_styles.begin(), pdf_styles.end());
    pdf_styles.erase(std::unique(pdf_styles.begin(), pdf_styles.end()), pdf_styles.end());
    EXPECT_EQ(pdf_styles, ps_styles);
}

INSTANTIATE_TEST_SUITE_P(Examples, PdfMatchesPostScript,
                         ::testing::Values(MatchCase{"FrameAndMarkers", {"-ll", "-f", "-m", "-13"}},
                                           // dashed curves in colour, wide lines and markers
                                           MatchCase{"StylesAndMarkers",
                                                     {"-ll", "-m", "562", "-m", "-13"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfProgram, PdftoppmPaintsTheSphereWhereThePictureHasIt) {
    TempDir dir;
    ASSERT_EQ(plot_example(dir, orbel_pdf, {"-ll", "-f", "-m", "-13"}).status, 0);
    PdfDocument doc = pdf_decode(dir.read("cities.pdf"));
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);

    // At 100 pixels per inch the 8 x 6.25 inch page is 800 x 625 pixels.
    RunResult render = pdftoppm(dir.path() / "cities.pdf", 100, dir.path() / "page.ppm");
    ASSERT_EQ(render.status, 0) << render.err;
    PpmImage image = ppm_decode(dir.read("page.ppm"));
    ASSERT_EQ(image.error, "");
    // 8 and 6.25 inches at 100 pixels each; the scale used below depends on this size.
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 625);

    // The sphere outline is the longest run of connected strokes.
    const auto& strokes = doc.pages[0].strokes;
    std::vector<PdfStroke> sphere, run;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        // A stroke that does not start exactly where the previous one ended breaks the chain. It
        // is then added to the emptied run and so begins the next one.
        if (i > 0 && (strokes[i].x0 != strokes[i - 1].x1 || strokes[i].y0 != strokes[i - 1].y1))
            run.clear();
        run.push_back(strokes[i]);
        // Only a longer run replaces the best so far, so among runs of equal length the first is
        // kept.
        if (run.size() > sphere.size()) sphere = run;
    }
    // Guards against a short chain being taken for the outline, for instance a frame or a marker.
    ASSERT_GE(sphere.size(), 60u);
    const double scale = 100.0 / 72;  // pixels per point
    std::vector<OutlinePoint> outline;
    for (const auto& s : sphere)
        outline.push_back({s.x0 * scale, (doc.pages[0].height - s.y0) * scale});
    EXPECT_GT(expect_outline_painted(image, outline), 100);
    // The corners of the page are blank.
    EXPECT_TRUE(image.white(3, 3));
    // The mirror image of the first corner: 796 is 3 pixels in from the last column, 799.
    EXPECT_TRUE(image.white(image.width - 4, image.height - 4));
}

}  // namespace
