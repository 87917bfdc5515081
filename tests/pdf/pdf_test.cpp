// The PDF driver's operations, called as the viewing library calls them, checked by the document
// they write as a viewer reads it.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "device/device.h"
#include "drivers/pdf/pdf.h"
#include "drivers/shared/palette.h"
#include "tests/support/driver_session.h"
#include "tests/support/pdf_decode.h"
#include "tests/support/process.h"

namespace {

constexpr double points_per_unit = 72.0 / 300;

// The buffer holds exactly "#", six digits and the terminating null, so a component must stay
// within 0 to 255; a larger one would need a third digit and cut the text short.
std::string hex(const PdfColor& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

// Rounds to a tenth of a unit, so that the decimals of the file do not show in the expected
// strings: 0.72 points become "3" and 1.08 points "4.5". Adding 0.0 turns a negative zero into a
// plain one, which would otherwise print as "-0".
std::string units(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(points / points_per_unit * 10) / 10 + 0.0);
    return text;
}

// The page's strokes and labels in device units (x right, y down from the top edge), one line
// per painted path: "w<width> <colour> <cap>[ dash lengths]: x y, x y, ...", a "|" where the
// path moves; and one line per label: "text <colour> x y: characters".
std::string describe(const PdfPage& page) {
    std::string out;
    // Zero stands for "no path yet", so the first stroke gets its header only because path numbers
    // in the decoded page are not zero. The same value decides about the final line break.
    int path = 0;
    double pen_x = 0, pen_y = 0;
    auto point = [&](double x, double y) {
        out += units(x);
        out += ' ';
        // Flips the axis: on a page 450 points high, y = 450 is printed as 0 and y = 426 as 100.
        out += units(page.height - y);
    };
    for (const auto& s : page.strokes) {
        // Width, colour, cap and dashes are taken from the first stroke of a path, as a path is
        // painted with one set of attributes. Later strokes of it add only points.
        if (s.path != path) {
            if (path) out += '\n';
            path = s.path;
            out += 'w';
            out += units(s.width);
            out += ' ';
            out += hex(s.color);
            // Only cap 1, the round cap of PDF, is told apart; any other value reads as "butt".
            out += s.cap == 1 ? " round" : " butt";
            for (double d : s.dash) {
                out += ' ';
                out += units(d);
            }
            out += ": ";
            // The start point is written only here and after a move. A connected stroke adds just
            // its end, so two joined segments give three points.
            point(s.x0, s.y0);
        } else if (s.x0 != pen_x || s.y0 != pen_y) {
            // The comparison is exact, without a tolerance: a start that differs at all from the
            // previous end counts as a move, even if both would print alike.
            out += " | ";
            point(s.x0, s.y0);
        }
        out += ", ";
        point(s.x1, s.y1);
        pen_x = s.x1;
        pen_y = s.y1;
    }
    // Ends the last path's line. A page without strokes gets no line break, so an empty page gives
    // an empty string.
    if (path) out += '\n';
    // Labels come after all the paths, whatever the order of drawing was. An expected string
    // therefore says nothing about whether a label was drawn before or after a stroke.
    for (const auto& t : page.texts) {
        out += "text ";
        out += hex(t.color);
        out += ' ';
        point(t.x, t.y);
        out += ": ";
        out += t.text;
        out += '\n';
    }
    return out;
}

// The driver opened on a 8 x 6.25 inch area (2399 x 1874 units) without any question, writing
// to out.pdf in a scratch directory.
class PdfDriver : public ::testing::Test {
   protected:
    TempDir dir;
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }

    void SetUp() override {
        // The device is shared by the whole process, so each test starts from a reset one rather
        // than from what an earlier test left.
        pdf_reset();
        // The name of the data file, from which the document's title is taken: "alpha.f" gives
        // "alpha".
        default_output_name = "alpha.f";
    }
    void TearDown() override {
        pdf_reset();
        // The configuration file's name outlives pdf_reset, so it has to be dropped separately, or
        // the next test would start with a name from this one's directory.
        device.dev_config_file.reset();
        default_output_name.clear();
    }

