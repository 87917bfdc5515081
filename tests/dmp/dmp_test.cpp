// The DMP driver, driven through its operations; its output file is compared byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "device/device.h"
#include "drivers/dmp/dmp.h"
#include "tests/support/dos_text.h"
#include "tests/support/driver_session.h"

namespace {

namespace fs = std::filesystem;

// The built-in setup string, the velocity and the origin of the default dialogue.
const std::string default_open = "\n\n\n;: EC5 V8 A 0,40 O @;: V8 299,224 O ET5f ";

// The dialogue waits for a <return> after this text, so it uses up one line of the answers,
// between the plotter name and the velocity. An answers string that leaves that line out shifts
// the later replies by one question.
const std::string preparation =
    "Please...\n"
    "    Position paper.\n"
    "    Take tip protectors off the pens to be used and turn them over.\n"
    "To put origin at top left of plot surface:\n"
    "    Press \"LOCAL\" on plotter.\n"
    "    Press \"small chart\".\n"
    "    Press \"REMOTE\".\n"
    "(type <return> when finished.)\n";
const std::string plotter_question = "Enter plotter name:  DMP-29 or DMP-7  (default DMP-29): ";
// A printf format, filled in by velocity_asked: %2d pads to two places, so a default of 8 is
// expected as " 8". The origin and size questions below stop just before their numbers instead,
// and the expectations append the defaults that should be offered.
const std::string velocity_question = "\nEnter pen velocity     (power of 2, default %2d in/sec): ";
const std::string origin_question =
    "\nEnter x and y displacement of plot origin in inches\n"
    "                               (default ";
const std::string size_question =
    "\nEnter width and height of plot area in inches \n"
    "                             (default, ";

std::string velocity_asked(int v) {
    char text[100];
    std::snprintf(text, sizeof text, velocity_question.c_str(), v);
    return text;
}

// The search resumes one character after the last match, so overlapping matches would count too;
// the questions counted here cannot overlap themselves.
int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Each test runs in a fresh directory: the default configuration file VECTOHI.CFG and the default
// output alpha.hi (from the data file alpha.dat) live there.
class Dmp : public ::testing::Test {
   protected:
    void SetUp() override {
        // mkdtemp writes the unique ending over the X's in place, so the string must be writable
        // and afterwards holds the name of the new directory.
        std::string pattern = (fs::temp_directory_path() / "orbel-dmp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Must be noted before the change of directory, since TearDown goes back to it.
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
        ::unsetenv("PLOT_PORT");
        ::unsetenv("PLOT_SETUP");
        ::unsetenv("PLOTTER");
        // dmp_reset leaves the configuration file name alone, so it is cleared here. Otherwise a
        // name set by one test, such as other.cfg, would still hold in the next test of the same
        // process.
        device.dev_config_file.reset();
        // The ending differs from that of the file the tests read: with alpha.f given here, the
        // driver writes alpha.hi.
        default_output_name = "alpha.f";
        dmp_reset();
    }
    void TearDown() override {
        dmp_reset();
        // The process has to leave the directory before it is removed, and the next test needs a
        // working directory that still exists.
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }

    static void write(const std::string& name, const std::string& content) {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // can be read at once by the driver.
        std::ofstream(name, std::ios::binary) << content;
    }
    // Returns the text with plain line feeds, which is how the expected strings are written. A
    // file that does not exist reads as empty, so a test that cares about existence checks it with
    // fs::exists.
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return from_dos_text(all.str());
    }

    // Opens the device with `answers` on the standard input; returns what the dialogue printed.
    static std::string open(const std::string& answers) {
        write("answers", answers);
        // Reopening the standard input starts at the first answer and drops the end-of-file state
        // of an earlier call. When the answers run out, the driver meets the end of input and
        // takes the defaults; open("") therefore accepts the whole default dialogue.
        EXPECT_NE(std::freopen("answers", "r", stdin), nullptr);
        ::testing::internal::CaptureStdout();
        dev_open(0);
        return ::testing::internal::GetCapturedStdout();
    }
    // Closes the device; returns what it told the user.
    static std::string close() {
        ::testing::internal::CaptureStdout();
        dev_close();
        return ::testing::internal::GetCapturedStdout();
    }
    // Opens with every answer empty, runs `draw`, closes, and returns the bytes written between
    // the initialisation and the closing "P0@".
    static std::string drawn(const std::function<void()>& draw) {
        open("");
        ::testing::internal::CaptureStdout();
        // What the drawing prints, such as the request for new paper, is dropped. This capture has
        // to end before close() starts its own, because GoogleTest allows one capture of the
        // standard output at a time.
        draw();
        ::testing::internal::GetCapturedStdout();
        close();
        std::string bytes = read("alpha.hi");
        // The length is tested before the ending, so that the size minus 3 cannot wrap around and
        // the opening and the closing "P0@" cannot overlap. With a wrong frame the whole file is
        // returned, which shows up in the caller's comparison as well.
        if (bytes.rfind(default_open, 0) != 0 || bytes.size() < default_open.size() + 3 ||
            bytes.substr(bytes.size() - 3) != "P0@") {
            ADD_FAILURE() << "unexpected frame around the drawing: " << bytes;
            return bytes;
        }
        return bytes.substr(default_open.size(), bytes.size() - default_open.size() - 3);
    }

