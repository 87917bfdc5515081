// The SVG driver's operations, called as the viewing library calls them, checked by the document
// they write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "device/device.h"
#include "drivers/shared/palette.h"
#include "drivers/svg/svg.h"
#include "tests/support/driver_session.h"
#include "tests/support/process.h"
#include "tests/support/svg_decode.h"

namespace {

// Calls the SVG driver through the device table and the shared drawing functions, then checks the
// document it writes as exact text or in decoded form. The fixture resets the driver, opens it
// with a configuration that gives size and output file, runs the operations and closes the device
// before out.svg is read. Two parameterised suites build on that fixture, one for the elements
// inside the picture's group and one for the question about the plot size. The device and the
// default output name are globals, so the fixture sets them up and clears them around each test.
const std::string group_line =
    "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
    "font-family=\"Helvetica, Arial, sans-serif\" font-weight=\"bold\" font-size=\"54.3\">\n";
// body() cuts exactly this text off the end, so it must match the driver's closing lines byte for
// byte.
const std::string document_end = "</g>\n</svg>\n";

// The name is put in single quotes for the shell, so it must not contain one itself. A missing
// xmllint also gives a nonzero status, which fails the test instead of passing it unchecked.
bool well_formed(const std::string& file) {
    std::string command = "xmllint --noout '" + file + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The driver opened on a 8 x 6.25 inch area (2399 x 1874 units) without any question, writing
// to out.svg in a scratch directory.
class SvgDriver : public ::testing::Test {
   protected:
    TempDir dir;
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }

    void SetUp() override {
        svg_reset();
        // The title is made from this name: alpha.f becomes alpha.
        default_output_name = "alpha.f";
    }
    void TearDown() override {
        svg_reset();
        // svg_reset keeps the configuration file's name, so it is cleared here; otherwise it would
        // carry over into the next test.
        device.dev_config_file.reset();
        default_output_name.clear();
    }

    // The minus in -s takes the size without asking. With +s the driver would offer it in a
    // question and read the standard input, as the SvgDialogue cases show.
    void open(const std::string& size = "8 6.25") {
        open_configured(dir, "-s " + size + "\n-f " + file("out.svg") + "\n");
    }

    // The whole document after `ops` have run between dev_open and dev_close.
    std::string document(const std::function<void()>& ops) {
        open();
        ops();
        // Closing comes before reading, so that the text read includes the closing lines.
        dev_close();
        return dir.read("out.svg");
    }

    // What `ops` wrote inside the picture's group.
    std::string body(const std::function<void()>& ops) {
        std::string text = document(ops);
        std::size_t start = text.find(group_line);
        // The length check rules out that the group's line and the closing lines overlap; the
        // sizes are unsigned, so the subtraction below would otherwise wrap round.
        bool framed = start != std::string::npos &&
                      text.size() >= start + group_line.size() + document_end.size() &&
                      text.ends_with(document_end);
        // ASSERT macros need a function returning void, so this records the failure and the next
        // line hands back the whole text for the caller's comparison.
        EXPECT_TRUE(framed) << text;
        if (!framed) return text;
        start += group_line.size();
        return text.substr(start, text.size() - document_end.size() - start);
    }
};

// The reset takes the device back to its linked description, the size and aspect placeholders
// included; the name of the configuration file stays.
TEST_F(SvgDriver, ResetRestoresTheLinkedDescription) {
    // A size other than the default, so that the reset has something to undo.
    open("5 4");
    dev_close();
    svg_reset();
    // These are the values before any opening. Opening at 8 by 6.25 inches sets 2399 by 1874
    // instead, so the two states can be told apart.
    expect_linked_description(2400, 1875, 1.0, 0.72, file("test.cfg"));
}

TEST_F(SvgDriver, AnEmptyPictureIsTheFixedFrameOfTheDocument) {
    // The area is 300 units to the inch less one: 8 * 300 - 1 = 2399 and 6.25 * 300 - 1 = 1874.
    // The width and height in inches follow from the units, 2399 / 300 = 7.9967, so they fall just
    // short of the size asked for.
    std::string text = document([] {});
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"7.9967in\" "
              "height=\"6.2467in\" viewBox=\"0 0 2399 1874\">\n"
              "<title>alpha</title>\n"
              "<rect x=\"0\" y=\"0\" width=\"2399\" height=\"1874\" fill=\"#ffffff\"/>\n" +
                  group_line + document_end);
    dev_close();  // a second close writes nothing
    EXPECT_EQ(dir.read("out.svg"), text);
    EXPECT_TRUE(well_formed(file("out.svg")));
}

