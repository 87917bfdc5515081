// The LIPS 10 driver: its setup dialogue and the commands each operation writes.
//
// Each case opens the device afresh (dev_open starts from the built-in settings), with the
// answers on the standard input, the console captured and the output sent to a file through
// PLOT_PORT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "device/device.h"
#include "tests/support/dos_text.h"
#include "tests/support/lips_decode.h"

namespace {

namespace fs = std::filesystem;

// These expected texts use plain line feeds because close() passes the output through
// from_dos_text before anything is compared.
const std::string setup_line = "(O] DAF; DAM; UNIT D; SCF; FONT 2;\n";
// The margins are in dots at 300 to the inch: the default left margin of 1.5 inches gives 450 and
// the top margin of 1.125 gives 337.5.
const std::string margins_line = "SLM 450.000000; STM 337.500000;\n";
// No line end follows this command, so the first drawing command, or the closing sequence,
// continues on the same line.
const std::string landscape = "SPO L; FONT 3;";
// The closing sequence holds "SPO P" in both orientations, so a test for landscape has to look for
// the whole landscape text and not just for "SPO".
const std::string closing = "SPO P; UNIT I; RPF; EXIT;";

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison in the calling test.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file. open() relies on that, as it reopens the answers file for reading straight away.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the driver against a private directory. The device, the standard input and the environment
// belong to the whole process, so SetUp puts the environment and the configuration path back for
// every case, and a case may change them without restoring them.
class Lips : public ::testing::Test {
   protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/orbel-lips-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        ::setenv("PLOT_PORT", (dir / "out.li").c_str(), 1);
        ::unsetenv("PLOT_SETUP");
        device.dev_config_file = (dir / "VECTOLI.CFG").string();  // none unless a case writes it
    }
    void TearDown() override {
        // Most cases have closed the device already; SecondCloseWritesNothing covers that repeat.
        // Closing comes before the removal so that the output file is finished while its directory
        // still exists.
        dev_close();
        fs::remove_all(dir);
    }

