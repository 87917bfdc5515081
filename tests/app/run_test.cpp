// Runs of the built executables that end while the command line and the data are read: the
// banner and usage, and every error exit with its message, stream and status.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Compared byte for byte, so the blanks at the end of some lines are part of the expectation. The
// banner is left out because it differs from one executable to the next: the tests put the right
// one in front. A change to the program's usage wording has to be made here as well.
const char* const usage_text =
    "display 3D vector graphics with a sphere\n"
    "sample usage:   orbel  alpha.dat  [options]\n"
    "options are:\n"
    "   -a [step [start]] automatic abscissas \n"
    "   -b     break graph after each label\n"
    "   -f     draw frame around plot \n"
    "   -ll    input is longitude-latitude pairs in degrees\n"
    "          (zero longitude is on x axis)\n"
    "   -m  n1 n2 n3...    n positive for line styles: n = WCS, \n"
    "                      where W=width, C=color, S=dash style,\n"
    "                      or n = -CS for markers \n"
    "   -o  ox oy oz       specify initial observer location\n"
    "   -p     use perspective rather than parallel projection\n"
    "   -r <radius>  specify sphere radius (default 1)\n"
    "   -s     scale data to fill a cube\n"
    "   -s  num            enlarge display by factor num\n"
    "   -t     draw line from each data point to the XY plane\n"
    "   -x  NUM1 NUM2      let x axis extend from NUM1 to NUM2\n"
    "   -y  NUM1 NUM2      let y axis extend from NUM1 to NUM2\n"
    "   -z  NUM1 NUM2      let z axis extend from NUM1 to NUM2\n\n"
    "ORBEL is maintained by the ORBEL project and is provided as is, without warranty.\n"
    "Its terms of use are those distributed with this program.\n";

// Runs in `dir` with `input` on the standard input and no terminal.
RunOptions in_dir(const TempDir& dir, const std::string& input = "") {
    RunOptions options;
    // Running inside the temporary directory lets the tests pass bare names such as a.dat, which
    // the messages then repeat without a path.
    options.cwd = dir.path();
    // With the default empty text, a run that reads its standard input meets the end of the input
    // at once instead of waiting.
    options.input = input;
    return options;
}

// What the PostScript executable prints as its usage, for the tests that run only that one.
const std::string ps_usage =
    std::string("ORBEL   version 1.03, interface 1.46 for PostScript \n") + usage_text;

struct Executable {
    // A function instead of a finished path: it is called when a test runs or its parameter is
    // printed, not when the table is built.
    const char* (*path)();
    const char* banner;
};

// GoogleTest finds this overload through the namespace of the argument, so it must stay beside the
// type. It prints the file name alone, which keeps the build directory out of the test listing.
void PrintTo(const Executable& e, std::ostream* os) {
    *os << std::filesystem::path(e.path()).filename().string();
}

class Usage : public ::testing::TestWithParam<Executable> {};

TEST_P(Usage, EachExecutableShowsItsBannerAndTheUsage) {
    const std::string usage = std::string(GetParam().banner) + usage_text;
    TempDir dir;
    dir.write("a.dat", "0 0 0\n1 1 1\n");
    // Only the start of the first argument decides: none at all, an empty one, or one that begins
    // with "?". The last two lists show that a data file or an option after it does not change the
    // outcome.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"?"}, {"", "a.dat"}, {"?x", "a.dat", "-f"}}) {
        RunResult r = run_program(GetParam().path(), args, in_dir(dir));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllExecutables, Usage,
    ::testing::Values(
        Executable{orbel_ps_path, "ORBEL   version 1.03, interface 1.46 for PostScript \n"},
        Executable{orbel_hi_path,
                   "ORBEL   version 1.03, interface 1.31 for Houstin Instruments DMP-29 \n"},
        Executable{orbel_li_path, "ORBEL   version 1.03, interface 1.31 for CIE LIPS 10 \n"},
        Executable{orbel_hp_path,
                   "ORBEL   version 1.03, interface 1.21 for Hewlett Packard 7470A \n"}));

struct IllegalCase {
    std::vector<std::string> args;
    // Not always the last argument or the option. With too few numbers, as in "-x 1", it is the
    // option "-x"; with a number that is not finite, as in "-x nan 1", it is the number "nan".
    const char* named;  // the argument the message names
};

void PrintTo(const IllegalCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << '[' << a << ']';
}

class Illegal : public ::testing::TestWithParam<IllegalCase> {};

TEST_P(Illegal, NamesTheArgumentAndShowsTheUsage) {
    TempDir dir;
    dir.write("a.dat", "0 0 0\n1 1 1\n");
    RunResult r = run_program(orbel_ps_path(), GetParam().args, in_dir(dir));
    EXPECT_EQ(r.status, 2);
    // The argument opens the output without quotes, and the message goes to the standard output
    // along with the usage, so the error stream stays empty.
    EXPECT_EQ(r.out, std::string(GetParam().named) + "\n isn't a legal argument \n\n" + ps_usage);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Illegal,
    ::testing::Values(IllegalCase{{"a.dat", "-q"}, "-q"}, IllegalCase{{"a.dat", "-lx"}, "-lx"},
                      IllegalCase{{"a.dat", "-lon"}, "-lon"}, IllegalCase{{"--help"}, "--help"},
                      IllegalCase{{"-h"}, "-h"}, IllegalCase{{"a.dat", "-m13"}, "-m13"},
                      IllegalCase{{"a.dat", "-y"}, "-y"},
                      IllegalCase{{"a.dat", "-xx", "1", "2"}, "-xx"},
                      IllegalCase{{"a.dat", "-x", "1"}, "-x"},
                      IllegalCase{{"a.dat", "-", "1"}, "-"}, IllegalCase{{"a.dat", "-z"}, "-z"},
                      IllegalCase{{"-f", "-y", "0", "1", "a.dat", "-b", "--"}, "--"},
                      IllegalCase{{"a.dat", "-x", "nan", "1"}, "nan"},
                      IllegalCase{{"a.dat", "-y", "0", "inf"}, "inf"},
                      IllegalCase{{"a.dat", "-o", "1", "1e999"}, "1e999"},
                      IllegalCase{{"a.dat", "-s", "-1e400"}, "-1e400"},
                      IllegalCase{{"-a", "1", "1e309", "a.dat"}, "1e309"},
                      IllegalCase{{"-r", "1e999", "a.dat"}, "1e999"}));

