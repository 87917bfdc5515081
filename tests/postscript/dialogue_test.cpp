// dev_open of the PostScript driver: the setup dialogue, the output file, the page geometry and
// the file's prologue.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "device/device.h"
#include "tests/postscript/driver_run.h"
#include "tests/support/ps_decode.h"

namespace {

// The body of every run: reports what dev_open put into the device description.
void report_description() {
    // The numbers go to the standard error stream because the dialogue prints on standard output,
    // so the tests can compare each stream by itself. "%.17g" gives enough digits to bring a
    // double back exactly, so comparing the text compares the aspect ratios bit for bit.
    std::fprintf(stderr, "%d %d %.17g %.17g\n", device.dev_width, device.dev_height,
                 device.dev_aspect_x, device.dev_aspect_y);
}

// Builds the line that report_description prints, so both format strings must stay identical. The
// two aspect values must be computed by the caller with the same division as the driver, since a
// difference in the last bit changes the text.
std::string description(int width, int height, double ax, double ay) {
    char text[120];
    // Two ints take at most 22 characters and two doubles at most 48, so 120 bytes hold the line;
    // snprintf would cut a longer text, not overrun the buffer.
    std::snprintf(text, sizeof text, "%d %d %.17g %.17g\n", width, height, ax, ay);
    return text;
}

// True when the pieces occur in `text` in this order; `why` names the first one missing.
bool in_order(const std::string& text, const std::vector<std::string>& pieces, std::string& why) {
    // Position from which the next piece is searched; it moves forward past each match and never
    // goes back.
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        std::size_t found = text.find(piece, at);
        if (found == std::string::npos) {
            // `why` is set on failure alone; after a successful call it keeps what the caller had
            // in it.
            why = "missing (in order): \"" + piece + "\"";
            return false;
        }
        // Continuing after the match, not at its start, means that a piece listed twice must occur
        // twice in the text. ProposalRefusedThenTypedSizeAccepted depends on this to show that the
        // size is refused two times.
        at = found + piece.size();
    }
    return true;
}

// Gives the file to Ghostscript, so that a file with the expected text must also be a program the
// interpreter accepts. EXPECT is used, not ASSERT, so a failure shows the interpreter's messages
// and the calling test goes on.
void expect_renders(const std::filesystem::path& file) {
    GsResult gs = gs_render(file);
    EXPECT_TRUE(gs.ok) << gs.messages;
}