    // Opens the device with `answers` on the standard input; returns what the console showed.
    std::string open(const std::string& answers) {
        write_file(dir / "answers", answers);
        EXPECT_NE(std::freopen((dir / "answers").c_str(), "r", stdin), nullptr);
        // Text still buffered from earlier output must leave before descriptor 1 is switched, or
        // it would land in the console file and spoil the exact comparison.
        std::fflush(stdout);
        int saved = ::dup(1);
        // The leading :: is needed here, since the member functions open and close hide the system
        // calls of the same names.
        int console = ::open((dir / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(console, 1);
        ::close(console);
        dev_open(0);
        // The dialogue may still sit in the stdio buffer. Without this flush before descriptor 1
        // is restored, it would go to the real standard output and be missing from the returned
        // text.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        return read_file(dir / "console");
    }
    void configure(const std::string& text) { write_file(dir / "VECTOLI.CFG", text); }

    // Closes the device and returns the whole output.
    std::string close() {
        // The closing sequence is written by dev_close, so the file is read only after it. The
        // path is the one SetUp puts in PLOT_PORT; a case that names another output has to read
        // that file itself.
        dev_close();
        return from_dos_text(read_file(dir / "out.li"));
    }

    // Opens with the defaults, runs `draw` and closes; returns the output after the opening.
    std::string drawn(const std::function<void()>& draw) {
        // The three empty lines accept the defaults for orientation, margins and size, in the
        // order the dialogue asks.
        open("\n\n\n");
        draw();
        std::string out = close();
        std::string opening = setup_line + margins_line + landscape;
        EXPECT_EQ(out.substr(0, opening.size()), opening);
        return out.substr(opening.size());
    }

    fs::path dir;
};

// Every text of the console after `from`, in order.
void expect_in_order(const std::string& console, const std::vector<std::string>& texts) {
    // The search resumes behind each match, so a text listed twice must appear twice. That is how
    // a case proves that a question was asked again after a refusal. A failed ASSERT leaves only
    // this function; the calling test carries on.
    std::size_t at = 0;
    for (const auto& t : texts) {
        std::size_t found = console.find(t, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << t << "\nconsole:\n"
                                            << console;
        at = found + t.size();
    }
}

TEST_F(Lips, DefaultsGiveLandscapeEightBySixAndAQuarterInches) {
    std::string console = open("\n\n\n");
    EXPECT_EQ(console, "\noutput written to " + (dir / "out.li").string() +
                           "\n"
                           "Portrait or landscape orientation? ('p' or 'l', default l): "
                           "\nEnter left and top margin in inches \n"
                           "                                 (default 1.500 and 1.125): "
                           "\nEnter width and height of plot area in inches \n"
                           "maximum for landscape orientation, 9.250 by 7.025\n"
                           "                                 (default, 8.000 by 6.250): ");
    // The sizes are 300 dots to the inch less one: 8.0 inches give 2400 - 1 = 2399, and 6.25
    // inches give 1875 - 1 = 1874.
    EXPECT_EQ(device.dev_width, 2399);
    EXPECT_EQ(device.dev_height, 1874);
    EXPECT_EQ(device.dev_aspect_x, 1.0);
    // The longer side has aspect 1 and the other is the ratio of the dot counts, not of the
    // inches: 1874 / 2399 is about 0.78116, while 6.25 / 8 is 0.78125. Exact equality holds only
    // for the division of the dots.
    EXPECT_EQ(device.dev_aspect_y, 1874.0 / 2399.0);
    // Nothing drawn: no page command before the closing sequence.
    EXPECT_EQ(close(), setup_line + margins_line + landscape + closing);
}

TEST_F(Lips, PortraitRefusesTheDefaultWidthAndOffersAPortraitSize) {
    // The lines answer the orientation, the margins, the size (the default width of 8.0 is over
    // 6.650 and is refused) and then the size offered in its place.
    std::string console = open("p\n\n\n\n");
    expect_in_order(
        console,
        {"maximum for portrait orientation,  6.650 by 9.625\n",
         "(default, 8.000 by 6.250): ", "width outside valid range 0.1 to 6.650\n",
         "maximum for portrait orientation,  6.650 by 9.625\n", "(default, 5.875 by 8.375): "});
    EXPECT_EQ(console.find("maximum for landscape"), std::string::npos);
    // 5.875 by 8.375 are kept as 5.88 by 8.38.
    EXPECT_EQ(device.dev_width, 1763);
    EXPECT_EQ(device.dev_height, 2514);
    // In portrait the height is the longer side, so the two aspects change roles compared with the
    // landscape case.
    EXPECT_EQ(device.dev_aspect_y, 1.0);
    EXPECT_EQ(device.dev_aspect_x, 1763.0 / 2514.0);
    // Portrait has no orientation command of its own: the closing sequence follows the margins
    // directly.
    EXPECT_EQ(close(), setup_line + margins_line + closing);
}

// One run of the dialogue. The name becomes part of the test name, so it must be unique and made
// of letters, digits or underscores.
struct DialogueCase {
    const char* name;
    const char* answers;
    std::vector<std::string> console;  // texts the console shows, in this order
    int width, height;                 // dev_width and dev_height in dots
    // Searched for anywhere in the output, so part of the line is enough, as in TooSmallWidth.
    const char* margins;               // the margin command
};

// GoogleTest finds this through the type's namespace and uses it in messages; without it a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

// Lips already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LipsDialogue : public Lips, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(LipsDialogue, RefusesAndOffersAgain) {
    const DialogueCase& c = GetParam();
    std::string console = open(c.answers);
    expect_in_order(console, c.console);
    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    std::string out = close();
    EXPECT_NE(out.find(c.margins), std::string::npos) << out;
}

// Each line answers one question, and a refusal uses up another line. A height of 7.03 passes the
// range check, whose limit shows as 7.030, but exceeds the 7.025 maximum and gets the "either"
// message; 7.04 already fails the range. The left margin of 9 in portrait is a legal margin but
// leaves no width, so the margins are asked again. "landscape? no" selects portrait, as the
// maximum shows, and there the default width kept by "xyz" is refused before the empty line takes
// the offer.
INSTANTIATE_TEST_SUITE_P(
    Answers, LipsDialogue,
    ::testing::Values(
        DialogueCase{"EitherWidthOrHeight",
                     "\n\n8 7.03\n\n",
                     {"either width or height must be reduced\n", "(default, 8.000 by 6.250): "},
                     2399,
                     1874,
                     "SLM 450.000000; STM 337.500000;\n"},
        DialogueCase{"HeightBeyondLandscapeMaximum",
                     "\n\n8 7.04\n\n",
                     {"height outside valid range 0.1 to 7.030\n", "(default, 8.000 by 6.250): "},
                     2399,
                     1874,
                     "SLM 450.000000; STM 337.500000;\n"},
        DialogueCase{"TooSmallWidth",
                     "\n\n0.04 2\n\n",
                     {"width outside valid range 0.1 to 9.250\n"},
                     2399,
                     1874,
                     "STM 337.500000;"},
        DialogueCase{"NoRoomLeftInPortrait",
                     "p\n9 1\n\n5 5\n",
                     {"(default 1.500 and 1.125): ", "no room left for plot!\n",
                      "(default 1.500 and 1.125): "},
                     1499,
                     1499,
                     "SLM 450.000000; STM 337.500000;\n"},
        DialogueCase{"NoRoomLeftInAnyOrientation",
                     "\n9 9\n\n\n",
                     {"no room left for plot!\n", "(default 1.500 and 1.125): "},
                     2399,
                     1874,
                     "SLM 450.000000; STM 337.500000;\n"},
        // A top margin of 8.2 passes the 8.25-inch check in landscape, but leaves less than the
        // 0.1 inch the size question needs.
        DialogueCase{"NoRoomForTheSmallestPlot",
                     "\n1 8.2\n\n\n",
                     {"no room left for plot!\n", "(default 1.500 and 1.125): "},
                     2399,
                     1874,
                     "SLM 450.000000; STM 337.500000;\n"},
        DialogueCase{"LeftMarginOutOfRange",
                     "\n-0.5 1\n\n\n",
                     {"left margin outside valid range 0-10.75\n", "(default 1.500 and 1.125): "},
                     2399,
                     1874,
                     "SLM 450.000000; STM 337.500000;\n"},
        DialogueCase{"TopMarginOutOfRange",
                     "\n1 10.8\n\n\n",
                     {"top margin outside valid range 0-10.75\n", "(default 1.500 and 1.125): "},
                     2399,
                     1874,
                     "SLM 450.000000; STM 337.500000;\n"},
        DialogueCase{"OneNumberReplacesTheLeftMarginOnly",
                     "\n2\n\n",
                     {"maximum for landscape orientation, 8.750 by 7.025\n"},
                     2399,
                     1874,
                     "SLM 600.000000; STM 337.500000;\n"},
        DialogueCase{"AnswerWithoutNumbersKeepsTheDefaults",
                     "landscape? no\nabc\nxyz\n\n",
                     {"maximum for portrait orientation,  6.650 by 9.625\n",
                      "width outside valid range 0.1 to 6.650\n"},
                     1763,
                     2514,
                     "SLM 450.000000; STM 337.500000;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the standard input has ended it stays ended for the process, so the cases that read
// past its end run in a child process of their own.
using LipsDeathTest = Lips;

// The size the child ended with, for the parent to match.
[[noreturn]] void exit_with_size() {
    // EXPECT_EXIT matches its pattern against the standard error stream of the child, so the size
    // goes there and not to the standard output.
    std::fprintf(stderr, "size %d by %d\n", device.dev_width, device.dev_height);
    // std::exit does not return to the test body, so the child skips TearDown and leaves the
    // directory in place.
    std::exit(0);
}

TEST_F(LipsDeathTest, EndedInputTakesTheDefaults) {
    EXPECT_EXIT(
        {
            open("");
            exit_with_size();
        },
        ::testing::ExitedWithCode(0), "size 2399 by 1874\n");
}

TEST_F(LipsDeathTest, EndedInputTakesTheOfferedSize) {
    // "p" is the only answer. The ended input first stands for the default size, which portrait
    // refuses, and then for the offered 5.875 by 8.375, which is accepted.
    EXPECT_EXIT(
        {
            open("p\n");
            exit_with_size();
        },
        ::testing::ExitedWithCode(0), "size 1763 by 2514\n");
}

// With the left margin at 9.6 inches even the offered width (1.4) is too wide; a user can still
// answer, but an ended input could only repeat the refusal.
TEST_F(LipsDeathTest, RefusedOfferWithEndedInputGivesUp) {
    // The two lines cover the orientation and the margins, so the size question already meets the
    // end of the input. The left margin leaves 10.75 - 9.6 = 1.15 inches of width.
    EXPECT_EXIT(open("\n9.6 1\n"), ::testing::ExitedWithCode(1),
                "setup dialogue: no more answers on the standard input\n");
}

TEST_F(Lips, RefusedOfferIsAskedAgainWhileAnswersCome) {
    // The two empty lines after the margins take the default size and then the offer of 1.400 by
    // 6.375. Both are too wide, and "1 5" finally fits.
    std::string console = open("\n9.6 1\n\n\n1 5\n");
    expect_in_order(console,
                    {"width outside valid range 0.1 to 1.150\n",
                     "(default, 1.400 by 6.375): ", "width outside valid range 0.1 to 1.150\n"});
    EXPECT_EQ(device.dev_width, 299);
    EXPECT_EQ(device.dev_height, 1499);
}

// A configuration file together with the answers it still leaves to be given.
struct ConfigCase {
    const char* name;
    const char* config;
    const char* answers;
    const char* console;  // the orientation question, or the first text shown without it
    bool landscape;       // the landscape command is written
    int width, height;
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class LipsConfig : public Lips, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(LipsConfig, SetsOrientationAndQuestions) {
    const ConfigCase& c = GetParam();
    // The file has to exist before open(), because the settings take effect while the device is
    // being opened.
    configure(c.config);
    std::string console = open(c.answers);
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
    EXPECT_EQ(device.dev_width, c.width);
    EXPECT_EQ(device.dev_height, c.height);
    std::string out = close();
    // Compares two truth values, so a landscape command that appears without being expected fails
    // as well as a missing one.
    EXPECT_EQ(out.find(landscape) != std::string::npos, c.landscape) << out;
}

// "+p" only changes the offered default, and the question is still asked. An option with "-"
// settles its question, so that answer drops out: with "-s 4 3" two empty lines remain, and with
// orientation, -o and -s all given nothing is asked. Those cases can therefore run in this process
// with empty answers. The sizes follow the same rule, 4 by 3 inches giving 1199 by 899 dots.
INSTANTIATE_TEST_SUITE_P(
    Files, LipsConfig,
    ::testing::Values(ConfigCase{"PortraitOffered", "+p\n", "l\n\n\n",
                                 "Portrait or landscape orientation? ('p' or 'l', default p): ",
                                 true, 2399, 1874},
                      ConfigCase{"PortraitOfferedAndTaken", "+p\n", "\n\n5 5\n",
                                 "('p' or 'l', default p): ", false, 1499, 1499},
                      // -p sets the portrait flag without asking; the landscape flag keeps its 1,
                      // so neither maximum is shown and both limits apply.
                      ConfigCase{"PortraitWithoutQuestion", "-p -o 1 1 -s 6 6\n", "",
                                 "\noutput written to ", true, 1799, 1799},
                      ConfigCase{"LandscapeOffWithoutQuestion", "-l- -o 1 1 -s 6 9\n", "",
                                 "\noutput written to ", false, 1799, 2699},
                      ConfigCase{"SizeWithoutQuestion", "-s 4 3\n", "\n\n",
                                 "(default 1.500 and 1.125): ", true, 1199, 899}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lips, ConfiguredOutputNameIsUsed) {
    ::unsetenv("PLOT_PORT");
    // PLOT_PORT is removed first, so the name can come only from -f. The output is then read
    // directly, since close() would look for out.li.
    configure("-f " + (dir / "named.li").string() + "\n");
    open("\n\n\n");
    dev_close();
    EXPECT_EQ(from_dos_text(read_file(dir / "named.li")),
              setup_line + margins_line + landscape + closing);
}

TEST_F(Lips, SetupStringFromTheEnvironmentWithEscapes) {
    ::setenv("PLOT_SETUP", "A\\n$eB", 1);
    // The variable holds a backslash and an n, and a dollar sign and an e, as plain characters;
    // the driver turns them into a line feed and an escape. The text replaces the commands after
    // "(O] ", while that start and the final line end stay.
    open("\n\n\n");
    EXPECT_EQ(close(), "(O] A\n\033B\n" + margins_line + landscape + closing);
}

struct DrawCase {
    const char* name;
    std::function<void()> draw;
    // Includes the "PAGE;" that ends a page with content. A case that only moves nowhere, picks a
    // colour or sets line widths has none.
    std::string commands;  // everything written between the opening and the closing sequence
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class LipsDraw : public Lips, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(LipsDraw, WritesTheCommands) {
    // drawn() has checked and removed the opening, so this comparison covers everything else in
    // the file, and a stray command anywhere fails it.
    EXPECT_EQ(drawn(GetParam().draw), GetParam().commands + closing);
}

// At namespace scope, so the lambda below can use it without a capture. Its 100 letters split into
// runs of 79 and 21.
const std::string hundred_letters(100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Operations, LipsDraw,
    ::testing::Values(DrawCase{"ConnectedSegmentsChain",
                               [] {
                                   device.dev_draw_line(10, 20, 30, 40);
                                   // Starts where the first segment left the pen, so no MAP is
                                   // written.
                                   device.dev_draw_line(30, 40, 50, 60);
                               },
                               "MAP 10,20;DAP 30,40;\nDAP 50,60;\nPAGE;\n"},
                      DrawCase{"SegmentStartsAtTheNearerEnd",
                               [] {
                                   device.dev_draw_line(10, 20, 30, 40);
                                   // The pen is at 30,40. The second end, 30,41, is one dot away
                                   // and the first is 40 dots off in both directions, so the
                                   // segment is drawn from its second end.
                                   device.dev_draw_line(70, 80, 30, 41);
                               },
                               "MAP 10,20;DAP 30,40;\nMAP 30,41;DAP 70,80;\nPAGE;\n"},
                      DrawCase{"SegmentEndingAtThePenNeedsNoMove",
                               [] { device.dev_draw_line(100, 0, 0, 0); }, "DAP 100,0;\nPAGE;\n"},
                      DrawCase{"TieKeepsTheGivenOrder", [] { device.dev_draw_line(5, 0, 0, 5); },
                               "MAP 5,0;DAP 0,5;\nPAGE;\n"},
                      DrawCase{"SegmentsAreNeitherTurnedNorClamped",
                               [] { device.dev_draw_line(-40, 1900, 2420, -3); },
                               "MAP -40,1900;DAP 2420,-3;\nPAGE;\n"},
                      DrawCase{"MoveIsClampedAndNotRepeated",
                               [] {
                                   // The limits are one less than the size: 1881 becomes 1873 and
                                   // -5 becomes 0. The next move asks for that same point and
                                   // writes nothing, and 3000 then becomes 2398.
                                   dev_move(-5, 1874 + 7);
                                   dev_move(0, 1873);
                                   dev_move(3000, 10);
                               },
                               "MAP 0,1873;MAP 2398,10;PAGE;\n"},
                      DrawCase{"MoveToThePenIsNoContent", [] { dev_move(0, 0); }, ""},
                      DrawCase{"ColourIsIgnored", [] { dev_select_color(3); }, ""},
                      DrawCase{
                          "LineWidthsEveryCall",
                          [] {
                              // The pen width is three times the argument, held between 3 and 64:
                              // 21 gives 63, 22 would give 66 and gives 64, and 0 and -4 give 3.
                              // The repeated 1 shows that an unchanged width is written again.
                              for (int w : {0, 1, 1, 2, 21, 22, 30, -4}) {
                                  device.dev_line_width(static_cast<std::int16_t>(w));
                              }
                          },
                          "SPD 3;\nSPD 3;\nSPD 3;\nSPD 6;\nSPD 63;\nSPD 64;\nSPD 64;\nSPD 3;\n"},
                      DrawCase{"TextWithApostrophe",
                               [] {
                                   dev_move(10, 10);
                                   // The text is delimited by apostrophes, so an apostrophe inside
                                   // it ends the run and is printed on its own between double
                                   // quotes.
                                   device.dev_text("it's");
                               },
                               "MAP 10,10;TEXT 'it', E;\nTEXT \"'\", E;TEXT 's', E;\nPAGE;\n"},
                      DrawCase{"LongTextInRunsOf79",
                               [] {
                                   dev_move(10, 10);
                                   device.dev_text(hundred_letters.c_str());
                               },
                               "MAP 10,10;TEXT '" + std::string(79, 'x') + "', E;\nTEXT '" +
                                   std::string(21, 'x') + "', E;\nPAGE;\n"},
                      DrawCase{"TextLineFeedAndBlanks",
                               [] {
                                   dev_move(10, 10);
                                   // The tab and the 0x7f each become a blank, and the line feed
                                   // ends the run and writes an empty text with N.
                                   device.dev_text("a\tb\nc\x7f");
                               },
                               "MAP 10,10;TEXT 'a b', E;\nTEXT '', N;TEXT 'c ', E;\n"
                               "PAGE;\n"},
                      DrawCase{"TextBit7Cleared",
                               [] {
                                   dev_move(10, 10);
                                   // With bit 7 cleared, e9 is "i", a7 an apostrophe and 8a a line
                                   // feed, and each is then treated as that character. 80 becomes
                                   // a zero byte, which does not end the text but prints as a
                                   // blank at the start of a new run. The literal is split because
                                   // a hex escape would otherwise swallow the letters "ab" and
                                   // "cd" as further digits.
                                   device.dev_text(
                                       "\xe9t\xa7s\x8a"
                                       "ab\x80"
                                       "cd");
                               },
                               "MAP 10,10;TEXT 'it', E;\nTEXT \"'\", E;TEXT 's', E;\nTEXT '', N;"
                               "TEXT 'ab', E;\nTEXT ' cd', E;\nPAGE;\n"},
                      DrawCase{"TextLeavesThePenUnknown",
                               [] {
                                   dev_move(10, 10);
                                   device.dev_text("a");
                                   // The segment starts at the point of the last move, yet MAP is
                                   // written again, because printing the text has moved the
                                   // printer's position.
                                   device.dev_draw_line(10, 10, 20, 20);
                               },
                               "MAP 10,10;TEXT 'a', E;\nMAP 10,10;DAP 20,20;\nPAGE;\n"},
                      // An apostrophe on its own is printed too, so the page is ended.
                      DrawCase{"ApostropheAloneIsContent", [] { device.dev_text("'"); },
                               "TEXT \"'\", E;PAGE;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lips, TextLeavesTheCallersStringAlone) {
    // Holds a tab, a byte with bit 7 set and an apostrophe, the kinds of character that come out
    // differently in the commands; none of that may reach the caller's buffer.
    std::string text = "a\tb\xe9'";
    std::string copy = text;
    drawn([&] { device.dev_text(text.c_str()); });
    EXPECT_EQ(text, copy);
}

TEST_F(Lips, SecondCloseWritesNothing) {
    open("\n\n\n");
    std::string out = close();
    dev_close();
    EXPECT_EQ(from_dos_text(read_file(dir / "out.li")), out);
}

// The printer's reading of the commands: y grows downward from the top of the drawing area.
TEST_F(Lips, DecodedPictureHasYUp) {
    open("\n\n\n");
    device.dev_line_width(2);
    device.dev_draw_line(0, 0, 2399, 1874);
    dev_move(1200, 0);
    device.dev_text("it's");
    close();
    // The dot size of the area is passed so that the decoder can scale positions to 0..1: the
    // corner 2399,1874 becomes 1,0 and the origin 0,1.
    LipsDocument doc = lips_decode(read_file(dir / "out.li"), 2399, 1874);
    ASSERT_EQ(doc.error, "");
    EXPECT_TRUE(doc.landscape);
    EXPECT_TRUE(doc.page_ended);
    EXPECT_TRUE(doc.closed);
    EXPECT_EQ(doc.left_margin, 450.0);
    EXPECT_EQ(doc.widths, std::vector<int>{6});
    ASSERT_EQ(doc.picture.segments.size(), 1u);
    const PictureSegment& s = doc.picture.segments[0];
    EXPECT_DOUBLE_EQ(s.x0, 0.0);
    EXPECT_DOUBLE_EQ(s.y0, 1.0);
    EXPECT_DOUBLE_EQ(s.x1, 1.0);
    EXPECT_DOUBLE_EQ(s.y1, 0.0);
    ASSERT_EQ(doc.picture.texts.size(), 1u);
    // The driver writes this text as three runs, and the decoder joins them into one text at the
    // position of the move.
    EXPECT_EQ(doc.picture.texts[0].text, "it's");
    EXPECT_DOUBLE_EQ(doc.picture.texts[0].x, 1200.0 / 2399.0);
    EXPECT_DOUBLE_EQ(doc.picture.texts[0].y, 1.0);
}

}  // namespace
