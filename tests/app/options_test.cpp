// Options: prefix matching, the number and style arguments each option swallows, and the fields
// it sets.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/args.h"

namespace {

// The typed argument may be shorter than the option's name but not longer, and case counts: "-l"
// selects "-ll", while "-lll" and "-X" match nothing here. A lone "-" is a prefix too, so it
// matches a name such as "-x".
TEST(MatchOption, ArgumentIsAPrefixOfTheName) {
    struct Case {
        const char* arg;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"-x", "-x", true},    {"-", "-x", true},      {"-l", "-ll", true},  {"-ll", "-ll", true},
        {"-lx", "-ll", false}, {"-lll", "-ll", false}, {"-xx", "-x", false}, {"-X", "-x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_option(c.arg, c.name), c.match) << c.arg;
}

// Both classes are judged by the characters, not by whether a value can be read: "+-.E" passes as
// a number without a digit, while "nan" does not. The empty string passes both tests. Options rely
// on this to find where their arguments end, so a looser class would swallow file names or
// following options.
TEST(ArgumentClasses, NumberAndStyleArguments) {
    struct Case {
        const char* arg;
        bool number;
        bool style;
    };
    const Case cases[] = {
        {"", true, true},      {"1.5e-3", true, true},
        {"+-.E", true, true},  {"alpha.dat", false, false},
        {"-f", false, true},   {"3*21", false, true},
        {"-ll", false, false}, {"*-", false, false},
        {"1a", false, true},   {"nan", false, false},
        {"-p", false, false},  {"0x1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_number_arg(c.arg), c.number) << c.arg;
        EXPECT_EQ(is_style_arg(c.arg), c.style) << c.arg;
    }
}

// Reading stops at the first character that is no hexadecimal digit, so "21x5" gives 0x21, and
// text without digits gives 0. Longer values keep their low 16 bits as a signed number: "12345"
// becomes 0x2345 and "ffff" becomes -1. Leading blanks and a minus sign are accepted.
TEST(ParseStyle, HexadecimalDigitsIn16Bits) {
    struct Case {
        const char* text;
        std::int16_t value;
    };
    const Case cases[] = {
        {"123", 0x123},    {"-f", -15},    {" \t-1A", -0x1a}, {"12345", 0x2345}, {"ffff", -1},
        {"-8000", -32768}, {"21x5", 0x21}, {"", 0},           {"-", 0},          {"fF", 0xff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_style(c.text), c.value) << c.text;
}

struct OptionCase {
    std::vector<std::string> args;
    // Counts the option itself as well as the arguments it takes. The long "-m" list expects 51:
    // the option and 50 styles, with "b" and "c" left over.
    int used;
    std::function<void()> check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a parameter with it
// instead of dumping bytes. The brackets keep an empty argument visible as "[]".
void PrintTo(const OptionCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << '[' << a << ']';
}

class ParseOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOption, UsesItsArgumentsAndSetsItsFields) {
    // The options write to globals that all cases share, and several checks expect a field that
    // was not touched, such as opt_break being 0 after "-d". Without the reset, a value from an
    // earlier case could decide the result.
    reset_run();
    Args args(GetParam().args);
    EXPECT_EQ(parse_option(args.count(), args.argv()), GetParam().used);
    GetParam().check();
}

// Copies only the first style_count entries, so a comparison checks the length of the list as well
// as its values and ignores slots beyond it.
std::vector<std::int16_t> styles() {
    return {app.styles.begin(), app.styles.begin() + app.style_count};
}
std::vector<long> repeats() {
    return {app.style_repeat.begin(), app.style_repeat.begin() + app.style_count};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseOption,
    ::testing::Values(
        OptionCase{{"-x", "1", "2", "f"},
                   3,
                   [] {
                       // The option takes exactly two numbers here, so "f" is left for the caller
                       // and the count is 3.
                       EXPECT_EQ(points.xmin, 1.0);
                       EXPECT_EQ(points.xmax, 2.0);
                       EXPECT_EQ(app.x_range_given, 1);
                   }},
        // Range numbers are taken as they are: a word counts 0.
        OptionCase{{"-", "a", "-3"},
                   3,
                   [] {
                       // A lone "-" acts as the x range option. In the place of a bound, "-3" is a
                       // number and not another option.
                       EXPECT_EQ(points.xmin, 0.0);
                       EXPECT_EQ(points.xmax, -3.0);
                   }},
        OptionCase{{"-z", "5", "1"},
                   3,
                   [] {
                       // The bounds are stored in the order given, without swapping: zmin 5 stays
                       // above zmax 1.
                       EXPECT_EQ(points.zmin, 5.0);
                       EXPECT_EQ(points.zmax, 1.0);
                       // A z range leaves this flag at 0; the "-x" case sets it.
                       EXPECT_EQ(app.x_range_given, 0);
                   }},
        OptionCase{{"-a"},
                   1,
                   [] {
                       EXPECT_EQ(app.opt_auto_abscissa, 1);
                       // Zero numbers given is recorded separately from the defaults, a step of 1
                       // and a start of 0, that then apply.
                       EXPECT_EQ(app.abscissa_args, 0);
                       EXPECT_EQ(app.abscissa_step, 1.0);
                       EXPECT_EQ(app.abscissa_next, 0.0);
                   }},
        OptionCase{{"-a", "0.5", "10", "7"},
                   3,
                   [] {
                       // At most two numbers are taken, step and then start, so "7" stays unused
                       // although it is a number.
                       EXPECT_EQ(app.abscissa_args, 2);
                       EXPECT_EQ(app.abscissa_step, 0.5);
                       EXPECT_EQ(app.abscissa_next, 10.0);
                   }},
        // A data file named only with number characters is taken as the number.
        OptionCase{{"-a", "123", "beta.dat"}, 2, [] { EXPECT_EQ(app.abscissa_step, 123.0); }},
        OptionCase{{"-b"}, 1, [] { EXPECT_EQ(app.opt_break, 1); }},
        OptionCase{{"-d", "1"}, 1, [] { EXPECT_EQ(app.opt_break, 0); }},
        OptionCase{{"-l"}, 1, [] { EXPECT_EQ(app.opt_lonlat, 1); }},
        OptionCase{{"-f"}, 1, [] { EXPECT_EQ(app.opt_frame, 1); }},
        OptionCase{{"-p"}, 1, [] { EXPECT_EQ(app.opt_perspective, 1); }},
        OptionCase{{"-t"}, 1, [] { EXPECT_EQ(app.opt_drop_lines, 1); }},
        OptionCase{{"-m", "3*21", "5"},
                   3,
                   [] {
                       // The part before "*" is the repeat count and the part after it the style
                       // in hexadecimal, so "3*21" is style 0x21 with count 3. A style without "*"
                       // gets count 1.
                       EXPECT_EQ(styles(), (std::vector<std::int16_t>{0x21, 0x5}));
                       EXPECT_EQ(repeats(), (std::vector<long>{3, 1}));
                       // This list turns on the break after labels, as does the single "4*2"
                       // further down, but the single plain style "2" leaves it off.
                       EXPECT_EQ(app.opt_break, 1);
                   }},
        OptionCase{{"-m", "2"},
                   2,
                   [] {
                       EXPECT_EQ(styles(), (std::vector<std::int16_t>{2}));
                       EXPECT_EQ(app.opt_break, 0);
                   }},
        OptionCase{{"-m", "4*2"}, 2, [] { EXPECT_EQ(app.opt_break, 1); }},
        // Option-like arguments made of hexadecimal digits are style values; "-p" ends the list.
        OptionCase{{"-m", "2", "-f", "-b", "-d", "-a", "-p"},
                   6,
                   [] {
                       // Each is read as a negative hexadecimal number: "-f" is -0xf = -15, "-b"
                       // is -11, "-d" is -13 and "-a" is -10. The count of 6 is "-m" plus five
                       // styles.
                       EXPECT_EQ(styles(), (std::vector<std::int16_t>{2, -15, -11, -13, -10}));
                       // The "-f" was consumed as a style, so it does not also act as the frame
                       // option.
                       EXPECT_EQ(app.opt_frame, 0);
                   }},
        OptionCase{{"-m", "*21", "-2*-13"},
                   3,
                   [] {
                       EXPECT_EQ(styles(), (std::vector<std::int16_t>{0x21, -0x13}));
                       // A "*" with nothing before it gives count 0, unlike a missing "*", which
                       // gives 1. A negative count is stored as it is.
                       EXPECT_EQ(repeats(), (std::vector<long>{0, -2}));
                   }},
        OptionCase{
            {"-m", "", "x.dat"}, 2, [] { EXPECT_EQ(styles(), (std::vector<std::int16_t>{0})); }},
        OptionCase{{"-m", "-p"}, 1, [] { EXPECT_EQ(app.style_count, 0); }},
        OptionCase{{"-m", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "1", "2", "3",
                    "4",  "5", "6", "7", "8", "9", "a", "1", "2", "3", "4", "5", "6", "7",
                    "8",  "9", "a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "1",
                    "2",  "3", "4", "5", "6", "7", "8", "9", "a", "b", "c"},
                   51,
                   [] { EXPECT_EQ(app.style_count, max_styles); }},
        OptionCase{{"-o", "1"},
                   2,
                   [] {
                       // Holds how many coordinates were read, not just a yes or no.
                       EXPECT_EQ(app.observer_given, 1);
                       EXPECT_EQ(app.observer.x, 1.0);
                   }},
        OptionCase{{"-o", "1", "-2", "3", "4"},
                   4,
                   [] {
                       // Three coordinates are the limit, so "4" is left over and the count is 4
                       // with the option.
                       EXPECT_EQ(app.observer_given, 3);
                       EXPECT_EQ(app.observer.y, -2.0);
                       EXPECT_EQ(app.observer.z, 3.0);
                   }},
        OptionCase{{"-o", "", "-f"},
                   2,
                   [] {
                       // The empty argument passes as a number and counts as a coordinate of 0;
                       // "-f" does not, and ends the list.
                       EXPECT_EQ(app.observer_given, 1);
                       EXPECT_EQ(app.observer.x, 0.0);
                   }},
        OptionCase{{"-r", "2"},
                   2,
                   [] {
                       EXPECT_EQ(app.sphere_radius, 2.0);
                       // The stored square is slightly reduced: 2 * 2 * 0.999 = 3.996. The
                       // comparison allows for rounding, since the order of the products may
                       // change the last bits.
                       EXPECT_DOUBLE_EQ(app.hide_radius_sq, 4 * 0.999);
                   }},
        OptionCase{{"-r"},
                   1,
                   [] {
                       EXPECT_EQ(app.sphere_radius, 1.0);
                       EXPECT_DOUBLE_EQ(app.hide_radius_sq, 0.999);
                   }},
        OptionCase{{"-s", "2"},
                   2,
                   [] {
                       EXPECT_EQ(app.scale_factor, 2.0);
                       EXPECT_EQ(app.opt_cube, 0);
                   }},
        OptionCase{{"-s", "0"},
                   2,
                   [] {
                       // Zero is consumed as the option's number but the factor stays 1, as it
                       // does for the negative factor in the next case.
                       EXPECT_EQ(app.scale_factor, 1.0);
                       EXPECT_EQ(app.opt_cube, 0);
                   }},
        OptionCase{{"-s", "-3"}, 2, [] { EXPECT_EQ(app.scale_factor, 1.0); }},
        OptionCase{{"-s", "alpha.dat"}, 1, [] {
                       EXPECT_EQ(app.scale_factor, 1.0);
                       // A file name is no number, so only "-s" is used and the option means
                       // fitting the data to a cube. With a number, even 0, the cube flag stays 0.
                       EXPECT_EQ(app.opt_cube, 1);
                   }}));

// Numbers are taken only within the arguments that are left.
TEST(TakeNumbers, StopsAtTheEndOfTheCountAndAtTheFirstOtherArgument) {
    Args args({"-o", "1", "2", "3"});
    // The value 9 occurs in none of the arguments, so it shows which targets were left unwritten.
    double a = 9, b = 9, c = 9;
    // The count of 2 covers "-o" and "1", which hides "2" and "3" although they are in the array.
    // The result also includes the option, so 2 means one number was stored.
    EXPECT_EQ(take_numbers(2, args.argv(), 3, &a, &b, &c), 2);
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 9.0);
    Args words({"-o", "4", "x", "5"});
    // Here the whole array is available, but "x" ends the list and the "5" behind it is not
    // reached.
    EXPECT_EQ(take_numbers(words.count(), words.argv(), 3, &a, &b, &c), 2);
    EXPECT_EQ(a, 4.0);
    EXPECT_EQ(b, 9.0);
}

}  // namespace
