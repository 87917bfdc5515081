// The PDF driver's operations, called as the viewing library calls them, checked by the document
// they write as a viewer reads it.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "device/device.h"
#include "drivers/pdf/pdf.h"
#include "drivers/shared/palette.h"
#include "tests/pdf/pdf_decode.h"
#include "tests/support/driver_session.h"
#include "tests/support/process.h"

namespace {

// Every page's content opens with these lines (on the default 8 x 6.25 inch page, 450 points
// high) and ends with "Q\n".
const std::string page_start = "q\n1 J 1 j\n0.24 0 0 -0.24 0 450 cm\n";

// The driver opened on a 8 x 6.25 inch area (2399 x 1874 units) without any question, writing
// to out.pdf in a scratch directory.
class PdfDriver : public ::testing::Test {
   protected:
    TempDir dir;
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }

    void SetUp() override {
        pdf_reset();
        default_output_name = "alpha.f";
    }
    void TearDown() override {
        pdf_reset();
        device.dev_config_file.reset();
        default_output_name.clear();
    }

    void open(const std::string& size = "8 6.25") {
        open_configured(dir, "-s " + size + "\n-f " + file("out.pdf") + "\n");
    }

    // The decoded document after `ops` have run between dev_open and dev_close.
    PdfDocument document(const std::function<void()>& ops) {
        open();
        ops();
        dev_close();
        return pdf_decode(dir.read("out.pdf"));
    }

    // What `ops` wrote into the content of the only page, between its fixed first lines and Q.
    std::string body(const std::function<void()>& ops) {
        PdfDocument doc = document(ops);
        EXPECT_EQ(doc.error, "");
        if (doc.pages.size() != 1) {
            ADD_FAILURE() << doc.pages.size() << " pages";
            return "";
        }
        const std::string& text = doc.pages[0].content;
        bool framed = text.starts_with(page_start) && text.ends_with("Q\n");
        EXPECT_TRUE(framed) << text;
        if (!framed) return text;
        return text.substr(page_start.size(), text.size() - page_start.size() - 2);
    }

    void expect_valid() {
        RunResult check = qpdf_check(file("out.pdf"));
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
};

TEST_F(PdfDriver, AnEmptyPictureIsOnePlainPageOfThePlotSize) {
    PdfDocument doc = document([] {});
    std::string bytes = dir.read("out.pdf");
    EXPECT_TRUE(bytes.starts_with("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")) << bytes;
    EXPECT_TRUE(bytes.ends_with("\n%%EOF\n"));
    ASSERT_EQ(doc.error, "");
    EXPECT_EQ(doc.version, "1.4");
    EXPECT_EQ(doc.title, "alpha");
    EXPECT_EQ(doc.producer, "ORBEL");
    EXPECT_EQ(doc.base_font, "Helvetica-Bold");
    EXPECT_EQ(doc.encoding, "WinAnsiEncoding");
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.pages[0].width, 576);
    EXPECT_EQ(doc.pages[0].height, 450);
    EXPECT_EQ(doc.pages[0].content, page_start + "Q\n");
    // Nothing refers to the time: the same calls give the same bytes.
    dev_close();  // a second close writes nothing
    EXPECT_EQ(dir.read("out.pdf"), bytes);
    pdf_reset();
    document([] {});
    EXPECT_EQ(dir.read("out.pdf"), bytes);
    expect_valid();
}