TEST_F(SvgDriver, TheTitleNamesTheDataFileEscaped) {
    // The Latin-1 byte e9 and the UTF-8 pair c3 a9 both end as the same two bytes in the title. An
    // empty name stands for the standard input, and a name that leaves only a dot without its
    // extension gets a fixed title.
    struct Case {
        const char* output_name;
        const char* title;
    } cases[] = {
        {"alpha.f", "<title>alpha</title>"},
        {"", "<title>standard input</title>"},
        {"a&b<c>'\".f", "<title>a&amp;b&lt;c&gt;&apos;&quot;</title>"},
        {"caf\xe9.f", "<title>caf\xc3\xa9</title>"},
        {"caf\xc3\xa9.f", "<title>caf\xc3\xa9</title>"},
        {"..f", "<title>ORBEL picture</title>"},
    };
    for (const auto& c : cases) {
        // Each round opens the driver anew on the same out.svg, so the state of the round before
        // is dropped first.
        svg_reset();
        default_output_name = c.output_name;
        std::string text = document([] {});
        // The line breaks on both sides make the title match as a whole line, not as part of a
        // longer one.
        EXPECT_NE(text.find(std::string("\n") + c.title + "\n"), std::string::npos) << text;
        EXPECT_TRUE(well_formed(file("out.svg"))) << c.output_name;
    }
}

