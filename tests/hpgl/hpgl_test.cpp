// The HP 7470A driver, called operation by operation: the bytes it writes after the setup
// dialogue, and the dialogue itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "device/device.h"
#include "drivers/hpgl/hpgl.h"
#include "tests/support/console_feed.h"
#include "tests/support/dos_text.h"
#include "tests/support/driver_session.h"
#include "tests/support/hpgl_decode.h"

namespace {

// What a run with every answer empty writes before anything is drawn, and what dev_close adds.
const std::string default_prologue = "\033.Y DT\003;  DF; \033.R \nVS38;SI0.170,0.212;\n";
// Ends each finished plot: the raised pen moves aside, and SP without a number puts the pen back
// in its holder. Since dev_close writes this line, a test has to close the device before it
// compares a whole file.
const std::string closing = "PU0,7200; SP; \033.Z \n";

// The answers come from a fed input and are not echoed, so the three questions follow one another
// directly, each opening with its own line feed.
const std::string default_questions =
    "\nEnter pen velocity                 (default 38 cm/sec): "
    "\nEnter left and top margin in inches \n"
    "                             (default  1.50 and  1.30): "
    "\nEnter width and height of plot area in inches \n"
    "                             (default, 8.000 by 6.200): ";

// Each case starts from the driver's initial state, writes to a scratch file through
// PLOT_PORT and reads no configuration file.
class HpglDriver : public ::testing::Test {
   protected:
    void SetUp() override {
        // The driver keeps its state outside the fixture, so a pen, line type or position left by
        // an earlier test would change which commands are written here.
        hpgl_reset();
        ::setenv("PLOT_PORT", dir_.file("out.hp").c_str(), 1);
        ::unsetenv("PLOT_SETUP");
        // Nothing in these tests creates this file, so the built-in defaults apply until a test
        // names a configuration file of its own.
        device.dev_config_file = dir_.file("none.cfg");
        default_output_name.clear();
    }
    void TearDown() override {
        hpgl_reset();
        ::unsetenv("PLOT_PORT");
        ::unsetenv("PLOT_SETUP");
        // hpgl_reset keeps the configuration file name, so it has to be dropped separately;
        // otherwise a path into this test's directory would stay set.
        device.dev_config_file.reset();
    }
    // Opens the device with `answers` on the standard input; returns what the dialogue printed
    // after the announcement of the output name.
    std::string open(const std::string& answers) {
        // The answers must be in place before dev_open, because the dialogue reads them during
        // that call.
        feed_answers(dir_, answers);
        std::string console = console_of([] { dev_open(0); });
        std::string announced = "\noutput written to " + dir_.file("out.hp") + "\n";
        EXPECT_EQ(console.substr(0, announced.size()), announced);
        // substr throws when its start lies beyond the end. With the smaller length, a console
        // text that is too short fails the check above and gives an empty string here.
        return console.substr(std::min(announced.size(), console.size()));
    }
    // Closes the device and returns the whole output.
    std::string output() {
        // Closing comes first so that the closing line is in the file when it is read. The device
        // stays closed afterwards, so a test calls output() or body() as its last step for an
        // opened device.
        dev_close();
        return from_dos_text(dir_.read("out.hp"));
    }
    // Closes the device and returns what was written between the default prologue and the
    // closing line.
    std::string body() {
        std::string all = output();
        EXPECT_EQ(all.substr(0, default_prologue.size()), default_prologue);
        EXPECT_GE(all.size(), default_prologue.size() + closing.size());
        // Taking the smaller of the two lengths keeps the unsigned subtraction from wrapping round
        // when the output is shorter than the closing line.
        EXPECT_EQ(all.substr(all.size() - std::min(all.size(), closing.size())), closing);
        // The EXPECT checks above do not stop the function. Without this return, a short output
        // would make the length below wrap round or the start lie beyond the end; returning
        // everything lets the caller's comparison show what was written.
        if (all.size() < default_prologue.size() + closing.size()) return all;
        return all.substr(default_prologue.size(),
                          all.size() - default_prologue.size() - closing.size());
    }
    ScratchDir dir_;
};

void draw(int x1, int y1, int x2, int y2) {
    device.dev_draw_line(static_cast<dev_coord>(x1), static_cast<dev_coord>(y1),
                         static_cast<dev_coord>(x2), static_cast<dev_coord>(y2));
}
// The style is passed on unclamped, so that the tables can check how the driver treats values such
// as -1 and 9.
void style(int s) {
    device.dev_line_style(static_cast<std::int16_t>(s));
}
void text(const char* s) {
    device.dev_text(s);
}

TEST_F(HpglDriver, DefaultsPlaceTheAreaAt1499And999With7999By6200Units) {
    EXPECT_EQ(open(""), default_questions);
    // A width of 7999 means that x runs from 0 to 7998, and a height of 6200 that y runs from 0 to
    // 6199; the corner moves below use these last values.
    EXPECT_EQ(device.dev_width, 7999);
    EXPECT_EQ(device.dev_height, 6200);
    EXPECT_EQ(device.dev_aspect_x, 1.0);
    // The longer side has aspect 1 and the other is the ratio of the sides. Both sides of the
    // check do the same division, so exact equality is meant.
    EXPECT_EQ(device.dev_aspect_y, 6200.0 / 7999.0);
    dev_move(0, 6199);  // lower left corner
    dev_move(7998, 0);  // upper right corner
    // Device y grows downwards and plotter y upwards, so y 6199 becomes 999 and y 0 becomes 7198.
    // The second pair joins the PU list that the first move opened, without a new PU.
    EXPECT_EQ(body(), "PU1499,999,9497,7198,");
}

// The reset takes the device back to its linked description, the size and aspect placeholders
// included; the name of the configuration file stays.
TEST_F(HpglDriver, ResetRestoresTheLinkedDescription) {
    // A full open and close first changes the description, to 7999 by 6200 for example, so that
    // the reset has something to undo.
    open("");
    output();
    hpgl_reset();
    expect_linked_description(10000, 7200, 1.0, 0.72, dir_.file("none.cfg"));
}

// One row of the table: `calls` runs on a freshly opened device, and `written` is exactly what
// must stand between the default prologue and the closing line.
struct OpCase {
    const char* name;
    std::function<void()> calls;
    const char* written;
};

// WithParamInterface adds the parameter to the shared fixture, so the plain TEST_F cases and the
// tables can all use HpglDriver.
class Operations : public HpglDriver, public ::testing::WithParamInterface<OpCase> {};

TEST_P(Operations, WriteTheirCommandsAfterTheDefaultDialogue) {
    open("");
    GetParam().calls();
    EXPECT_EQ(body(), GetParam().written);
}

// With the default area a device point (x, y) is written as (1499 + x, 7198 - y): (100, 100) gives
// 1599,7098. A pen n is written as SP n+1 within the clamped range. Lists end in a comma because
// the next pair may be added to them, and SP1 appears on its own where a case draws without
// choosing a pen.
INSTANTIATE_TEST_SUITE_P(
    Table, Operations,
    ::testing::Values(
        OpCase{"ASequenceOfEveryKind",
               [] {
                   style(0);
                   dev_select_color(1);
                   draw(0, 0, 100, 0);
                   // This segment starts where the pen already is, so only its far end, 1599,7098,
                   // is added to the open PD list.
                   draw(100, 0, 100, 100);
                   dev_move(10, 10);
                   // Pen 2 is already selected here, so the label comes without the SP1 that a
                   // text writes when no pen was chosen.
                   text("A");
               },
               "LT;SP2;\nPU1499,7198,\nPD1599,7198,1599,7098,PU1509,7188,LBA\003\n"},
        OpCase{"SecondEndAtThePenContinuesTheList",
               [] {
                   draw(0, 0, 100, 0);
                   // The pen rests at (100, 0), the first end of this segment, so no PU is needed
                   // and 1499,7198 extends the same PD list.
                   draw(100, 0, 0, 0);
               },
               "SP1;\nPU1499,7198,\nPD1599,7198,1499,7198,"},
        OpCase{"NearerSecondEndIsDrawnFirst",
               [] {
                   draw(0, 0, 100, 0);
                   // The segment is drawn backwards to shorten the pen-up travel: the pen goes
                   // from 1599 to 1601, draws, and ends at 1499,7148, the end that was given
                   // first.
                   draw(0, 50, 102, 0);  // second end 2 units from the pen, first end 100
               },
               "SP1;\nPU1499,7198,\nPD1599,7198,\nPU1601,7198,\nPD1499,7148,"},
        OpCase{"TieIsDrawnInTheGivenOrder",
               [] {
                   draw(50, 6199, 60, 6199);  // first end 50 from the start point (0, 0)
                   // Only a strictly nearer second end reverses a segment. With equal distances
                   // the pen moves to (70, 6199), written as 1569,999, and draws towards 1549.
                   draw(70, 6199, 50, 6199);  // both ends 10 from the pen at (60, 0)
               },
               "SP1;\nPU1549,999,\nPD1559,999,\nPU1569,999,\nPD1549,999,"},
        OpCase{"FirstSegmentStartsWithAMoveEvenFromTheCorner", [] { draw(0, 6199, 10, 6199); },
               "SP1;\nPU1499,999,\nPD1509,999,"},
        OpCase{"SegmentFromThePenAfterAPenChangeOpensAPdList",
               [] {
                   draw(0, 6199, 5, 6199);
                   dev_select_color(3);
                   // The pen change leaves the known position alone, so no PU is written, but SP4
                   // has ended the PD list and a new PD must begin.
                   draw(5, 6199, 5, 6100);
               },
               "SP1;\nPU1499,999,\nPD1504,999,SP4;\nPD1504,1098,"},
        OpCase{"LineTypeChangeEndsThePdList",
               [] {
                   draw(0, 0, 100, 0);
                   style(3);
                   // The segment continues from the pen's place, yet LT4,3 stands between the two
                   // lists, so the new point needs its own PD.
                   draw(100, 0, 200, 0);
               },
               "SP1;\nPU1499,7198,\nPD1599,7198,LT4,3;\nPD1699,7198,"},
        OpCase{"LineStylesClampAndRepeatNothing",
               [] {
                   style(1);  // the start value: nothing
                   style(7);
                   // Style 7 was limited to line type 6, and 9 comes to the same type, so nothing
                   // is written. In the same way -1 gives the solid LT and the 0 after it adds
                   // nothing.
                   style(9);
                   style(-1);
                   style(0);
                   style(2);
               },
               "LT6,3;LT;LT3,3;"},
        OpCase{"PensClampToSix",
               [] {
                   dev_select_color(15);
                   dev_select_color(-3);
                   // The pen -3 was already raised to the lowest one, SP1, so asking for pen 0
                   // changes nothing.
                   dev_select_color(0);
               },
               "SP6;SP1;"},
        OpCase{"MovesAreClampedAndContinueThePuList",
               [] {
                   // Moves are held inside the area: (-5, 9000) becomes (0, 6199), written as
                   // 1499,999. The comparison with the last position uses the clamped point, which
                   // is why the next move is dropped.
                   dev_move(-5, 9000);
                   dev_move(-5, 6207);  // the same clamped point: nothing
                   dev_move(9000, -5);
                   dev_move(10, 6189);
               },
               "PU1499,999,9497,7198,1509,1009,"},
        OpCase{"FirstMoveIsWrittenEvenToTheCorner", [] { dev_move(0, 6199); }, "PU1499,999,"},
        OpCase{"SegmentsAreNotClamped",
               [] {
                   draw(-40, 6230, -40, -20);
                   // The extreme values check that the offsets are added without 16-bit overflow:
                   // 1499 - 32768 = -31269 and 7198 + 32768 = 39966.
                   draw(-32768, -32768, 32767, 32767);
               },
               "SP1;\nPU1459,968,\nPD1459,7218,\nPU-31269,39966,\nPD34266,-25569,"},
        OpCase{"TextSelectsTheFirstPenAndForgetsThePosition",
               [] {
                   dev_move(0, 6199);
                   text("A");
                   // The label has moved the pen by an amount the driver does not track, so a PU
                   // is written although this is the last point it moved to.
                   draw(0, 6199, 10, 6199);  // where the pen was before the text
                   dev_move(10, 6199);       // the pen's position again: nothing
                   text("B");
                   dev_move(10, 6199);
               },
               "PU1499,999,SP1;LBA\003\n\nPU1499,999,\nPD1509,999,LBB\003\nPU1509,999,"},
        OpCase{"TextReplacesUnprintableBytes", [] { text("a\tb\001c\177d\203e\341f\377"); },
               "SP1;LBa b c d e\341f \003\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver replaces unprintable bytes by spaces in what it writes; this checks that it does not
// do so in the caller's buffer, which is why the label is a writable array.
TEST_F(HpglDriver, TextLeavesTheCallersStringAlone) {
    open("");
    char label[] = "x\ty";
    text(label);
    EXPECT_STREQ(label, "x\ty");
    EXPECT_EQ(body(), "SP1;LBx y\003\n");
}

// Line ends compared as line feeds, whether the stream writes a carriage return before them or not.
std::string with_line_feeds(std::string bytes) {
    // The search starts again from the front after each erased carriage return, so several of them
    // before one line feed are removed too. The loop ends because every pass shortens the text.
    for (std::size_t at; (at = bytes.find("\r\n")) != std::string::npos;)
        bytes.erase(at, 1);
    return bytes;
}

// A label ends the PU list that a move opened, so the segment after it starts a PU list of its
// own; a pair written into the old list would draw a stroke from the label's end.
TEST_F(HpglDriver, LabelAfterAMoveClosesThePenUpList) {
    open("");
    dev_select_color(0);
    dev_move(10, 10);
    text("A");
    draw(10, 10, 100, 10);
    EXPECT_EQ(with_line_feeds(body()), "SP1;PU1509,7188,LBA\003\n\nPU1509,7188,\nPD1599,7188,");
}

TEST_F(HpglDriver, SetupStringEscapesReachTheInitialisationLine) {
    ::setenv("PLOT_SETUP", "A\\n$eB", 1);
    open("");
    std::string all = output();
    // The setup text takes the place of the default DF and ESC.R commands. A backslash with n
    // becomes a line feed and "$e" an escape byte; the 16 bytes compared reach just into the VS
    // command that follows.
    EXPECT_EQ(all.substr(0, 16), std::string("\033.Y DT\003; A\n\033B\nVS"));
}

TEST_F(HpglDriver, NothingIsWrittenBeforeOpenOrAfterClose) {
    dev_close();
    dev_select_color(2);
    style(3);
    draw(0, 0, 10, 10);
    dev_move(5, 5);
    text("A");
    dev_end_picture();
    // The file is created by dev_open and not by the first drawing call, so it must still be
    // missing after all these calls.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.hp")));
    open("");
    // The pen and style chosen before opening must not leak into the plot either, so the output of
    // the empty run is compared as a whole.
    EXPECT_EQ(output(), default_prologue + closing);
    dev_close();  // a second close writes nothing
    draw(0, 0, 10, 10);
    EXPECT_EQ(from_dos_text(dir_.read("out.hp")), default_prologue + closing);
}

struct DialogueCase {
    const char* name;
    // One line per question, in the order velocity, margins, size. A rejected answer makes the
    // driver ask that question again and so takes one more line; an empty line, or the end of the
    // input, takes the offered values.
    const char* answers;
    // The list may leave out other text, and an empty list means that the console is not checked
    // at all.
    std::vector<std::string> shown;  // texts of the console, in this order
    const char* velocity;            // "VS%d;" as written
    int width, height;               // dev_width, dev_height
    const char* lower_left;          // the pair of device point (0, dev_height - 1)
};

class Dialogue : public HpglDriver, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(Dialogue, SetsVelocityMarginsAndSize) {
    const DialogueCase& c = GetParam();
    std::string console = open(c.answers);
    std::size_t at = 0;
    for (const std::string& s : c.shown) {
        std::size_t found = console.find(s, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << s << "\nin:\n" << console;
        // The search goes on behind the text just found, so a message must come before the
        // repeated question it belongs to.
        at = found + s.size();
    }
    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    // The longer side gets aspect 1. For the portrait case of 4999 by 6999 this is y, and x gets
    // 4999 / 6999.
    if (c.width >= c.height) {
        EXPECT_EQ(device.dev_aspect_x, 1.0);
        EXPECT_EQ(device.dev_aspect_y, static_cast<double>(c.height) / c.width);
    } else {
        EXPECT_EQ(device.dev_aspect_y, 1.0);
        EXPECT_EQ(device.dev_aspect_x, static_cast<double>(c.width) / c.height);
    }
    // The lowest row depends on the size answered in the dialogue, so the point can only be formed
    // after open().
    dev_move(0, static_cast<dev_coord>(device.dev_height - 1));
    std::string all = output();
    // Including the ";SI" that follows pins the whole number: "VS5" alone would also be found in
    // "VS50".
    std::string velocity = std::string("VS") + c.velocity + ";SI";
    EXPECT_NE(all.find(velocity), std::string::npos) << all;
    EXPECT_NE(all.find(std::string("PU") + c.lower_left + ","), std::string::npos) << all;
}

const std::string margin_question = "(default %5.2f and %5.2f): ";
const char* left_message = "left margin outside valid range .2 - 10.\n";
const char* top_message = "top margin outside valid range 1.3 - 7.2\n";
// A rejected pair is dropped completely: the question comes again with the built-in margins, even
// when only one of the two was wrong.
const char* offered_margins = "(default  1.50 and  1.30): ";
// After a rejected size the offered height is 6.250, not the 6.200 of the first question. Taking
// it gives a height of 6249 and moves the lower left corner from 999 to 949.
const char* offered_size = "(default, 8.000 by 6.250): ";

// A size in inches becomes thousandths less one, so 5 gives 4999; only the untouched default
// height is 6200. Rounding to hundredths comes before the range check: 32.764 becomes 32.76 and is
// accepted as 32759, while 32.766 becomes 32.77 and is rejected. A larger top margin lowers the
// area: 2 instead of 1.3 takes the corner from 999 to 299.
INSTANTIATE_TEST_SUITE_P(
    Table, Dialogue,
    ::testing::Values(
        DialogueCase{"VelocityZero", "0\n", {}, "38", 7999, 6200, "1499,999"},
        DialogueCase{"VelocityNegative", "-5\n", {}, "38", 7999, 6200, "1499,999"},
        DialogueCase{"Velocity50", "50\n", {}, "50", 7999, 6200, "1499,999"},
        DialogueCase{"VelocityNotANumber", "fast\n", {}, "38", 7999, 6200, "1499,999"},
        DialogueCase{
            "VelocityBeyondInt", "99999999999\n", {}, "2147483647", 7999, 6200, "1499,999"},
        DialogueCase{"LeftMarginOnly", "\n2\n", {}, "38", 7999, 6200, "1999,999"},
        DialogueCase{"MarginsAtTheirLimits", "\n10 7.2\n\n", {}, "38", 7999, 6200, "9999,-4900"},
        DialogueCase{"LeftMarginTooSmall",
                     "\n0.1 2.0\n\n\n",
                     {left_message, offered_margins, "(default, 8.000 by 6.200): "},
                     "38",
                     7999,
                     6200,
                     "1499,999"},
        DialogueCase{"TopMarginTooLarge",
                     "\n1.5 7.3\n3 2\n\n",
                     {top_message, offered_margins},
                     "38",
                     7999,
                     6200,
                     "2999,299"},
        DialogueCase{"BothMarginsWrong",
                     "\n10.5 1.2\n\n\n",
                     {left_message, top_message, offered_margins},
                     "38",
                     7999,
                     6200,
                     "1499,999"},
        DialogueCase{
            "MarginNotFiniteIsNotANumber", "\ninf nan\n\n", {}, "38", 7999, 6200, "1499,999"},
        DialogueCase{
            "SizeRoundedToHundredths", "\n\n10.004 5.006\n", {}, "38", 9999, 5009, "1499,2190"},
        DialogueCase{"PortraitArea", "\n\n5 7\n", {}, "38", 4999, 6999, "1499,199"},
        DialogueCase{"LargestWidthAccepted", "\n\n32.764 5\n", {}, "38", 32759, 4999, "1499,2199"},
        DialogueCase{"WidthTooLarge",
                     "\n\n32.766 5\n\n",
                     {"width outside valid range 0.1 to 32.760\n", offered_size},
                     "38",
                     7999,
                     6249,
                     "1499,949"},
        DialogueCase{"HeightTooSmall",
                     "\n\n8 0.04\n7 5\n",
                     {"height outside valid range 0.1 to 32.760\n", offered_size},
                     "38",
                     6999,
                     4999,
                     "1499,2199"},
        // The input ends right after a rejected answer: the offered values are taken.
        DialogueCase{"InputEndsAfterARejectedMargin",
                     "\n0.1 2\n",
                     {left_message, offered_margins, "(default, 8.000 by 6.200): "},
                     "38",
                     7999,
                     6200,
                     "1499,999"},
        DialogueCase{"InputEndsAfterARejectedSize",
                     "\n\n0 0\n",
                     {"width outside valid range 0.1 to 32.760\n", offered_size},
                     "38",
                     7999,
                     6249,
                     "1499,949"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConfigCase {
    const char* name;
    const char* config;  // VECTOHP.CFG; "@" stands for the scratch directory
    const char* answers;
    // Joined together, these must equal the whole console text, so a question that should have
    // been switched off makes the case fail. "@" is replaced here too.
    std::vector<std::string> shown;  // texts of the console after the output's announcement
    const char* velocity;
    int width, height;
    const char* lower_left;
};

class Configured : public HpglDriver, public ::testing::WithParamInterface<ConfigCase> {};

// The configuration file gives the defaults and switches questions off ("-") or on ("+").
TEST_P(Configured, GivesTheDefaultsAndTheQuestions) {
    const ConfigCase& c = GetParam();
    std::string config = c.config;
    // Each pass replaces the first "@" left, so the directory's own path must not contain one, or
    // the loop would find it again.
    for (std::size_t at; (at = config.find('@')) != std::string::npos;) {
        config.replace(at, 1, dir_.path().string());
    }
    dir_.write("VECTOHP.CFG", config);
    // This replaces the missing file named by SetUp and has to happen before dev_open, which reads
    // the configuration.
    device.dev_config_file = dir_.file("VECTOHP.CFG");
    feed_answers(dir_, c.answers);
    // The open() helper is not used, because it expects the announcement of out.hp, while a
    // configured file name may be asked for or announced instead.
    std::string console = console_of([] { dev_open(0); });
    std::string expected;
    for (const std::string& s : c.shown)
        expected += s;
    for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
        expected.replace(at, 1, dir_.path().string());
    }
    EXPECT_EQ(console, expected);
    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    dev_move(0, static_cast<dev_coord>(device.dev_height - 1));
    dev_close();
    // An "f" option in the configuration takes precedence over the PLOT_PORT set by SetUp, so
    // those cases write to plot.out.
    std::string file = config.find("f ") != std::string::npos ? "plot.out" : "out.hp";
    std::string all = from_dos_text(dir_.read(file));
    EXPECT_NE(all.find(std::string("VS") + c.velocity + ";SI"), std::string::npos) << all;
    EXPECT_NE(all.find(std::string("PU") + c.lower_left + ","), std::string::npos) << all;
}

const std::string announced = "\noutput written to @/out.hp\n";

// A semicolon starts a comment up to the line end, and an option's values may continue on the next
// line. Velocities lose their fraction: 50.9 gives 50, and 0.5 gives 0, which is replaced by 38.
// Values that fail the range check bring up the question even after "-". In the first case top
// margin and height add up to 6 inches instead of the default 7.5, so the corner lies 1.5 inches
// higher, at 2499 instead of 999.
INSTANTIATE_TEST_SUITE_P(
    Table, Configured,
    ::testing::Values(
        ConfigCase{"EverythingWithoutAsking",
                   "-o 2 2 ; margins\n-s 5\n 4 -v 50.9\n",
                   "",
                   {announced},
                   "50",
                   4999,
                   3999,
                   "1999,2499"},
        ConfigCase{"RejectedMarginsAreAskedAnyway",
                   "-o 0.1 2 -s 5 4 -v 38",
                   "3 2\n",
                   {announced, left_message, "\nEnter left and top margin in inches \n",
                    "                             ", offered_margins},
                   "38",
                   4999,
                   3999,
                   "2999,2499"},
        ConfigCase{"RejectedSizeIsAskedAnyway",
                   "-o 1.5 1.3 -s 50 4 -v 38",
                   "",
                   {announced, "width outside valid range 0.1 to 32.760\n",
                    "\nEnter width and height of plot area in inches \n",
                    "                             ", offered_size},
                   "38",
                   7999,
                   6249,
                   "1499,949"},
        ConfigCase{"VelocityBelowOneIsTheBuiltInOne",
                   "-v 0.5 -r -w",
                   "",
                   {announced},
                   "38",
                   7999,
                   6200,
                   "1499,999"},
        ConfigCase{"HugeVelocityIsLimited",
                   "-v 1e30 -d -h",
                   "",
                   {announced},
                   "2147483647",
                   7999,
                   6200,
                   "1499,999"},
        ConfigCase{"OutputFileAsked",
                   "+f @/plot.out -v 38 -o 1.5 1.3 -s 8 6.2",
                   "",
                   {"Enter output file                        (default @/plot.out): "},
                   "38",
                   7999,
                   6200,
                   "1499,999"},
        ConfigCase{"OutputFileAnnounced",
                   "-f @/plot.out -v 38 -o 1.5 1.3 +s 8 6.2",
                   "\n",
                   {"\noutput written to @/plot.out\n",
                    "\nEnter width and height of plot area in inches \n"
                    "                             (default, 8.000 by 6.200): "},
                   "38",
                   7999,
                   6200,
                   "1499,999"}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoded as the plotter reads it, a square and a label land where they were drawn.
TEST_F(HpglDriver, DecodedStrokesLieOnTheDrawingArea) {
    open("");
    draw(0, 0, 7998, 0);
    draw(7998, 0, 7998, 6199);
    draw(7998, 6199, 0, 6199);
    draw(0, 6199, 0, 0);
    dev_move(3999, 3099);
    text("mid");
    dev_close();
    HpglDecoded d = hpgl_decode(dir_.read("out.hp"));
    ASSERT_EQ(d.error, "");
    Picture expected;
    // The decoded picture is scaled to 0..1 with y upwards, so the device's top row, y 0, appears
    // as 1 and the row 6199 as 0.
    expected.segments = {{0, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    std::string why;
    EXPECT_TRUE(pictures_match(d.picture, expected, 0.001, &why)) << why;
    // This must stop the test when it fails, since the lines below index the first text.
    ASSERT_EQ(d.picture.texts.size(), 1u);
    EXPECT_EQ(d.picture.texts[0].text, "mid");
    EXPECT_NEAR(d.picture.texts[0].x, 0.5, 0.001);
    // The label's row 3099 of 6199 is not exactly the middle, about 0.50008 from the bottom, which
    // the tolerance covers.
    EXPECT_NEAR(d.picture.texts[0].y, 0.5, 0.001);
    // One pen serves the strokes and the label, so it is selected once; the SP without a number
    // comes from the closing line.
    EXPECT_EQ(d.changes, (std::vector<std::string>{"SP1", "SP"}));
    EXPECT_EQ(d.device_controls, (std::vector<std::string>{".Y", ".R", ".Z"}));
}

}  // namespace