// The file after opening with default answers, compared byte for byte, so blanks at line ends
// count. The figures hang together: a plot of 8.000 by 6.250 inches at 300 pixels per inch gives
// 2399 by 1874, one less than 2400 and 1875, and 2399 / 300 is the 7.997 shown as plot width. In
// setorigin, 7.375 is the top margin 1.125 plus the height 6.250, and 1.500 is the left margin.
// The scale 0.072 is 72 points divided by 1000 units.
const char* const default_prologue =
    "%!PS-Adobe-2.0\n"
    "%%Creator: ORBEL PostScript driver\n"
    "%%Title:   VECTO PostScript Output\n"
    "%%BoundingBox: 0 0 612 792\n"
    "%%Pages: 1\n"
    "%%EndComments\n"
    "%\n"
    "% VECTO PostScript driver version 1.46\n"
    "%\n"
    "% This file is a printout from VECTO intended for a PostScript printer. \n"
    "% It was written by the PostScript driver of ORBEL, which plots three-\n"
    "% dimensional vector data together with a sphere. The drawing below is\n"
    "% made of moveto and lineto paths and labels in a coordinate system of\n"
    "% 1/1000 inch whose origin is the lower left corner of the plot area,\n"
    "% using the one-letter abbreviations that the prologue defines.\n"
    "%\n"
    "% The file includes the structure comments that a label-adding tool\n"
    "% requires, so such a tool can be used to add labels to the plot.\n"
    "%\n"
    "% ------------------------ Prologue  -------------------------------\n"
    "%   A tool that converts typeset documents to PostScript can find the\n"
    "%   part of this plot to incorporate into a document by the structure\n"
    "%   comment that follows; the plot extends from it to the matching end\n"
    "%   comment after the drawing.\n"
    "%begin(plot)\n"
    "\n"
    "%Abbreviations\n"
    "/cpt  /currentpoint   load   def\n"
    "/l    /lineto         load   def\n"
    "/m    /moveto         load   def\n"
    "/sd   /setdash        load   def\n"
    "/sf   /setfont        load   def\n"
    "/sg   /setgray        load   def\n"
    "/st   /stroke         load   def\n"
    "\n"
    "/inch { 72 mul } def\n"
    "/linethick 10 def     %default line thickness\n"
    "\n"
    "/setorigin { 7.375 inch 1.500 inch translate \n"
    "             90 rotate \n"
    "             0 0 m  } def \n"
    "\n"
    "% landscape orientation\n"
    "\n"
    "%   left margin: 1.500 in =  3.81 cm\n"
    "%    plot width: 7.997 in = 20.31 cm =  2399 pixels\n"
    "%  right margin: 1.500 in =  3.81 cm\n"
    "\n"
    "%    top margin: 1.125 in =  2.86 cm\n"
    "%   plot height: 6.247 in = 15.87 cm =  1874 pixels\n"
    "% bottom margin: 1.125 in =  2.86 cm\n"
    "\n"
    "%FontDefinitions\n"
    "/font0 /Helvetica-Bold findfont 181 scalefont def\n"
    "%EndFonts\n"
    "%%EndProlog\n"
    "%%BeginSetup\n"
    "gsave\n"
    "statusdict /jobname (VECTO) put\n"
    "statusdict /waittimeout 30 put\n"
    "newpath\n"
    "setorigin\n"
    "0.072 0.072 scale                % set scale to 1/1000 inch\n"
    "linethick setlinewidth\n"
    "%%EndSetup\n"
    "%StartLabels\n"
    "%EndLabels\n"
    "\n"
    "%StartGraph\n"
    "[] 0 sd \n"
    "0 sg \n"
    "% initialization complete\n";