TEST(Radius, NotPositiveEndsWithStatus1) {
    TempDir dir;
    dir.write("a.dat", "0 0 0\n1 1 1\n");
    // "-0.0" compares equal to zero, so a test for a negative sign or for the text "0" would not
    // cover the same cases.
    for (const char* radius : {"0", "-2", "-0.0"}) {
        RunResult r = run_program(orbel_ps_path(), {"a.dat", "-r", radius}, in_dir(dir));
        EXPECT_EQ(r.status, 1) << radius;
        EXPECT_EQ(r.out, "");
        // This message has no line end, unlike the one for ranges below, and the exact comparison
        // holds it to that.
        EXPECT_EQ(r.err, "sphere radius must be positive");
    }
}

// Bounds or a scale factor at the edge of the double range would make the view non-finite.
TEST(Ranges, ViewOutOfRangeEndsWithStatus1) {
    TempDir dir;
    dir.write("a.dat", "0 0 0\n1 1 1\n");
    // Each number is finite by itself, so it passes as an argument, unlike "1e999" in the table
    // above, which ends with status 2. It is the result that overflows: from -1e308 to 1e308 is
    // 2e308, more than a double holds, and the window size is divided by the scale factor, here
    // 1e-320.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"a.dat", "-x", "-1e308", "1e308"},
                                               {"a.dat", "-s", "1e-320"},
                                               {"-r", "1e200", "a.dat"}}) {
        RunResult r = run_program(orbel_ps_path(), args, in_dir(dir));
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "the data box, the scale factor or the sphere radius is out of range\n");
    }
}

TEST(DataFiles, MissingFileEndsWithStatus1AfterTheEarlierOnes) {
    TempDir dir;
    dir.write("a.dat", "0 0 0\n1 1 1\n");
    // In the second list a.dat alone has enough points for a picture, yet the missing file still
    // ends the run, and the output is the same as without a.dat.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"gone.dat"}, {"a.dat", "-f", "gone.dat"}}) {
        RunResult r = run_program(orbel_ps_path(), args, in_dir(dir));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "file gone.dat not found\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(DataFiles, FewerThanTwoPointsShowTheUsage) {
    TempDir dir;
    // The comment and the blank line do not count as points, which leaves one.
    dir.write("one.dat", "; just one\n1 2 3 here\n\n");
    dir.write("none.dat", "");
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    // Without a data file among the arguments the points come from the standard input, so those
    // cases differ only in the input they are given.
    const Case cases[] = {
        {{"one.dat"}, ""},
        {{"none.dat", "&missing.cfg"}, ""},  // "&" names a configuration file, no data file
        {{"-f"}, ""},                        // the standard input, empty
        {{"-f"}, "1 2 3\n"},                 // the standard input, one point
    };
    for (const auto& c : cases) {
        RunResult r = run_program(orbel_ps_path(), c.args, in_dir(dir, c.input));
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "no data points found \n\n" + ps_usage);
        EXPECT_EQ(r.err, "");
    }
}

// Every executable ends with the status a script can tell apart: 0 for the usage asked for, 2 for
// a command line it cannot use, 1 for fewer than two data points, each before any device opens.
TEST(ExitStatus, EveryExecutableTellsUsageAskedForFromAnUnusableCommandLineAndNoData) {
    TempDir dir;
    dir.write("a.dat", "0 0 0\n1 1 1\n");
    dir.write("one.dat", "1 2 3\n");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 0},
        {{"?"}, 0},
        {{"", "a.dat"}, 0},
        {{"a.dat", "-lon"}, 2},
        {{"a.dat", "-x", "1"}, 2},
        {{"a.dat", "-z"}, 2},
        {{"one.dat"}, 1},
    };
    // Given by name because this test needs no banner text, so executables without an entry in the
    // banner table can take part.
    for (const char* name : {"orbel-ps", "orbel-hi", "orbel-li", "orbel-hp", "orbel-svg",
                             "orbel-pdf", "orbel-png", "orbel-tty", "orbel-web"}) {
        for (const auto& c : cases) {
            RunResult r = run_program(orbel_program_path(name), c.args, in_dir(dir));
            // The empty argument list is handled apart, since back() on an empty vector is
            // undefined.
            EXPECT_EQ(r.status, c.status) << name << " " << (c.args.empty() ? "" : c.args.back());
            // A phrase is searched for instead of the whole text, because the banner varies and an
            // error message may come before the usage. All three statuses come with the usage, so
            // the status is what tells them apart.
            EXPECT_NE(r.out.find("sample usage:"), std::string::npos) << name;
        }
    }
}

}  // namespace