struct BodyCase {
    const char* name;
    std::function<void()> ops;
    const char* body;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SvgDriver.
class SvgBody : public SvgDriver, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(SvgBody, WritesTheElements) {
    // The comparison is byte for byte, so the order of attributes and the spacing of the path data
    // are part of what is checked.
    EXPECT_EQ(body(GetParam().ops), GetParam().body);
    EXPECT_TRUE(well_formed(file("out.svg")));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SvgBody,
    ::testing::Values(
        BodyCase{"ConnectedSegmentsShareOnePath",
                 [] {
                     draw_line(0, 0, 10, 0);
                     // Starts at 10 0, where the first segment left the pen, so it only adds one
                     // more L to the path.
                     draw_line(10, 0, 10, 10);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0 L 10 10\"/>\n"},
        BodyCase{"TheEndNearerThePenComesFirst",
                 [] {
                     draw_line(0, 0, 10, 0);
                     // The second end is the one at the pen, so the segment is written reversed
                     // and the path runs on to 20 5.
                     draw_line(20, 5, 10, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0 L 20 5\"/>\n"},
        BodyCase{"APenMoveStartsANewElement",
                 [] {
                     draw_line(0, 0, 10, 0);
                     draw_line(15, 0, 5, 0);  // both ends 5 units away: drawn as given
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0\"/>\n"
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 15 0 L 5 0\"/>\n"},
        BodyCase{"AColourChangeStartsANewElement",
                 [] {
                     draw_line(0, 0, 10, 0);
                     dev_select_color(3);
                     draw_line(10, 0, 20, 0);
                     // Colour 3 is in force already, so this does not split the path; only the
                     // change from black above does, although the pen has not moved.
                     dev_select_color(3);
                     draw_line(20, 0, 30, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0\"/>\n"
                 "<path stroke=\"#0033cc\" stroke-width=\"3\" d=\"M 10 0 L 20 0 L 30 0\"/>\n"},
        BodyCase{"AttributesAlreadyInForceDoNotSplitAPath",
                 [] {
                     draw_line(0, 0, 10, 0);
                     // Widths 0 and 1 both give 3 units, styles 0 and -4 are both solid, and
                     // colours 0 and -3 are both black, so none of these calls changes what is in
                     // force.
                     device.dev_line_width(0);
                     device.dev_line_width(1);
                     device.dev_line_style(0);
                     device.dev_line_style(-4);
                     dev_select_color(0);
                     dev_select_color(-3);
                     draw_line(10, 0, 20, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0 L 20 0\"/>\n"},
        BodyCase{"WidthsAreThreeUnitsPerStepUpTo64",
                 [] {
                     device.dev_line_width(2);
                     draw_line(0, 0, 10, 0);
                     // 25 steps would be 75 units; the width is held at 64.
                     device.dev_line_width(25);
                     draw_line(10, 0, 20, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"6\" d=\"M 0 0 L 10 0\"/>\n"
                 "<path stroke=\"#000000\" stroke-width=\"64\" d=\"M 10 0 L 20 0\"/>\n"},
        BodyCase{"DashArraysFollowTheTableInDeviceUnits",
                 [] {
                     // Dashed paths carry a butt cap of their own, because the group's round caps
                     // would reach into the gaps by half the line width.
                     device.dev_line_style(1);
                     draw_line(0, 0, 10, 0);
                     device.dev_line_style(4);
                     draw_line(10, 0, 20, 0);
                     device.dev_line_style(12);
                     draw_line(20, 0, 30, 0);
                     // Style 9 gives the same dashes as 12, so the next segment joins the path at
                     // 30 0 instead of starting a new one.
                     device.dev_line_style(9);
                     draw_line(30, 0, 40, 0);
                     device.dev_line_style(0);
                     draw_line(40, 0, 50, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" stroke-linecap=\"butt\" "
                 "stroke-dasharray=\"36 9\" "
                 "d=\"M 0 0 L 10 0\"/>\n"
                 "<path stroke=\"#000000\" stroke-width=\"3\" stroke-linecap=\"butt\" "
                 "stroke-dasharray=\"72 9 4.5 9\" "
                 "d=\"M 10 0 L 20 0\"/>\n"
                 "<path stroke=\"#000000\" stroke-width=\"3\" stroke-linecap=\"butt\" "
                 "stroke-dasharray=\"67.5 45\" "
                 "d=\"M 20 0 L 30 0 L 40 0\"/>\n"
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 40 0 L 50 0\"/>\n"},
        BodyCase{"DashesAreLengthenedByTheWidthInForce",
                 [] {
                     // At width 1 this style is 36 9. One more width step adds 4.5 to dash and gap
                     // alike, giving 40.5 and 13.5.
                     device.dev_line_width(2);
                     device.dev_line_style(1);
                     draw_line(0, 0, 10, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"6\" stroke-linecap=\"butt\" "
                 "stroke-dasharray=\"40.5 13.5\" d=\"M 0 0 L 10 0\"/>\n"},
        BodyCase{"AWidthSetAfterTheStyleKeepsTheDashes",
                 [] {
                     // The dash lengths are worked out when the style is set, here at width 1. The
                     // later width changes stroke-width to 9 and leaves 36 9 as it was, so the
                     // order of the two calls matters.
                     device.dev_line_style(1);
                     device.dev_line_width(3);
                     draw_line(0, 0, 10, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"9\" stroke-linecap=\"butt\" "
                 "stroke-dasharray=\"36 9\" d=\"M 0 0 L 10 0\"/>\n"},
        BodyCase{"TextStandsAtTheClampedMovePoint",
                 [] {
                     draw_line(0, 0, 10, 0);
                     // Both coordinates lie outside the area of 2399 by 1874: -5 becomes 0, and
                     // 1881 becomes 1873, the last unit inside.
                     dev_move(-5, 1874 + 7);
                     device.dev_text("A");
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0\"/>\n"
                 "<text x=\"0\" y=\"1873\" fill=\"#000000\" xml:space=\"preserve\">A</text>\n"},
        BodyCase{"AMoveToThePenKeepsThePathAnotherEndsIt",
                 [] {
                     draw_line(0, 0, 10, 0);
                     // The pen is at 10 0 already, so the path stays open.
                     dev_move(10, 0);
                     draw_line(10, 0, 20, 0);
                     // This move leaves the pen's place and ends the path, so the next segment
                     // gets its own element even though it starts at 20 0, where the first path
                     // stopped.
                     dev_move(40, 40);
                     draw_line(20, 0, 30, 0);
                 },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 0 0 L 10 0 L 20 0\"/>\n"
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M 20 0 L 30 0\"/>\n"},
        BodyCase{"AfterTextTheNextSegmentStartsAfresh",
                 [] {
                     // One colour serves both elements: as the fill of the text and as the stroke
                     // of the path.
                     dev_select_color(1);
                     dev_move(10, 10);
                     device.dev_text("B");
                     // The segment starts at the very point of the text, yet it opens a path of
                     // its own.
                     draw_line(10, 10, 20, 10);
                 },
                 "<text x=\"10\" y=\"10\" fill=\"#c00000\" xml:space=\"preserve\">B</text>\n"
                 "<path stroke=\"#c00000\" stroke-width=\"3\" d=\"M 10 10 L 20 10\"/>\n"},
        BodyCase{"BlankTextWritesNothing",
                 [] {
                     dev_move(5, 5);
                     // Not even an empty text element is written for a label made of white space
                     // alone.
                     device.dev_text(" \t\r\n\v\f");
                 },
                 ""},
        BodyCase{"MarkerStrokesOutsideTheAreaKeepTheirCoordinates",
                 [] { draw_line(-20, -30, 2500, 1900); },
                 "<path stroke=\"#000000\" stroke-width=\"3\" d=\"M -20 -30 L 2500 1900\"/>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SvgDriver, AHostileLabelStaysCharacterData) {
    // XML 1.0 has no place for the control characters 01 and 1f, not even as references, so each
    // becomes a blank. The bytes e9 and ff are not valid UTF-8 here and are read as Latin-1.
    const char* label = "</svg><script>alert(\"x\")</script>&'\x01\x1f\xe9\xff";
    std::string written = body([&] {
        dev_move(100, 200);
        device.dev_text(label);
    });
    EXPECT_EQ(written,
              "<text x=\"100\" y=\"200\" fill=\"#000000\" xml:space=\"preserve\">"
              "&lt;/svg&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&apos;  "
              "\xc3\xa9\xc3\xbf</text>\n");
    ASSERT_TRUE(well_formed(file("out.svg")));
    SvgDocument doc = svg_decode(dir.read("out.svg"));
    ASSERT_EQ(doc.error, "");
    // The list of elements shows that no markup in the label became an element: after the frame
    // there is one text and no script.
    EXPECT_EQ(doc.elements, (std::vector<std::string>{"svg", "title", "rect", "g", "text"}));
    ASSERT_EQ(doc.texts.size(), 1u);
    // Decoding gives the label back, except for the two blanks and the last two characters, now in
    // UTF-8.
    EXPECT_EQ(doc.texts[0].text, "</svg><script>alert(\"x\")</script>&'  \xc3\xa9\xc3\xbf");
}

// A label that is valid UTF-8 is written as it is; any other label byte by byte as Latin-1.
TEST_F(SvgDriver, LabelsReadAsUtf8ElseAsLatin1) {
    // In the fourth label the final e9 would begin a longer UTF-8 sequence that never comes, so
    // the whole label is read as Latin-1 and even its valid pair is split: c3 becomes c3 83 and a9
    // becomes c2 a9. In the last label the character U+FFFE turns into a blank while the rest is
    // still read as UTF-8.
    struct Case {
        const char* label;
        const char* written;
    } cases[] = {
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 as typed
        {"caf\xe9", "caf\xc3\xa9"},      // Latin-1
        {"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x8d",
         "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8c\x8d"},  // beyond Latin-1
        {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},   // not UTF-8 as a whole: every byte Latin-1
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},               // an overlong form is not UTF-8
        {"a\xef\xbf\xbe<\xc3\xa9>", "a &lt;\xc3\xa9&gt;"},  // U+FFFE has no place in XML
    };
    for (const auto& c : cases) {
        svg_reset();
        std::string written = body([&] {
            dev_move(100, 200);
            device.dev_text(c.label);
        });
        EXPECT_EQ(written, std::string("<text x=\"100\" y=\"200\" fill=\"#000000\" "
                                       "xml:space=\"preserve\">") +
                               c.written + "</text>\n")
            << c.label;
        EXPECT_TRUE(well_formed(file("out.svg"))) << c.label;
    }
}

// Relative luminance of "#rrggbb" (sRGB).
double luminance(const std::string& color) {
    double sum = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        // Channel i stands at position 1 + 2 * i, after the # sign: red at 1, green at 3, blue at
        // 5.
        double c = std::stoi(color.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
        // Undoes the sRGB transfer curve, which is linear near black and a power above that. The
        // weights add up to 1, so white gives 1 and black 0.
        c = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        sum += weight[i] * c;
    }
    return sum;
}

TEST_F(SvgDriver, SixteenDistinctColoursReadableOnWhite) {
    // The returned text is not needed; the call leaves the document in out.svg, which is decoded
    // below.
    body([] {
        for (int c = -1; c <= 16; ++c) {
            dev_select_color(static_cast<std::int16_t>(c));
            // The lines lie 10 units apart, so no line starts where the last one ended and each
            // gets its own path, even where two neighbours share a colour.
            draw_line(0, 10 * (c + 1), 100, 10 * (c + 1));
        }
    });
    SvgDocument doc = svg_decode(dir.read("out.svg"));
    ASSERT_EQ(doc.error, "");
    // The sixteen colours and one number beyond each end of the range.
    ASSERT_EQ(doc.paths.size(), 18u);
    EXPECT_EQ(doc.paths[0].stroke, "#000000");              // -1 counts as 0
    EXPECT_EQ(doc.paths[1].stroke, "#000000");              // 0 is black
    EXPECT_EQ(doc.paths[17].stroke, doc.paths[16].stroke);  // 16 counts as 15
    std::set<std::string> colors;
    for (int c = 0; c < 16; ++c) {
        // Path 0 belongs to colour -1, so colour c is at c + 1.
        const std::string& stroke = doc.paths[static_cast<std::size_t>(c) + 1].stroke;
        EXPECT_EQ(stroke, palette_color(static_cast<std::int16_t>(c)).hex);
        colors.insert(stroke);
        // Contrast ratio against white, as for graphical objects: at least 3 to 1.
        EXPECT_GE(1.05 / (luminance(stroke) + 0.05), 3.0) << "colour " << c << " " << stroke;
    }
    // The set drops duplicates, so sixteen entries mean that no two colours are equal.
    EXPECT_EQ(colors.size(), 16u);
}

TEST_F(SvgDriver, NothingIsWrittenBeforeTheDeviceIsOpened) {
    // open() is never called in this test, so the driver is only reset. The output is captured
    // because writing must not go to the console either.
    testing::internal::CaptureStdout();
    dev_select_color(2);
    device.dev_line_width(2);
    device.dev_line_style(3);
    draw_line(0, 0, 10, 10);
    dev_move(3, 3);
    device.dev_text("x");
    dev_end_picture();
    dev_close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.svg"));
}

// The size question, fed on the standard input, and the drawing area it gives.
struct DialogueCase {
    const char* name;
    const char* config;   // configuration lines besides the output name
    const char* answers;  // the whole standard input
    const char* console;  // what is printed after the output notice; Q marks the question
    // Inches times 300 less one, so an answer of 7 gives 7 * 300 - 1 = 2099.
    int width, height;    // device units
};

void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

class SvgDialogue : public SvgDriver, public ::testing::WithParamInterface<DialogueCase> {};

// Copies the pattern and replaces each Q(w,h) by the full question. A capital Q therefore cannot
// stand for itself in a pattern, and each one needs its closing parenthesis.
std::string expand_questions(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != 'Q') {
            out += pattern[i];
            continue;
        }
        // Q(w,h): the question offering w by h
        std::size_t close = pattern.find(')', i);
        double w = 0, h = 0;
        std::sscanf(pattern.c_str() + i, "Q(%lf,%lf)", &w, &h);
        char text[200];
        std::snprintf(text, sizeof text,
                      "\nEnter width and height of plot area in inches \n"
                      "                                         (default, %5.3f by %5.3f): ",
                      w, h);
        out += text;
        // The loop's own step then moves past the parenthesis.
        i = close;
    }
    return out;
}

TEST_P(SvgDialogue, AsksForTheSizeAndSetsTheArea) {
    const DialogueCase& c = GetParam();
    std::string console =
        open_configured(dir, std::string(c.config) + "\n-f " + file("out.svg") + "\n", c.answers);
    dev_close();

    std::string notice = "\noutput written to " + file("out.svg") + "\n";
    // Stops the test if the notice is missing, since the substr below would throw on a console
    // text shorter than the notice.
    ASSERT_EQ(console.substr(0, notice.size()), notice);
    EXPECT_EQ(console.substr(notice.size()), expand_questions(c.console));
    // The size is read after dev_close, so closing must leave it in the device.
    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    // The longer side gets the factor 1.0 (x when the sides are equal).
    if (c.width >= c.height) {
        // At 2399 by 1874, x gets 1.0 and y gets 1874 / 2399, about 0.781.
        EXPECT_EQ(device.dev_aspect_x, 1.0);
        EXPECT_DOUBLE_EQ(device.dev_aspect_y, static_cast<double>(c.height) / c.width);
    } else {
        EXPECT_EQ(device.dev_aspect_y, 1.0);
        EXPECT_DOUBLE_EQ(device.dev_aspect_x, static_cast<double>(c.width) / c.height);
    }
    SvgDocument doc = svg_decode(dir.read("out.svg"));
    EXPECT_EQ(doc.error, "");
    EXPECT_EQ(doc.area_width, c.width);
    EXPECT_EQ(doc.area_height, c.height);
}

// Sizes are rounded to hundredths before the range is checked: 48.004 becomes 48.00 and passes,
// 48.006 becomes 48.01 and is refused, and 0.094 becomes 0.09 and is refused. A refused answer is
// dropped whole, so when the input ends after 5 0.094 the area is the default 8 by 6.25. A
// configured size out of range brings the question back in spite of the minus, and that question
// offers the default size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SvgDialogue,
    ::testing::Values(
        DialogueCase{"EndedInputTakesTheDefaults", "", "", "Q(8,6.25)", 2399, 1874},
        DialogueCase{"EmptyAnswer", "", "\n", "Q(8,6.25)", 2399, 1874},
        DialogueCase{"NoNumberKeepsTheDefaults", "", "abc\n", "Q(8,6.25)", 2399, 1874},
        DialogueCase{"OnlyTheWidth", "", "7\n", "Q(8,6.25)", 2099, 1874},
        DialogueCase{"TallerThanWide", "", "4 6\n", "Q(8,6.25)", 1199, 1799},
        DialogueCase{"Square", "", "6 6\n", "Q(8,6.25)", 1799, 1799},
        DialogueCase{"RoundedUpToTheLimit", "", "48.004 10\n", "Q(8,6.25)", 14399, 2999},
        DialogueCase{"RoundedDownToTheSmallest", "", "0.104 0.1\n", "Q(8,6.25)", 29, 29},
        DialogueCase{"WidthTooLargeIsAskedAgain", "", "48.006 5\n3 2\n",
                     "Q(8,6.25)width 48.010 outside valid range 0.1 to 48.000\nQ(8,6.25)", 899,
                     599},
        DialogueCase{"HeightTooSmallThenTheInputEnds", "", "5 0.094\n",
                     "Q(8,6.25)height 0.090 outside valid range 0.1 to 48.000\nQ(8,6.25)", 2399,
                     1874},
        DialogueCase{"ConfiguredSizeOffered", "+s 2 3", "", "Q(2,3)", 599, 899},
        DialogueCase{"ConfiguredSizeTakenWithoutAsking", "-s 2 3", "", "", 599, 899},
        DialogueCase{"HeightKeySwitchesTheQuestionOff", "-h", "", "", 2399, 1874},
        DialogueCase{"ConfiguredSizeOutOfRangeAsksAfterAll", "-s 100 100", "",
                     "width 100.000 outside valid range 0.1 to 48.000\nQ(8,6.25)", 2399, 1874}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