    void open(const std::string& config = "") {
        // The size line keeps the driver from asking on the standard input. Extra configuration
        // lines come last, each with its own line break. At 300 units to the inch, 8 by 6.25
        // inches are 2400 by 1875 units, whose highest coordinates are 2399 and 1874.
        open_configured(dir, "-s 8 6.25\n-f " + file("out.pdf") + "\n" + config);
    }

    // The decoded document after `ops` have run between dev_open and dev_close.
    PdfDocument document(const std::function<void()>& ops, const std::string& config = "") {
        open(config);
        ops();
        // The file is complete only after the close, so reading it must wait until then. A second
        // call in one test writes the same out.pdf again and needs a pdf_reset before it.
        dev_close();
        return pdf_decode(dir.read("out.pdf"));
    }

    // What `ops` drew on the only page, as describe gives it.
    std::string body(const std::function<void()>& ops) {
        PdfDocument doc = document(ops);
        EXPECT_EQ(doc.error, "");
        // The error check above does not stop the function, so the page count is tested before
        // pages[0] is touched. The failure is recorded here, which keeps the empty result from
        // passing where an empty body is expected.
        if (doc.pages.size() != 1) {
            ADD_FAILURE() << doc.pages.size() << " pages";
            return "";
        }
        return describe(doc.pages[0]);
    }

    // Has qpdf judge the file independently of the decoder used elsewhere. It looks at out.pdf on
    // disk, so the device must have been closed before.
    void expect_valid() {
        RunResult check = qpdf_check(file("out.pdf"));
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
};

// The reset takes the device back to its linked description, the size and aspect placeholders
// included; the name of the configuration file stays.
TEST_F(PdfDriver, ResetRestoresTheLinkedDescription) {
    // Opening sets the device to 2399 by 1874 first, so that the 2400 and 1875 found afterwards
    // can only come from the reset.
    open();
    dev_close();
    pdf_reset();
    expect_linked_description(2400, 1875, 1.0, 0.72, file("test.cfg"));
}

TEST_F(PdfDriver, AnEmptyPictureIsOnePlainWhitePageOfThePlotSize) {
    PdfDocument doc = document([] {});
    // Kept as a reference for the comparisons below, which read the same file name after a second
    // close and after a second run.
    std::string bytes = dir.read("out.pdf");
    EXPECT_TRUE(bytes.starts_with("%PDF-1.4\n")) << bytes;
    ASSERT_EQ(doc.error, "");
    EXPECT_EQ(doc.version, "1.4");
    EXPECT_EQ(doc.title, "alpha");
    EXPECT_EQ(doc.creator, "ORBEL");
    EXPECT_FALSE(doc.dated);
    ASSERT_EQ(doc.pages.size(), 1u);
    // 8 inches by 72 points are 576, and 6.25 by 72 are 450.
    EXPECT_EQ(doc.pages[0].width, 576);
    EXPECT_EQ(doc.pages[0].height, 450);
    EXPECT_EQ(describe(doc.pages[0]), "");
    ASSERT_EQ(doc.pages[0].fills.size(), 1u);
    const PdfFill& f = doc.pages[0].fills[0];
    EXPECT_EQ(hex(f.color), "#ffffff");
    // The white rectangle may reach beyond the page but must not leave a strip of it uncovered,
    // hence inequalities instead of the exact corners.
    EXPECT_TRUE(f.x0 <= 0 && f.y0 <= 0 && f.x1 >= 576 && f.y1 >= 450);
    // Nothing refers to the time: the same calls give the same bytes.
    dev_close();  // a second close writes nothing
    EXPECT_EQ(dir.read("out.pdf"), bytes);
    // A full reset before the second run, so that equal bytes also show that no state from the
    // first run leaks into the file.
    pdf_reset();
    document([] {});
    EXPECT_EQ(dir.read("out.pdf"), bytes);
    expect_valid();
}

TEST_F(PdfDriver, WithoutABackgroundNothingIsPaintedUnderThePicture) {
    // A line is drawn so that the missing fill is seen on a page that does have content.
    PdfDocument doc = document([] { draw_line(0, 0, 10, 0); }, "-b none\n");
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].fills.empty());
    EXPECT_EQ(doc.pages[0].strokes.size(), 1u);
}