TEST(PostScriptOpen, DefaultRunAsksEverythingAndWritesTheWholeFile) {
    DriverRun r;
    // One empty line for each question: orientation, margins, size. An empty answer takes the
    // default that the prompt offers.
    r.run({.answers = "\n\n\n"}, [] {
        report_description();
        device.dev_line_width(0);
        device.dev_line_style(0);
        // Device rows count down from the top while the file counts up from the bottom: row 1873
        // is the last of 1874 and becomes y = 0. The 300 pixels across are one inch, hence "1000 0
        // l". The line starts at the origin, where the "0 0 m" of setorigin has left the current
        // point, so the expected text has no moveto to the start.
        device.dev_draw_line(0, 1873, 300, 1873);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // Here the whole standard output is compared, including the prompts' line breaks and
    // indentation; the parameterized cases below check selected pieces.
    EXPECT_EQ(r.out,
              "\noutput written to alpha.ps\n"
              "Portrait or landscape orientation? ('p' or 'l', default l): "
              "\nEnter left and top margin in inches \n"
              "                      (default 1.500 and 1.125): "
              "\nEnter width and height of plot area in inches \n"
              "maximum for landscape orientation, 9.250 by 7.025\n"
              "                         (default, 8.000 by 6.250): ");
    // In landscape x has aspect 1 and y has height over width, here 1874 / 2399.
    EXPECT_EQ(r.err, description(2399, 1874, 1.0, 1874.0 / 2399.0));
    // In "cpt st m", cpt pushes the current point, st strokes and thereby clears the path, and m
    // takes the pushed coordinates to start a new path at the same place. Without the closing m,
    // the lineto that follows would have no current point.
    EXPECT_EQ(r.read("alpha.ps"), std::string(default_prologue) +
                                      "cpt st m\n[] 0 sd  % solid line\n"
                                      "1000 0 l \n"
                                      "stroke \n%EndGraph\n%end(plot)\n showpage grestore\n"
                                      "%%Trailer\n");
    expect_renders(r.dir() / "alpha.ps");
}

TEST(PostScriptOpen, NothingDrawnGivesNoTrailer) {
    DriverRun r;
    // Setting a line width without drawing must leave no trace in the file: neither a width
    // command nor the closing showpage and trailer that follow a drawing.
    r.run({}, [] { device.dev_line_width(1); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.read("alpha.ps"), default_prologue);
    expect_renders(r.dir() / "alpha.ps");
}

// One row of the table below: what goes into a run and what must come out. The rows are
// initialized by position, so a new field belongs at the end, with a default value, as `err` has;
// otherwise the existing values shift to other fields.
struct DialogueCase {
    const char* name;
    // Answers, configuration files and output names for the run. Answers are used up line by line,
    // so a refused margin or size needs a further line, unless the end of the input is meant to
    // stand for the default.
    DriverSetup setup;
    int status;
    std::vector<std::string> out;  // pieces of the standard output, in order
    // A name inside the run's directory. It is empty in the rows that expect a failure, where the
    // test returns before it is read.
    const char* file;              // the output file written
    // Typically inches times 300, less one: the typed size "4 3" gives 1199 by 899. Sizes are
    // first rounded to hundredths, so 0.104 counts as 0.10 and gives 29.
    int width, height;             // the drawing area, device units
    bool portrait;
    // Text up to the line end, including its trailing blank. In landscape the first number is top
    // margin plus height and the second the left margin: 1.125 + 3 = 4.125 and 2.000 for
    // LongAnswerLineIsCut. In portrait they are the left margin and 11 less top margin and height:
    // 11 - 1.125 - 8.38 = 1.495.
    const char* setorigin;  // the first geometry line
    const char* err = "";   // the standard error stream of a run that fails
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// DialogueCase. Without it a failure message would show the raw bytes of the struct.
void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state; each case makes its own DriverRun in the test body.
class PostScriptDialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(PostScriptDialogue, DecidesTheGeometry) {
    const DialogueCase& c = GetParam();
    DriverRun r;
    // The body runs after the driver has been opened, so the line can be drawn from one corner of
    // the area to the opposite one using the size that the dialogue has just settled.
    r.run(c.setup, [] {
        report_description();
        device.dev_line_style(0);
        device.dev_draw_line(0, 0, device.dev_width - 1, device.dev_height - 1);
    });
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string why;
    // Checked before the early return, so the rows that expect a failure have their dialogue
    // compared as well.
    EXPECT_TRUE(in_order(r.out, c.out, why)) << why << "\nin:\n" << r.out;
    if (c.status != 0) {
        // The comparison is exact, and report_description writes to this same stream, so it also
        // shows that the body printed nothing: the run ended before drawing.
        EXPECT_EQ(r.err, c.err);
        return;
    }
    // Doubles, because dividing the int fields would cut the ratio to a whole number.
    double w = c.width, h = c.height;
    // The aspect follows the orientation, not the longer side. The landscape plot of 299 by 1499
    // still has x = 1 and gets y = 1499 / 299, about 5.01.
    EXPECT_EQ(r.err, c.portrait ? description(c.width, c.height, w / h, 1.0)
                                : description(c.width, c.height, 1.0, h / w));
    std::string file = r.read(c.file);
    // The added line end anchors the match at the end of the line, so text after the expected
    // blank would fail.
    EXPECT_NE(file.find(std::string(c.setorigin) + "\n"), std::string::npos) << file;
    // The decoder works out orientation and area from the file alone, so these checks show that
    // the file agrees with what the driver reported to its caller through the device description.
    PsDocument doc = ps_decode(file);
    EXPECT_EQ(doc.error, "");
    EXPECT_EQ(doc.portrait, c.portrait);
    EXPECT_EQ(doc.area_width, c.width);
    EXPECT_EQ(doc.area_height, c.height);
    expect_renders(r.dir() / c.file);
}

// Both limits hold for the margins 1.500 and 1.125 only. Landscape allows 10.75 less the left
// margin by 8.15 less the top margin; portrait allows 8.15 less left by 10.75 less top. Rows with
// other margins spell out their own limits or cut these strings after 35 characters, just before
// the numbers.
const std::string landscape_prompt = "maximum for landscape orientation, 9.250 by 7.025\n";
const std::string portrait_prompt = "maximum for portrait orientation,  6.650 by 9.625\n";

// Proposed sizes also depend on the margins. Landscape proposes 11 - left - 1.5 by 8.5 - top -
// 1.125, so left 9.45 and top 1 give 0.050 by 6.375, which is below the tenth of an inch required.
// In TooLargeBothWaysMustBeReduced, "-p-" leaves the orientation open: with margins of 1 inch, 9
// by 8 is too high for landscape (7.15) and too wide for portrait (7.15), and the ended input then
// accepts 8.5 by 6.375. The lambda makes test names from `name`, so names must be unique and
// purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Paths, PostScriptDialogue,
    ::testing::Values(
        DialogueCase{"InputEndedTakesEveryDefault",
                     {.answers = ""},
                     0,
                     {"default l): ", "(default 1.500 and 1.125): ", landscape_prompt},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        // Portrait refuses the default size and proposes 5.875 by 8.375, taken as 5.88 by 8.38.
        DialogueCase{"PortraitRejectsAndReproposesTheSize",
                     {.answers = "P\n\n\n\n"},
                     0,
                     {portrait_prompt,
                      "(default, 8.000 by 6.250): ", "width outside valid range 0.1 to 6.650\n",
                      portrait_prompt, "(default, 5.875 by 8.375): "},
                     "alpha.ps",
                     1763,
                     2514,
                     true,
                     "/setorigin { 1.500 inch 1.495 inch translate "},
        DialogueCase{"LeftMarginOutOfRangeBringsBackTheBuiltInMargins",
                     {.answers = "l\n10.76 2\n\n\n"},
                     0,
                     {"left margin outside valid range 0-10.75\n", "(default 1.500 and 1.125): "},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        DialogueCase{"TopMarginOutOfRange",
                     {.answers = "l\n1 -0.5\n2 1\n\n"},
                     0,
                     {"top margin outside valid range 0-10.75\n", "(default 1.500 and 1.125): ",
                      "maximum for landscape orientation, 8.750 by 7.150\n"},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.250 inch 2.000 inch translate "},
        DialogueCase{"PortraitLeftMarginLeavesNoRoom",
                     {.answers = "p\n9 1\n\n\n\n"},
                     0,
                     {"no room left for plot!\n", "(default 1.500 and 1.125): "},
                     "alpha.ps",
                     1763,
                     2514,
                     true,
                     "/setorigin { 1.500 inch 1.495 inch translate "},
        // A left margin of 10.75 passes the range check but leaves no room for a plot in
        // landscape: it is refused at once instead of refusing every size for ever.
        DialogueCase{"MarginsThatLeaveLessThanATenthOfAnInchAreRefused",
                     {.answers = "l\n10.75 1\n\n\n"},
                     0,
                     {"no room left for plot!\n", "(default 1.500 and 1.125): "},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        // A line longer than the answer buffer is cut; the numbers at its start count.
        DialogueCase{"LongAnswerLineIsCut",
                     {.answers = "l\n2" + std::string(100, ' ') + "1\n4 3\n"},
                     0,
                     {"maximum for landscape orientation, 8.750 by 7.025\n"},
                     "alpha.ps",
                     1199,
                     899,
                     false,
                     "/setorigin { 4.125 inch 2.000 inch translate "},
        // Left 9.45 in landscape: the proposal (0.05 wide) is refused too; a typed size passes.
        DialogueCase{"ProposalRefusedThenTypedSizeAccepted",
                     {.answers = "l\n9.45 1\n\n\n1 5\n"},
                     0,
                     {"width outside valid range 0.1 to 1.300\n", "(default, 0.050 by 6.375): ",
                      "width outside valid range 0.1 to 1.300\n", "(default, 0.050 by 6.375): "},
                     "alpha.ps",
                     299,
                     1499,
                     false,
                     "/setorigin { 6.000 inch 9.450 inch translate "},
        DialogueCase{"WidthRoundedToHundredths",
                     {.answers = "l\n\n0.104 0.3\n"},
                     0,
                     {landscape_prompt},
                     "alpha.ps",
                     29,
                     89,
                     false,
                     "/setorigin { 1.425 inch 1.500 inch translate "},
        DialogueCase{"WidthThatRoundsBelowATenthIsRefused",
                     {.answers = "l\n\n0.094 0.3\n"},
                     0,
                     {"width outside valid range 0.1 to 9.250\n", "(default, 8.000 by 6.250): "},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        DialogueCase{"TooLargeBothWaysMustBeReduced",
                     {.answers = "1 1\n9 8\n", .files = {{"VECTOPS.CFG", "-p-\n"}}},
                     0,
                     {landscape_prompt.substr(0, 35), portrait_prompt.substr(0, 35),
                      "either width or height must be reduced\n", "(default, 8.500 by 6.375): "},
                     "alpha.ps",
                     2549,
                     1913,
                     false,
                     "/setorigin { 7.380 inch 1.000 inch translate "},
        DialogueCase{"PlotPortNamesTheOutput",
                     {.answers = "\n\n\n", .plot_port = "port.ps"},
                     0,
                     {"\noutput written to port.ps\n"},
                     "port.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        DialogueCase{"ConsoleInputGivesTheNamePs",
                     {.answers = "\n\n\n", .default_output_name = ""},
                     0,
                     {"\noutput written to .ps\n"},
                     ".ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        DialogueCase{"CutAtTheFirstDotWhereverItStands",
                     {.answers = "\n\n\n", .default_output_name = "../alpha.f"},
                     0,
                     {"\noutput written to .ps\n"},
                     ".ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        // "&plot.cfg": every question switched off, portrait, the output named there.
        DialogueCase{"AmpersandConfigurationAnswersEverything",
                     {.answers = "",
                      .files = {{"plot.cfg",
                                 "-p ; portrait, no question\n-o 1 1\n-s 6 9\n"
                                 "-f plot.eps\n"}},
                      .config_file = "plot.cfg"},
                     0,
                     {"\noutput written to plot.eps\n"},
                     "plot.eps",
                     1799,
                     2699,
                     true,
                     "/setorigin { 1.000 inch 1.000 inch translate "},
        DialogueCase{"DefaultConfigurationFileOffersPortrait",
                     {.answers = "l\n\n\n", .files = {{"VECTOPS.CFG", "+p\n"}}},
                     0,
                     {"default p): ", landscape_prompt},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        DialogueCase{"FileQuestionWhenTheConfigurationEndsAfterPlusF",
                     {.answers = "asked.ps\n\n\n\n", .files = {{"VECTOPS.CFG", "+f\n"}}},
                     0,
                     {"Enter output file (default alpha.ps): "},
                     "asked.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        DialogueCase{
            "PlotPortWinsOverTheFileQuestion",
            {.answers = "\n\n\n", .files = {{"VECTOPS.CFG", "+f\n"}}, .plot_port = "port.ps"},
            0,
            {"\noutput written to port.ps\n"},
            "port.ps",
            2399,
            1874,
            false,
            "/setorigin { 7.375 inch 1.500 inch translate "},
        // A configured size that does not fit is refused and asked for although "-s" said
        // not to ask.
        DialogueCase{"ConfiguredSizeThatDoesNotFitIsAskedFor",
                     {.answers = "\n\n", .files = {{"VECTOPS.CFG", "-l\n-o 1.5 1.125\n-s 12 3\n"}}},
                     0,
                     {"width outside valid range 0.1 to 9.250\n", "(default, 8.000 by 6.250): "},
                     "alpha.ps",
                     2399,
                     1874,
                     false,
                     "/setorigin { 7.375 inch 1.500 inch translate "},
        // The input has ended and the proposed size is refused again: the dialogue gives up.
        DialogueCase{"InputEndedWithAnUnacceptableProposalGivesUp",
                     {.answers = "l\n9.45 1\n"},
                     1,
                     {"width outside valid range 0.1 to 1.300\n",
                      "width outside valid range 0.1 to 1.300\n"},
                     "",
                     0,
                     0,
                     false,
                     "",
                     "setup dialogue: no more answers on the standard input\n"},
        // Both orientations demanded: the proposals never fit, and the input has ended.
        DialogueCase{"BothOrientationsConfiguredAndInputEndedGivesUp",
                     {.answers = "", .files = {{"VECTOPS.CFG", "-p -l\n"}}},
                     1,
                     {"width outside valid range 0.1 to 6.650\n",
                      "(default, 6.650 by 9.625): ", "height outside valid range 0.1 to 7.030\n"},
                     "",
                     0,
                     0,
                     false,
                     "",
                     "setup dialogue: no more answers on the standard input\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PostScriptOpen, CannotOpenOutputHasNoLineEnd) {
    DriverRun r;
    // The directory no/dir does not exist, so opening fails. The exact output shows that the name
    // is announced before the attempt and that no question is asked after it.
    r.run({.plot_port = "no/dir/x.ps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\noutput written to no/dir/x.ps\ncan't open output file no/dir/x.ps");
}

// PLOT_PORT may name a port: a FIFO (as a serial line would be) is written to, never removed.
TEST(PostScriptOpen, PlotPortFifoIsWrittenAndSurvives) {
    DriverRun r;
    r.run({.answers = "\n\n\n", .plot_port = "port", .fifo = "port"},
          [] { device.dev_draw_line(0, 0, 10, 10); });
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.fifo_data.rfind("%!PS-Adobe-2.0\n", 0), 0u);
    // The trailer comes last, so finding it shows that the picture went through to its end.
    EXPECT_NE(r.fifo_data.find("%%Trailer\n"), std::string::npos);
    struct stat info {};
    // lstat does not follow links, so a link put in place of the FIFO would be noticed. ASSERT
    // stops the test here because `info` means nothing after a failed call.
    ASSERT_EQ(::lstat((r.dir() / "port").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // What has been read from a FIFO is gone, so the received bytes are stored in a regular file
    // for Ghostscript. The temporary stream is destroyed at the end of the statement, which
    // flushes and closes the file before it is rendered.
    std::ofstream(r.dir() / "received.ps") << r.fifo_data;
    expect_renders(r.dir() / "received.ps");
}

// An old output file is replaced; a symbolic link of that name is written through: the link
// stays and the file it names holds the picture.
TEST(PostScriptOpen, OldFileIsReplacedAndASymbolicLinkWrittenThrough) {
    DriverRun r;
    // The old content is far longer than the new picture, so if the file were overwritten without
    // being emptied, the remaining x characters would break the comparison.
    r.run({.files = {{"alpha.ps", std::string(100000, 'x')}, {"target", "keep"}}});
    EXPECT_EQ(r.read("alpha.ps"), default_prologue);
    expect_renders(r.dir() / "alpha.ps");

    // A second DriverRun, because the first already has a regular file named alpha.ps and
    // create_symlink throws when the name is taken.
    DriverRun s;
    std::ofstream(s.dir() / "target") << "keep";
    // The link text is relative and is resolved from the directory that holds the link, so it
    // leads to the file written just above, whatever the current directory is.
    std::filesystem::create_symlink("target", s.dir() / "alpha.ps");
    s.run({});
    // Deleting the old name and creating it anew would leave a regular file here and "keep" in the
    // target; this check and the next one catch that.
    EXPECT_TRUE(std::filesystem::is_symlink(s.dir() / "alpha.ps"));
    EXPECT_EQ(s.read("target"), default_prologue);
    expect_renders(s.dir() / "target");
}

}  // namespace