TEST_F(PdfDriver, TheTitleNamesTheDataFile) {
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
        pdf_reset();
        default_output_name = c.output_name;
        PdfDocument doc = document([] {});
        ASSERT_EQ(doc.error, "") << c.output_name;
        EXPECT_EQ(doc.title, c.title);
        expect_valid();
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

class PdfBody : public PdfDriver, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(PdfBody, WritesTheOperators) {
    EXPECT_EQ(body(GetParam().ops), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PdfBody,
    ::testing::Values(
        BodyCase{"ConnectedSegmentsShareOnePath",
                 [] {
                     draw_line(0, 0, 10, 0);
                     draw_line(10, 0, 10, 10);
                 },
                 "3 w\n0 0 m\n10 0 l\n10 10 l\nS\n"},
        BodyCase{"TheEndNearerThePenComesFirst",
                 [] {
                     draw_line(0, 0, 10, 0);
                     draw_line(20, 5, 10, 0);
                 },
                 "3 w\n0 0 m\n10 0 l\n20 5 l\nS\n"},
        BodyCase{"APenMoveStrokesAndStartsANewPath",
                 [] {
                     draw_line(0, 0, 10, 0);
                     draw_line(15, 0, 5, 0);  // both ends 5 units away: drawn as given
                 },
                 "3 w\n0 0 m\n10 0 l\nS\n15 0 m\n5 0 l\nS\n"},
        BodyCase{"AColourChangeStartsANewPath",
                 [] {
                     draw_line(0, 0, 10, 0);
                     dev_select_color(3);
                     draw_line(10, 0, 20, 0);
                     dev_select_color(3);
                     draw_line(20, 0, 30, 0);
                 },
                 "3 w\n0 0 m\n10 0 l\nS\n0 0.2 0.8 RG\n10 0 m\n20 0 l\n30 0 l\nS\n"},
        BodyCase{"AttributesAlreadyInForceDoNotSplitAPath",
                 [] {
                     draw_line(0, 0, 10, 0);
                     device.dev_line_width(0);
                     device.dev_line_width(1);
                     device.dev_line_style(0);
                     device.dev_line_style(-4);
                     dev_select_color(0);
                     dev_select_color(-3);
                     draw_line(10, 0, 20, 0);
                 },
                 "3 w\n0 0 m\n10 0 l\n20 0 l\nS\n"},
        BodyCase{"AttributesNothingIsDrawnWithWriteNothing",
                 [] {
                     device.dev_line_width(5);
                     device.dev_line_style(3);
                     dev_select_color(4);
                     device.dev_line_width(1);
                     device.dev_line_style(0);
                     dev_select_color(0);
                     draw_line(0, 0, 10, 0);
                 },
                 "3 w\n0 0 m\n10 0 l\nS\n"},
        BodyCase{"WidthsAreThreeUnitsPerStepUpTo64",
                 [] {
                     device.dev_line_width(2);
                     draw_line(0, 0, 10, 0);
                     device.dev_line_width(25);
                     draw_line(10, 0, 20, 0);
                 },
                 "6 w\n0 0 m\n10 0 l\nS\n64 w\n10 0 m\n20 0 l\nS\n"},
        BodyCase{"DashArraysFollowTheTableInDeviceUnits",
                 [] {
                     device.dev_line_style(1);
                     draw_line(0, 0, 10, 0);
                     device.dev_line_style(4);
                     draw_line(10, 0, 20, 0);
                     device.dev_line_style(12);
                     draw_line(20, 0, 30, 0);
                     device.dev_line_style(9);
                     draw_line(30, 0, 40, 0);
                     device.dev_line_style(0);
                     draw_line(40, 0, 50, 0);
                 },
                 "3 w\n[36 9] 0 d\n0 0 m\n10 0 l\nS\n"
                 "[72 9 4.5 9] 0 d\n10 0 m\n20 0 l\nS\n"
                 "[67.5 45] 0 d\n20 0 m\n30 0 l\n40 0 l\nS\n"
                 "[] 0 d\n40 0 m\n50 0 l\nS\n"},
        BodyCase{"DashesAreLengthenedByTheWidthInForce",
                 [] {
                     device.dev_line_width(2);
                     device.dev_line_style(1);
                     draw_line(0, 0, 10, 0);
                 },
                 "6 w\n[40.5 13.5] 0 d\n0 0 m\n10 0 l\nS\n"},
        BodyCase{"TextStandsUprightAtTheClampedMovePoint",
                 [] {
                     draw_line(0, 0, 10, 0);
                     dev_move(-5, 1874 + 7);
                     device.dev_text("A");
                 },
                 "3 w\n0 0 m\n10 0 l\nS\nBT /F1 54.3 Tf 1 0 0 -1 0 1873 Tm (A) Tj ET\n"},
        BodyCase{"AMoveToThePenKeepsThePathAnotherEndsIt",
                 [] {
                     draw_line(0, 0, 10, 0);
                     dev_move(10, 0);
                     draw_line(10, 0, 20, 0);
                     dev_move(40, 40);
                     draw_line(20, 0, 30, 0);
                 },
                 "3 w\n0 0 m\n10 0 l\n20 0 l\nS\n20 0 m\n30 0 l\nS\n"},
        BodyCase{"AfterTextTheNextSegmentStartsAfresh",
                 [] {
                     dev_select_color(1);
                     dev_move(10, 10);
                     device.dev_text("B");
                     device.dev_text("C");
                     draw_line(10, 10, 20, 10);
                 },
                 "0.7529 0 0 rg\nBT /F1 54.3 Tf 1 0 0 -1 10 10 Tm (B) Tj ET\n"
                 "BT /F1 54.3 Tf 1 0 0 -1 0 0 Tm (C) Tj ET\n"
                 "3 w\n0.7529 0 0 RG\n10 10 m\n20 10 l\nS\n"},
        BodyCase{"BlankTextWritesNothing",
                 [] {
                     dev_move(5, 5);
                     device.dev_text(" \t\r\n\v\f");
                 },
                 ""},
        BodyCase{"MarkerStrokesOutsideTheAreaKeepTheirCoordinates",
                 [] { draw_line(-20, -30, 2500, 1900); }, "3 w\n-20 -30 m\n2500 1900 l\nS\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PdfDriver, AHostileLabelStaysOneString) {
    const char* latin1 = ") Tj ET\r\n%%EOF\\ (\x01\xe9\xff";
    const char* utf8 =
        "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d \xe4\xb8\xad \xc3\xa9";  // € “x” 中 é
    PdfDocument doc = document([&] {
        dev_move(100, 200);
        device.dev_text(latin1);
        dev_move(100, 300);
        device.dev_text(utf8);
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 1u);
    const PdfPage& page = doc.pages[0];
    EXPECT_TRUE(page.strokes.empty());
    ASSERT_EQ(page.texts.size(), 2u);
    EXPECT_EQ(page.texts[0].bytes, ") Tj ET  %%EOF\\ (?\xe9\xff");
    EXPECT_EQ(page.texts[0].text, ") Tj ET  %%EOF\\ (?\xc3\xa9\xc3\xbf");
    EXPECT_EQ(page.texts[1].bytes, "\x80 \x93x\x94 ? \xe9");
    EXPECT_EQ(page.texts[1].text, "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d ? \xc3\xa9");
    // The content stream itself stays printable ASCII.
    for (unsigned char c : page.content)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
    // Each label stands upright at its point, at the PostScript build's 181/1000 inch.
    EXPECT_NEAR(page.texts[0].x, 100 * 0.24, 1e-9);
    EXPECT_NEAR(page.texts[0].y, 450 - 200 * 0.24, 1e-9);
    EXPECT_TRUE(page.texts[0].upright);
    EXPECT_NEAR(page.texts[0].size, 0.181 * 72, 1e-9);
    expect_valid();
}

TEST_F(PdfDriver, StrokesCarryTheStateInForce) {
    PdfDocument doc = document([] {
        device.dev_line_width(2);
        device.dev_line_style(2);
        dev_select_color(6);
        draw_line(0, 0, 300, 0);
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages[0].strokes.size(), 1u);
    const PdfStroke& s = doc.pages[0].strokes[0];
    // 300 units are one inch, 72 points; y = 0 is the page's top edge.
    EXPECT_NEAR(s.x0, 0, 1e-9);
    EXPECT_NEAR(s.y0, 450, 1e-9);
    EXPECT_NEAR(s.x1, 72, 1e-9);
    EXPECT_NEAR(s.y1, 450, 1e-9);
    EXPECT_NEAR(s.width, 6 * 0.24, 1e-9);
    // Style 2 (3 2) at width 2: (2 + 3 - 1) and (2 + 2 - 1) steps of 15/1000 inch.
    ASSERT_EQ(s.dash.size(), 2u);
    EXPECT_NEAR(s.dash[0], 4 * 0.015 * 72, 1e-9);
    EXPECT_NEAR(s.dash[1], 3 * 0.015 * 72, 1e-9);
    EXPECT_EQ(s.cap, 1);
    EXPECT_EQ(s.join, 1);
    EXPECT_EQ(s.color, (PdfColor{0x00, 0x7b, 0x7b}));
}

TEST_F(PdfDriver, TheSixteenColoursAreThoseOfThePalette) {
    PdfDocument doc = document([] {
        for (int c = -1; c <= 16; ++c) {
            dev_select_color(static_cast<std::int16_t>(c));
            draw_line(0, 10 * (c + 1), 100, 10 * (c + 1));
            dev_move(0, 10 * (c + 1));
            device.dev_text("x");
        }
    });
    ASSERT_EQ(doc.error, "");
    const PdfPage& page = doc.pages[0];
    ASSERT_EQ(page.strokes.size(), 18u);
    ASSERT_EQ(page.texts.size(), 18u);
    for (int k = 0; k < 18; ++k) {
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
        dev_end_picture();
        dev_end_picture();  // nothing drawn since: no empty page
        draw_line(0, 0, 20, 0);
    });
    ASSERT_EQ(doc.error, "");
    ASSERT_EQ(doc.pages.size(), 2u);
    // A page starts from PDF's initial state, so the attributes in force are set again.
    EXPECT_EQ(doc.pages[0].content, page_start + "9 w\n0 0.4784 0 RG\n0 0 m\n10 0 l\nS\nQ\n");
    EXPECT_EQ(doc.pages[1].content, page_start + "9 w\n0 0.4784 0 RG\n0 0 m\n20 0 l\nS\nQ\n");
    expect_valid();
}

TEST_F(PdfDriver, NothingIsWrittenBeforeTheDeviceIsOpened) {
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

// WinAnsiEncoding as the PDF reference defines it: ASCII from 32 to 126, Latin-1 from 160 to
// 255, and these characters at 128 to 159.
TEST(PdfWinAnsi, EveryCodeOfTheEncodingRowByRow) {
    const struct {
        int code;
        char32_t character;
    } high[] = {
        {0x80, 0x20ac}, {0x82, 0x201a}, {0x83, 0x0192}, {0x84, 0x201e}, {0x85, 0x2026},
        {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02c6}, {0x89, 0x2030}, {0x8a, 0x0160},
        {0x8b, 0x2039}, {0x8c, 0x0152}, {0x8e, 0x017d}, {0x91, 0x2018}, {0x92, 0x2019},
        {0x93, 0x201c}, {0x94, 0x201d}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
        {0x98, 0x02dc}, {0x99, 0x2122}, {0x9a, 0x0161}, {0x9b, 0x203a}, {0x9c, 0x0153},
        {0x9e, 0x017e}, {0x9f, 0x0178},
    };
    for (const auto& row : high) {
        EXPECT_EQ(pdf_win_ansi_code(row.character), row.code) << std::hex << row.code;
        EXPECT_EQ(win_ansi_character(static_cast<unsigned char>(row.code)), row.character);
    }
    for (char32_t c = 0x20; c <= 0x7e; ++c)
        EXPECT_EQ(pdf_win_ansi_code(c), static_cast<int>(c));
    for (char32_t c = 0xa0; c <= 0xff; ++c)
        EXPECT_EQ(pdf_win_ansi_code(c), static_cast<int>(c));
    // Control characters, the codes the encoding leaves unused, and what lies beyond it.
    for (char32_t c : {0x00u, 0x01u, 0x09u, 0x1fu, 0x7fu, 0x80u, 0x81u, 0x8du, 0x9fu, 0x100u,
                       0x4e2du, 0xfffdu, 0x1f30du})
        EXPECT_EQ(pdf_win_ansi_code(c), -1) << std::hex << static_cast<unsigned>(c);
}

// The size question, fed on the standard input, and the page and drawing area it gives.
struct DialogueCase {
    const char* name;
    const char* config;              // configuration lines besides the output name
    const char* answers;             // the whole standard input
    double page_width, page_height;  // points
    int width, height;               // device units
};

void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

class PdfDialogue : public PdfDriver, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(PdfDialogue, TheAnswerIsThePageSize) {
    const DialogueCase& c = GetParam();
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
    EXPECT_NEAR(doc.pages[0].strokes[0].y0, c.page_height, 1e-9);
}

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