TEST_F(PdfDriver, TheTitleNamesTheDataFile) {
    // Only the last ".f" goes from the name. The third case has unbalanced parentheses and a
    // backslash, which need escaping in a PDF string. A lone \xe9 is not valid UTF-8 and is read
    // as Latin-1, while \xc3\xa9 is valid and stays as it is. The four-byte character lies outside
    // the basic plane, and "..f" leaves just a dot, for which a general title is used.
    struct Case {
        const char* output_name;
        const char* title;  // UTF-8
    } cases[] = {
        {"alpha.f", "alpha"},
        {"", "standard input"},
        {"a(b)\\c).f", "a(b)\\c)"},
        {"caf\xe9.f", "caf\xc3\xa9"},      // Latin-1
        {"caf\xc3\xa9.f", "caf\xc3\xa9"},  // UTF-8
        {"\xf0\x9f\x8c\x8d.f", "\xf0\x9f\x8c\x8d"},
        {"..f", "ORBEL picture"},
    };
    for (const auto& c : cases) {
        // The fixture's reset runs once for the whole test, not once per case, so the loop has to
        // do it before each new opening.
        pdf_reset();
        default_output_name = c.output_name;
        PdfDocument doc = document([] {});
        ASSERT_EQ(doc.error, "") << c.output_name;
        EXPECT_EQ(doc.title, c.title);
        expect_valid();
    }
}