   private:
    fs::path dir_;
    fs::path old_cwd_;
};

TEST_F(Dmp, DefaultDialogueAndInitialisation) {
    std::string said = open("");
    // With no input there are no echoed line ends, so the questions follow one another directly.
    // The default y displacement is 1.125 inches, which two decimals show as 1.12.
    EXPECT_EQ(said, plotter_question + "\noutput written to alpha.hi\n" + preparation +
                        velocity_asked(8) + origin_question + "1.50 and 1.12): " + size_question +
                        "8.000 by 6.250): ");
    EXPECT_EQ(dmp_plotter_model(), 29);
    // There are 200 steps to the inch, less one: 8.000 * 200 - 1 = 1599 and 6.250 * 200 - 1 =
    // 1249. The longer side gets aspect 1.0 and the other its share of it.
    EXPECT_EQ(device.dev_width, 1599);
    EXPECT_EQ(device.dev_height, 1249);
    EXPECT_EQ(device.dev_aspect_x, 1.0);
    EXPECT_DOUBLE_EQ(device.dev_aspect_y, 1249.0 / 1599.0);
    EXPECT_EQ(device.dev_config_file, "VECTOHI.CFG");

    EXPECT_EQ(close(), "Please put caps back on pens.\n");
    EXPECT_EQ(read("alpha.hi"), default_open + "P0@");
    EXPECT_EQ(close(), "");  // a second close writes and says nothing
    EXPECT_EQ(read("alpha.hi"), default_open + "P0@");
}

TEST_F(Dmp, SetupStringFromTheEnvironmentWithEscapes) {
    ::setenv("PLOT_SETUP", "A\\n$eB", 1);
    // The variable replaces the whole built-in setup string. A backslash with n becomes a line
    // feed and $e the escape character 033; the velocity and origin commands follow unchanged.
    open("");
    close();
    EXPECT_EQ(read("alpha.hi"), "A\n\033B;: V8 299,224 O ET5f P0@");
}

TEST_F(Dmp, ConfiguredOutputFileIsAnnounced) {
    write("other.cfg", "-f picture.plt\n");
    device.dev_config_file = "other.cfg";
    EXPECT_NE(open("").find("\noutput written to picture.plt\n"), std::string::npos);
    close();
    EXPECT_EQ(read("picture.plt"), default_open + "P0@");
    EXPECT_FALSE(fs::exists("alpha.hi"));
}

// The reset takes the device back to its linked description, the size and aspect placeholders
// included; the name of the configuration file stays.
TEST_F(Dmp, ResetRestoresTheLinkedDescription) {
    // Opening first gives the reset something to undo: the dialogue has set the size to 1599 by
    // 1249.
    open("");
    close();
    dmp_reset();
    expect_linked_description(320, 200, 1.0, 0.648, "VECTOHI.CFG");
}

TEST_F(Dmp, CloseBeforeOpenDoesNothing) {
    EXPECT_EQ(close(), "");
    EXPECT_FALSE(fs::exists("alpha.hi"));
}

// One way of naming the plotter: by configuration file, environment or answer. A null config or
// plotter_env means that the file or variable is absent, which holds because SetUp starts with an
// empty directory and clears PLOTTER.
struct PlotterCase {
    const char* name;
    const char* config;  // VECTOHI.CFG, or none
    const char* plotter_env;
    const char* answers;
    int model;
    // How often the plotter question must appear; an unknown name brings it up once more, and 0
    // means the configuration settled it.
    int questions;
};

class DmpPlotter : public Dmp, public ::testing::WithParamInterface<PlotterCase> {};

TEST_P(DmpPlotter, ChoosesTheModel) {
    const PlotterCase& c = GetParam();
    if (c.config) write("VECTOHI.CFG", c.config);
    if (c.plotter_env) ::setenv("PLOTTER", c.plotter_env, 1);
    std::string said = open(c.answers);
    EXPECT_EQ(dmp_plotter_model(), c.model);
    EXPECT_EQ(occurrences(said, plotter_question), c.questions) << said;
    // Counting the opening words as well shows that the question did not also appear in some other
    // wording.
    EXPECT_EQ(occurrences(said, "Enter plotter name"), c.questions);
    close();
    EXPECT_EQ(read("alpha.hi"), default_open + "P0@");  // the model changes no command
}

// "DMP29" without the hyphen is unknown and asks again, while a bare 7 or 29 and lower case are
// accepted. When the input ends after an unknown name, the default 29 is taken. A known configured
// name suppresses the question, but PLOTTER=7 changes neither the question nor the default.
INSTANTIATE_TEST_SUITE_P(
    Answers, DmpPlotter,
    ::testing::Values(PlotterCase{"Empty", nullptr, nullptr, "\n", 29, 1},
                      PlotterCase{"LowerCase", nullptr, nullptr, "dmp-7\n", 7, 1},
                      PlotterCase{"Seven", nullptr, nullptr, "7\n", 7, 1},
                      PlotterCase{"TwentyNine", nullptr, nullptr, "29\n", 29, 1},
                      PlotterCase{"NoHyphenAsksAgain", nullptr, nullptr, "DMP29\nDMP-7\n", 7, 2},
                      PlotterCase{"UnknownThenInputEnded", nullptr, nullptr, "DMP29\n", 29, 2},
                      PlotterCase{"ConfiguredNotAsked", "+n 29\n", nullptr, "", 29, 0},
                      PlotterCase{"ConfiguredLowerCase", "-n dmp-7\n", nullptr, "", 7, 0},
                      PlotterCase{"ConfiguredUnknownAsks", "+n 30\n", nullptr, "7\n", 7, 1},
                      PlotterCase{"EnvironmentStillAsks", nullptr, "7", "\n", 29, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct VelocityCase {
    const char* name;
    const char* config;
    const char* answer;
    int asked_with;  // the default offered, or 0 when not asked
    int velocity;
};

class DmpVelocity : public Dmp, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(DmpVelocity, RoundsDownToAPowerOfTwo) {
    const VelocityCase& c = GetParam();
    if (c.config) write("VECTOHI.CFG", c.config);
    // The two empty lines answer the plotter question and the <return> after the preparation text,
    // so that the third line reaches the velocity question.
    std::string said = open(std::string("\n\n") + c.answer + "\n");
    if (c.asked_with) {
        EXPECT_NE(said.find(velocity_asked(c.asked_with)), std::string::npos) << said;
    } else {
        EXPECT_EQ(said.find("Enter pen velocity"), std::string::npos) << said;
    }
    close();
    std::string bytes = read("alpha.hi");
    // The "@" put in front of this ends the setup string, so the match has to be the command right
    // after it and not the V8 inside the setup string.
    std::string expected = ";: V" + std::to_string(c.velocity) + " 299,224 O ET5f ";
    EXPECT_NE(bytes.find("@" + expected), std::string::npos) << bytes;
}

// The velocity is the largest power of two not above the value, at most 16: 15 gives 8 and 20
// gives 16. Zero, negative and unreadable answers fall back to 8. A configured 5.9 is offered as
// 5, and accepting it gives 4.
INSTANTIATE_TEST_SUITE_P(
    Answers, DmpVelocity,
    ::testing::Values(
        VelocityCase{"Twenty", nullptr, "20", 8, 16}, VelocityCase{"Fifteen", nullptr, "15", 8, 8},
        VelocityCase{"Three", nullptr, "3", 8, 2}, VelocityCase{"One", nullptr, "1", 8, 1},
        VelocityCase{"Zero", nullptr, "0", 8, 8}, VelocityCase{"Negative", nullptr, "-2", 8, 8},
        VelocityCase{"NotANumber", nullptr, "fast", 8, 8},
        VelocityCase{"Huge", nullptr, "99999999999999999999", 8, 16},
        VelocityCase{"ConfiguredOffered", "+v 5.9\n", "", 5, 4},
        VelocityCase{"ConfiguredNotAsked", "-v 3\n", "", 0, 2},
        VelocityCase{"ConfiguredHugeNotAsked", "-v 1e30\n", "", 0, 16}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlacementCase {
    const char* name;
    const char* config;
    const char* answers;  // after the plotter, preparation and velocity lines
    const char* origin;   // as written in the origin command
    int width, height;
    const char* said;  // a piece of the dialogue, or none when nothing was out of range
};

class DmpPlacement : public Dmp, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(DmpPlacement, OriginAndSize) {
    const PlacementCase& c = GetParam();
    if (c.config) write("VECTOHI.CFG", c.config);
    // The three empty lines answer the plotter, preparation and velocity questions, so c.answers
    // begins at the origin question, or at the size question when the configuration has settled
    // the origin.
    std::string said = open(std::string("\n\n\n") + c.answers);
    if (c.said) {
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    } else {
        EXPECT_EQ(said.find("outside valid range"), std::string::npos) << said;
    }
    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    // The longer side has aspect 1.0, whichever it is: 4 by 8 inches gives 799 by 1599, so there y
    // is 1.0 and x is 799/1599.
    EXPECT_EQ(std::max(device.dev_aspect_x, device.dev_aspect_y), 1.0);
    EXPECT_DOUBLE_EQ(device.dev_aspect_y / device.dev_aspect_x,
                     static_cast<double>(c.height) / c.width);
    close();
    EXPECT_EQ(read("alpha.hi"),
              "\n\n\n;: EC5 V8 A 0,40 O @;: V8 " + std::string(c.origin) + " O ET5f P0@");
}

// A refused value prints its range and then the whole question again. After a bad origin the
// offered defaults are 1.50 and 0.00, not the first 1.12, whichever of the two numbers was wrong.
// The cases below keep pointers into these four strings, so the strings have to outlive them.
const std::string x_rejected =
    "x displacement outside valid range -4...16\n" + origin_question + "1.50 and 0.00): ";
const std::string y_rejected =
    "y displacement outside valid range -4...16\n" + origin_question + "1.50 and 0.00): ";
const std::string width_rejected =
    "width outside valid range 0.1 to 17.000\n" + size_question + "8.000 by 6.250): ";
const std::string height_rejected =
    "height outside valid range 0.1 to 17.000\n" + size_question + "8.000 by 6.250): ";

// Origins count 200 steps to the inch, moved one step towards zero: 2 gives 399, -4 gives -799 and
// 0 stays 0. After "17 0" the input ends, so the new defaults 1.50 and 0.00 give 299,0. In
// OriginOffNotRead the configured origin is not asked for, so "5 5" answers the size question: 5 *
// 200 - 1 = 999. A width of 17.004 still counts as 17, but 17.006 is refused and the size returns
// to 8.000 by 6.250.
INSTANTIATE_TEST_SUITE_P(
    Answers, DmpPlacement,
    ::testing::Values(
        PlacementCase{"OriginXOutside", nullptr, "17 0\n", "299,0", 1599, 1249, x_rejected.c_str()},
        PlacementCase{"OriginYOutside", nullptr, "0 -5\n", "299,0", 1599, 1249, y_rejected.c_str()},
        PlacementCase{"OriginLimits", nullptr, "-4 16\n", "-799,3199", 1599, 1249, nullptr},
        PlacementCase{"OriginOnlyX", nullptr, "2\n", "399,224", 1599, 1249, nullptr},
        PlacementCase{"OriginNotANumber", nullptr, "left\n", "299,224", 1599, 1249, nullptr},
        PlacementCase{"OriginRejectedThenRejected", nullptr, "17 0\n-5 0\n2 2\n", "399,399", 1599,
                      1249, x_rejected.c_str()},
        PlacementCase{"OriginOffNotRead", "-o 2 3\n", "5 5\n", "399,599", 999, 999, nullptr},
        PlacementCase{"OriginOffOutsideAsks", "-o 17 0\n", "", "299,0", 1599, 1249,
                      x_rejected.c_str()},
        PlacementCase{"SizeRoundedIn", nullptr, "\n17.004 3\n", "299,224", 3399, 599, nullptr},
        PlacementCase{"SizeRoundedOut", nullptr, "\n17.006 3\n", "299,224", 1599, 1249,
                      width_rejected.c_str()},
        PlacementCase{"HeightTooSmall", nullptr, "\n5 0.04\n", "299,224", 1599, 1249,
                      height_rejected.c_str()},
        PlacementCase{"Portrait", nullptr, "\n4 8\n", "299,224", 799, 1599, nullptr},
        PlacementCase{"SizeOffOutsideAsks", "-s 20 5\n", "", "299,224", 1599, 1249,
                      width_rejected.c_str()},
        PlacementCase{"SizeOffNotAsked", "-o 0 0 +s 10 5 -h\n", "", "0,0", 1999, 999, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A drawing run after the default dialogue and the bytes it must add between the opening commands
// and the closing "P0@".
struct DrawCase {
    const char* name;
    std::function<void()> draw;
    std::string bytes;
};

class DmpDraw : public Dmp, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DmpDraw, WritesOnlyWhatChanges) {
    EXPECT_EQ(drawn(GetParam().draw), GetParam().bytes);
}

// With the default size the turned y of the contract's y = 1248 is 0.
std::int16_t line(int x1, int y1, int x2, int y2) {
    // The driver turns y upside down as 1248 - y, so 1148 becomes 100 and 1260 becomes -12. Most
    // cases use 1248 to keep the written y at 0.
    return device.dev_draw_line(static_cast<dev_coord>(x1), static_cast<dev_coord>(y1),
                                static_cast<dev_coord>(x2), static_cast<dev_coord>(y2));
}

// A drawing starts with the pen up at 0,0, and P1 is written before the first stroke or text if no
// pen was chosen. So a line from 5 to 0 starts at its nearer end, 0, and needs just "D 5,0". The
// ends 10 and -10 are equally near, and the first one given wins.
INSTANTIATE_TEST_SUITE_P(
    Operations, DmpDraw,
    ::testing::Values(DrawCase{"PensClamped",
                               [] {
                                   // The pen number is the colour plus one, held within 1 to 8: 9
                                   // gives P8 and -3 gives P1. Choosing the same pen again writes
                                   // nothing.
                                   dev_select_color(9);
                                   dev_select_color(9);
                                   dev_select_color(-3);
                               },
                               "P8 P1 "},
                      DrawCase{"LineStylesClamped",
                               [] {
                                   // Styles 0 and 1 both stand for L0, which is in force at the
                                   // start, so neither writes anything. Style 3 gives L2; 20 is
                                   // held at the last code, ":", the character after "9"; -4 goes
                                   // back to L0.
                                   device.dev_line_style(0);
                                   device.dev_line_style(1);
                                   device.dev_line_style(3);
                                   device.dev_line_style(3);
                                   device.dev_line_style(20);
                                   device.dev_line_style(-4);
                               },
                               "L2 L: L0 "},
                      DrawCase{"SolidStartsAtTheNearerEnd",
                               [] {
                                   // After the first line the pen is at 20, so the second is drawn
                                   // backwards from 21 to 50. The third starts at 50, where the
                                   // pen is already down, and needs neither a lift nor a move.
                                   line(10, 1248, 20, 1248);
                                   line(50, 1248, 21, 1248);
                                   line(50, 1248, 60, 1248);
                               },
                               "P1 10,0 D 20,0 U 21,0 D 50,0 60,0 "},
                      DrawCase{"DashedKeepsItsDirection",
                               [] {
                                   // A dashed line from 50 to 21 is drawn as given, although 21 is
                                   // nearer. Once the style is solid again the nearer end counts:
                                   // from 21 the pen goes to 22 and draws to 30.
                                   device.dev_line_style(3);
                                   line(10, 1248, 20, 1248);
                                   line(50, 1248, 21, 1248);
                                   device.dev_line_style(0);
                                   line(30, 1248, 22, 1248);
                               },
                               "L2 P1 10,0 D 20,0 U 50,0 D 21,0 L0 U 22,0 D 30,0 "},
                      DrawCase{"TieKeepsTheGivenOrder", [] { line(10, 1248, -10, 1248); },
                               "P1 10,0 D -10,0 "},
                      DrawCase{"FromThePenLowersIt", [] { line(5, 1248, 0, 1248); }, "P1 D 5,0 "},
                      DrawCase{"PenDownSurvivesPenAndStyle",
                               [] {
                                   // The new pen and line type are written without a U, and the
                                   // second line just continues to 9,0 because it starts where the
                                   // first ended.
                                   line(0, 1248, 5, 1248);
                                   dev_select_color(2);
                                   device.dev_line_style(4);
                                   line(5, 1248, 9, 1248);
                               },
                               "P1 D 5,0 P3 L3 9,0 "},
                      DrawCase{"MarkerStrokeOutsideIsNotClamped", [] { line(-10, 1260, 5, 1248); },
                               "P1 5,0 D -10,-12 "},
                      DrawCase{"MoveClampsAndLiftsThePen",
                               [] {
                                   // Moves are held inside the plot area, unlike the ends of lines
                                   // in the case before. The first move changes nothing and writes
                                   // nothing. The second becomes 1598,1248 and lifts the pen; the
                                   // third names that same point and is left out.
                                   dev_move(-5,
                                            1249 + 7);  // clamped to (0, 0), where the pen rests
                                   line(0, 1248, 5, 1248);
                                   dev_move(2000, -9);
                                   dev_move(1598, 0);
                                   line(1598, 0, 1598, 10);
                               },
                               "P1 D 5,0 U 1598,1248 D 1598,1238 "},
                      DrawCase{"TextLiftsThePenAndForgetsIt",
                               [] {
                                   // The underscore ends a text in the command stream, so one
                                   // inside the text is written as a space. After a text the pen's
                                   // place counts as unknown, so 5,0 is written again although the
                                   // last line ended there.
                                   line(0, 1248, 5, 1248);
                                   dev_move(5, 1248);
                                   device.dev_text("a_b");
                                   line(5, 1248, 9, 1248);
                               },
                               "P1 D 5,0 S12 a b_ U 5,0 D 9,0 "},
                      DrawCase{"TextBytesReplaced",
                               [] {
                                   // The tab and the bytes 7f, 9f and df each become one space,
                                   // while e9 passes through. The move is written as soon as it is
                                   // made, hence before P1.
                                   dev_move(100, 1148);
                                   device.dev_text("x\ty\x7fz\x9f\xdf\xe9");
                               },
                               "100,100 P1 S12 x y z  \xe9_ U "},
                      DrawCase{"EndPictureLiftsThePen",
                               [] {
                                   // The next line has to lower the pen again, but it does not
                                   // repeat 5,0: the driver still counts that as the pen's place
                                   // after the picture ends.
                                   line(0, 1248, 5, 1248);
                                   dev_end_picture();
                                   line(5, 1248, 9, 1248);
                               },
                               "P1 D 5,0 HD 9,0 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dmp, TextLeavesTheCallersStringAlone) {
    // A writable array, so that replacing the underscore and the tab in the caller's own memory
    // would be caught by the comparison below rather than crash.
    char text[] = "a_b\t";
    EXPECT_EQ(drawn([&] { device.dev_text(text); }), "P1 S12 a b _ U ");
    EXPECT_STREQ(text, "a_b\t");
}

TEST_F(Dmp, EndPictureAsksForPaper) {
    open("");
    ::testing::internal::CaptureStdout();
    // The standard input is the empty answers file left by open(""), so the request for paper does
    // not wait for a key.
    dev_end_picture();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "please replace paper (press <return> when finished)\n");
    close();
}

struct CharSizeCase {
    int height;
    // The two characters after "S1" in the text command: a digit and either a space or a plus
    // sign. The text follows them directly, so height 24 gives "S11+a_" and height 28 gives "S12
    // a_".
    const char* code;
};

class DmpCharSize : public Dmp, public ::testing::WithParamInterface<CharSizeCase> {};

TEST_P(DmpCharSize, NearestCell) {
    EXPECT_EQ(drawn([] {
                  dev_set_char_size(0, static_cast<std::int16_t>(GetParam().height));
                  device.dev_text("a");
              }),
              std::string("P1 S1") + GetParam().code + "a_ U ");
}

// The pairs 35 and 36, and 196 and 197, lie on the two sides of a change of size. Heights beyond
// the range take the nearest end: -3 the smallest size and 500 the largest.
INSTANTIATE_TEST_SUITE_P(Heights, DmpCharSize,
                         ::testing::Values(CharSizeCase{28, "2 "}, CharSizeCase{24, "1+"},
                                           CharSizeCase{35, "2 "}, CharSizeCase{36, "2+"},
                                           CharSizeCase{500, "5 "}, CharSizeCase{-3, "1 "},
                                           CharSizeCase{17, "1 "}, CharSizeCase{196, "4+"},
                                           CharSizeCase{197, "5 "}),
                         [](const auto& info) {
                             // Test names may not contain a minus sign, so -3 becomes "Minus3".
                             // The heights must differ from one another, since the names must be
                             // unique.
                             int h = info.param.height;
                             return (h < 0 ? "Minus" : "Height") + std::to_string(h < 0 ? -h : h);
                         });

}  // namespace