// The strokes of markers are pieces of one path, 64 pieces to a stroke.
TEST_F(PdfDriver, SixtyFivePiecesAreTwoStrokes) {
    // Piece i runs from 10i to 10i + 5, so the next one starts 5 units further on and cannot join
    // it. Its given start is also the nearer end, so no piece is turned round.
    PdfDocument doc = document([] {
        for (int i = 0; i < 65; ++i)
            draw_line(static_cast<std::int16_t>(10 * i), 0, static_cast<std::int16_t>(10 * i + 5),
                      0);
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    // Two different counts: strokes holds one entry per segment, 65 here, while strokes_painted
    // counts the painting operations, one for the first 64 pieces and one for the last.
    EXPECT_EQ(doc.pages[0].strokes.size(), 65u);
    EXPECT_EQ(doc.pages[0].strokes_painted, 2);
}

// One row of the table below: ops runs on a freshly opened device, and body must equal describe's
// text to the last line break. The name becomes part of the test's name, so it has to be unique
// and free of blanks and punctuation.
struct BodyCase {
    const char* name;
    std::function<void()> ops;
    const char* body;
};

// GoogleTest finds this by the argument's type and prints the name in its messages; without it a
// struct holding a std::function would appear as raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class PdfBody : public PdfDriver, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(PdfBody, DrawsThePaths) {
    EXPECT_EQ(body(GetParam().ops), GetParam().body);
}

// In the expected strings a width step is 3 units, so the plain line is "w3", and a dash step is
// 15/1000 inch or 4.5 units.
INSTANTIATE_TEST_SUITE_P(
    Operations, PdfBody,
    ::testing::Values(BodyCase{"ConnectedSegmentsShareOnePath",
                               [] {
                                   // The second segment starts where the first ended, so the point
                                   // 10 0 appears once and no "|" is written.
                                   draw_line(0, 0, 10, 0);
                                   draw_line(10, 0, 10, 10);
                               },
                               "w3 #000000 round: 0 0, 10 0, 10 10\n"},
                      BodyCase{"TheEndNearerThePenComesFirst",
                               [] {
                                   draw_line(0, 0, 10, 0);
                                   // The second end, 10 0, is where the pen stands, so the segment
                                   // is drawn backwards and 20 5 becomes its end.
                                   draw_line(20, 5, 10, 0);
                               },
                               "w3 #000000 round: 0 0, 10 0, 20 5\n"},
                      BodyCase{"APenMoveStartsANewPieceOfThePath",
                               [] {
                                   draw_line(0, 0, 10, 0);
                                   // The pen is at x = 10, with the ends at 15 and 5. A tie keeps
                                   // the order of the arguments, and the pen has to move, hence
                                   // the "|".
                                   draw_line(15, 0, 5,
                                             0);  // both ends 5 units away: drawn as given
                               },
                               "w3 #000000 round: 0 0, 10 0 | 15 0, 5 0\n"},

                      BodyCase{"AColourChangeStartsANewPath",
                               [] {
                                   draw_line(0, 0, 10, 0);
                                   dev_select_color(3);
                                   draw_line(10, 0, 20, 5);
                                   // Selecting the colour already in force must not cut the path:
                                   // both blue segments stay on one line.
                                   dev_select_color(3);
                                   draw_line(20, 5, 30, 0);
                               },
                               "w3 #000000 round: 0 0, 10 0\nw3 #0033cc round: 10 0, 20 5, 30 0\n"},
                      BodyCase{"AttributesAlreadyInForceDoNotSplitAPath",
                               [] {
                                   draw_line(0, 0, 10, 0);
                                   // Widths 0 and 1 both mean the thinnest line, styles 0 and -4
                                   // both a solid one, and colours 0 and -3 both black. None of
                                   // the calls changes what is in force, so the path goes on.
                                   device.dev_line_width(0);
                                   device.dev_line_width(1);
                                   device.dev_line_style(0);
                                   device.dev_line_style(-4);
                                   dev_select_color(0);
                                   dev_select_color(-3);
                                   draw_line(10, 0, 20, 5);
                               },
                               "w3 #000000 round: 0 0, 10 0, 20 5\n"},
                      BodyCase{"AttributesNothingIsDrawnWithChangeNothing",
                               [] {
                                   // The attributes are changed and set back before anything is
                                   // drawn, so neither an empty path nor a trace of the other
                                   // settings may appear.
                                   device.dev_line_width(5);
                                   device.dev_line_style(3);
                                   dev_select_color(4);
                                   device.dev_line_width(1);
                                   device.dev_line_style(0);
                                   dev_select_color(0);
                                   draw_line(0, 0, 10, 0);
                               },
                               "w3 #000000 round: 0 0, 10 0\n"},
                      BodyCase{"WidthsAreThreeUnitsPerStepUpTo64",
                               [] {
                                   device.dev_line_width(2);
                                   draw_line(0, 0, 10, 0);
                                   // 25 steps would be 75 units; the limit makes them 64.
                                   device.dev_line_width(25);
                                   draw_line(10, 0, 20, 0);
                               },
                               "w6 #000000 round: 0 0, 10 0\nw64 #000000 round: 10 0, 20 0\n"},
                      // Dashed paths have butt caps, so that each dash and gap keeps its length.
                      BodyCase{"DashArraysFollowTheTableInDeviceUnits",
                               [] {
                                   // Style 1 gives 8 and 2 steps of 4.5 units, 36 and 9. Style 4
                                   // gives 16, 2, 1 and 2 steps, 72 9 4.5 9.
                                   device.dev_line_style(1);
                                   draw_line(0, 0, 10, 0);
                                   device.dev_line_style(4);
                                   draw_line(10, 0, 20, 0);
                                   device.dev_line_style(12);
                                   draw_line(20, 0, 30, 5);
                                   // Style 9 has the same dashes as style 12, 15 and 10 steps, so
                                   // the change between them leaves the path whole and 30 5 is an
                                   // inner point of it.
                                   device.dev_line_style(9);
                                   draw_line(30, 5, 40, 0);
                                   device.dev_line_style(0);
                                   draw_line(40, 0, 50, 0);
                               },
                               "w3 #000000 butt 36 9: 0 0, 10 0\n"
                               "w3 #000000 butt 72 9 4.5 9: 10 0, 20 0\n"
                               "w3 #000000 butt 67.5 45: 20 0, 30 5, 40 0\n"
                               "w3 #000000 round: 40 0, 50 0\n"},
                      BodyCase{"DashesAreLengthenedByTheWidthInForce",
                               [] {
                                   // The width is set before the style. Width 2 adds one step to
                                   // every dash and gap: 36 becomes 40.5 and 9 becomes 13.5.
                                   device.dev_line_width(2);
                                   device.dev_line_style(1);
                                   draw_line(0, 0, 10, 0);
                               },
                               "w6 #000000 butt 40.5 13.5: 0 0, 10 0\n"},
                      BodyCase{"AWidthSetAfterTheStyleKeepsTheDashes",
                               [] {
                                   device.dev_line_style(1);
                                   device.dev_line_width(3);
                                   draw_line(0, 0, 10, 0);
                               },
                               "w9 #000000 butt 36 9: 0 0, 10 0\n"},
                      BodyCase{"TextStandsAtTheClampedMovePoint",
                               [] {
                                   draw_line(0, 0, 10, 0);
                                   // -5 is brought to 0 and 1881 to 1873, one less than the device
                                   // height of 1874.
                                   dev_move(-5, 1874 + 7);
                                   device.dev_text("A");
                               },
                               "w3 #000000 round: 0 0, 10 0\ntext #000000 0 1873: A\n"},
                      BodyCase{"AMoveToThePenKeepsThePathAnotherEndsIt",
                               [] {
                                   draw_line(0, 0, 10, 0);
                                   dev_move(10, 0);
                                   draw_line(10, 0, 20, 5);
                                   // This move leaves the pen's position and so ends the path. The
                                   // next segment begins at 20 5, where the last one stopped, yet
                                   // it opens a new path with its own header.
                                   dev_move(40, 40);
                                   draw_line(20, 5, 30, 0);
                               },
                               "w3 #000000 round: 0 0, 10 0, 20 5\nw3 #000000 round: 20 5, 30 0\n"},
                      BodyCase{"AfterTextTheNextSegmentStartsAfresh",
                               [] {
                                   dev_select_color(1);
                                   dev_move(10, 10);
                                   device.dev_text("B");
                                   // No move precedes the second label. The first one has used up
                                   // the move point, so C stands at 0 0 and not at 10 10 or behind
                                   // B.
                                   device.dev_text("C");
                                   draw_line(10, 10, 20, 10);
                               },
                               "w3 #c00000 round: 10 10, 20 10\n"
                               "text #c00000 10 10: B\ntext #c00000 0 0: C\n"},
                      BodyCase{"BlankTextDrawsNothing",
                               [] {
                                   dev_move(5, 5);
                                   // Tabs, line breaks and form feeds count as blanks too; a label
                                   // of nothing else leaves no text object at all.
                                   device.dev_text(" \t\r\n\v\f");
                               },
                               ""},
                      BodyCase{"MarkerStrokesOutsideTheAreaKeepTheirCoordinates",
                               [] { draw_line(-20, -30, 2500, 1900); },
                               "w3 #000000 round: -20 -30, 2500 1900\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Labels in any script come back as typed, in fonts embedded in the file; Latin-1 bytes are read
// as Latin-1, control characters are blanks.
TEST_F(PdfDriver, LabelsInEveryScriptAreTextInEmbeddedFonts) {
    // Each pair is the bytes handed to the driver and the UTF-8 expected back. Some literals are
    // split before a "d", because that letter is a hexadecimal digit and would otherwise be read
    // as part of the \x escape in front of it.
    const char* labels[][2] = {
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "\xc5\x81\xc3\xb3"
         "d\xc5\xba"},                                             // Łódź
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // 日本
        {"Z\xfcrich", "Z\xc3\xbcrich"},                            // Latin-1
        {"a\x01(b)\\", "a (b)\\"},
        {"\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d", "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d"},
    };
    PdfDocument doc = document([&] {
        int y = 100;
        for (const auto& label : labels) {
            dev_move(100, y);
            device.dev_text(label[0]);
            y += 100;
        }
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    const PdfPage& page = doc.pages[0];
    // Stops here on a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(page.texts.size(), std::size(labels));
    for (std::size_t k = 0; k < std::size(labels); ++k) {
        EXPECT_EQ(page.texts[k].text, labels[k][1]);
        // At its point, upright, at the PostScript build's 181/1000 inch.
        EXPECT_NEAR(page.texts[k].x, 100 * points_per_unit, 1e-3);
        // Label k was placed at y = 100 + 100k units, which is 24 points further down each time:
        // 426 for the first, 402 for the second.
        EXPECT_NEAR(page.texts[k].y, 450 - (100 + 100 * k) * points_per_unit, 1e-3);
        EXPECT_TRUE(page.texts[k].upright);
        EXPECT_NEAR(page.texts[k].size, 0.181 * 72, 1e-3);
    }
    // Without a font the loop would check nothing and fonts[0] would not exist.
    ASSERT_FALSE(doc.fonts.empty());
    for (const auto& f : doc.fonts) {
        EXPECT_TRUE(f.embedded) << f.base_font;
        // The ToUnicode map is what lets a reader turn glyph codes back into characters for
        // searching and copying.
        EXPECT_TRUE(f.to_unicode) << f.base_font;
    }
    // The Latin labels are in a bold font with Helvetica's metrics.
    EXPECT_NE(doc.fonts[0].base_font.find("Bold"), std::string::npos) << doc.fonts[0].base_font;
    expect_valid();
}

TEST_F(PdfDriver, StrokesCarryTheStateInForce) {
    PdfDocument doc = document([] {
        // Width before style, because the dash lengths are worked out from the width in force when
        // the style is set.
        device.dev_line_width(2);
        device.dev_line_style(2);
        dev_select_color(6);
        draw_line(0, 0, 300, 0);
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages[0].strokes.size(), 1u);
    const PdfStroke& s = doc.pages[0].strokes[0];
    // 300 units are one inch, 72 points; y = 0 is the page's top edge.
    EXPECT_NEAR(s.x0, 0, 1e-3);
    EXPECT_NEAR(s.y0, 450, 1e-3);
    EXPECT_NEAR(s.x1, 72, 1e-3);
    EXPECT_NEAR(s.y1, 450, 1e-3);
    // Width 2 is 6 units of 0.24 points, 1.44 points.
    EXPECT_NEAR(s.width, 6 * 0.24, 1e-6);
    // Style 2 (3 2) at width 2: (2 + 3 - 1) and (2 + 2 - 1) steps of 15/1000 inch.
    ASSERT_EQ(s.dash.size(), 2u);
    // The gap and dash steps are 1.08 points each, so the lengths are 4.32 and 3.24 points.
    EXPECT_NEAR(s.dash[0], 4 * 0.015 * 72, 1e-6);
    EXPECT_NEAR(s.dash[1], 3 * 0.015 * 72, 1e-6);
    // In PDF, cap 0 is butt and join 1 is round: the ends of a dashed line are cut square while
    // its corners stay rounded.
    EXPECT_EQ(s.cap, 0);
    EXPECT_EQ(s.join, 1);
    EXPECT_EQ(s.color, (PdfColor{0x00, 0x7b, 0x7b}));
}

TEST_F(PdfDriver, TheSixteenColoursAreThoseOfThePalette) {
    PdfDocument doc = document([] {
        // Goes one step past each end of the range 0 to 15, so that the driver must treat a colour
        // number outside it just as palette_color does.
        for (int c = -1; c <= 16; ++c) {
            dev_select_color(static_cast<std::int16_t>(c));
            // Below the top edge, so that each label is on the page.
            draw_line(0, 100 + 10 * c, 100, 100 + 10 * c);
            dev_move(0, 100 + 10 * c);
            device.dev_text("x");
        }
    });
    ASSERT_EQ(doc.error, "");
    const PdfPage& page = doc.pages[0];
    ASSERT_EQ(page.strokes.size(), 18u);
    ASSERT_EQ(page.texts.size(), 18u) << describe(page);
    for (int k = 0; k < 18; ++k) {
        // Entry k was drawn with colour k - 1, as the drawing loop began at -1; 18 entries stand
        // for colours -1 to 16.
        const PaletteColor& p = palette_color(static_cast<std::int16_t>(k - 1));
        PdfColor expected{p.red, p.green, p.blue};
        EXPECT_EQ(page.strokes[static_cast<std::size_t>(k)].color, expected) << p.name;
        EXPECT_EQ(page.texts[static_cast<std::size_t>(k)].color, expected) << p.name;
    }
}

TEST_F(PdfDriver, EachPictureIsAPageOfItsOwn) {
    PdfDocument doc = document([] {
        dev_select_color(2);
        device.dev_line_width(3);
        draw_line(0, 0, 10, 0);
        // Ends the first page. The second page has no such call of its own and is finished by
        // dev_close.
        dev_end_picture();
        dev_end_picture();  // nothing drawn since: no empty page
        draw_line(0, 0, 20, 0);
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 2u);
    // The attributes in force carry over to the next page.
    EXPECT_EQ(describe(doc.pages[0]), "w9 #007a00 round: 0 0, 10 0\n");
    EXPECT_EQ(describe(doc.pages[1]), "w9 #007a00 round: 0 0, 20 0\n");
    expect_valid();
}

TEST_F(PdfDriver, NothingIsWrittenBeforeTheDeviceIsOpened) {
    // Every operation now runs on a device that has only been reset, never opened, and must pass
    // without output. The capture has to be ended by GetCapturedStdout below, which also returns
    // the text.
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
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.pdf"));
}

// The size question, fed on the standard input, and the page and drawing area it gives.
struct DialogueCase {
    const char* name;
    const char* config;              // configuration lines besides the output name
    // An empty string means that the input ends at once, not that an empty line is typed.
    const char* answers;             // the whole standard input
    double page_width, page_height;  // points
    // The highest coordinates, one less than the size in units: 8 inches are 2400 units and give
    // 2399.
    int width, height;               // device units
};

void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

class PdfDialogue : public PdfDriver, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(PdfDialogue, TheAnswerIsThePageSize) {
    const DialogueCase& c = GetParam();
    // Calls open_configured itself, as open() would put in a size line and so suppress the
    // question under test.
    open_configured(dir, std::string(c.config) + "\n-f " + file("out.pdf") + "\n", c.answers);
    draw_line(0, 0, 10, 0);
    dev_close();

    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    PdfDocument doc = pdf_decode(dir.read("out.pdf"));
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_DOUBLE_EQ(doc.pages[0].width, c.page_width);
    EXPECT_DOUBLE_EQ(doc.pages[0].height, c.page_height);
    // Device y = 0 is the top edge of the page.
    ASSERT_EQ(doc.pages[0].strokes.size(), 1u);
    // The line was drawn at device y = 0, so its height in points must be the page's. A page size
    // and a drawing area that disagree would show here.
    EXPECT_NEAR(doc.pages[0].strokes[0].y0, c.page_height, 1e-3);
}

// 2.004 by 1.006 is taken as 2.00 by 1.01 inches: 1.01 gives 72.72 points and 303 units, hence
// 302. A width of 48 is accepted but 48.006 is not; the question is then put again and the second
// line, 3 2, counts.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PdfDialogue,
    ::testing::Values(
        DialogueCase{"EndedInputTakesTheDefaults", "", "", 576, 450, 2399, 1874},
        DialogueCase{"TallerThanWide", "", "4 6\n", 288, 432, 1199, 1799},
        DialogueCase{"RoundedToHundredths", "", "2.004 1.006\n", 144, 72.72, 599, 302},
        DialogueCase{"TheSmallest", "", "0.1 0.1\n", 7.2, 7.2, 29, 29},
        DialogueCase{"TheLargest", "", "48 48\n", 3456, 3456, 14399, 14399},
        DialogueCase{"TooWideIsAskedAgain", "", "48.006 5\n3 2\n", 216, 144, 899, 599},
        DialogueCase{"ConfiguredSizeTakenWithoutAsking", "-s 2 3", "", 144, 216, 599, 899}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
