// The routines the plotter and printer drivers share: the setup-string escapes and the choice,
// announcement and opening of the output.
#include "drivers/shared/shared.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "device/device.h"
#include "tests/support/console_feed.h"

namespace {

// Both members are read as C strings, so a case can't contain a zero byte.
struct EscapeCase {
    const char* text;
    const char* expanded;
};

// Holds no state of its own: each case works on a fresh copy of its text, which
// expand_setup_escapes changes in place.
class SetupEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(SetupEscapes, AreExpandedFromTheLeft) {
    std::string text = GetParam().text;
    expand_setup_escapes(text);
    EXPECT_EQ(text, GetParam().expanded);
}

// Reading from the left decides the cases with doubled signs. In two backslashes and an n, the
// first backslash takes the second, so the n stays a letter and no line feed appears. In "$$e" the
// first dollar stands for itself and the second forms the escape. A backslash at the very end is
// dropped, and an unknown letter after a backslash keeps only the letter. A dollar is special only
// before a small e.
INSTANTIATE_TEST_SUITE_P(Table, SetupEscapes,
                         ::testing::Values(EscapeCase{"A\\n$eB", "A\n\033B"},
                                           EscapeCase{" DF; $e.R ", " DF; \033.R "},
                                           EscapeCase{"\\t\\r\\n", "\t\r\n"},
                                           EscapeCase{"\\\\", "\\"}, EscapeCase{"\\q\\;", "q;"},
                                           EscapeCase{"x\\", "x"}, EscapeCase{"\\", ""},
                                           EscapeCase{"\\$e", "$e"}, EscapeCase{"$$e", "$\033"},
                                           EscapeCase{"$E$x$", "$E$x$"}, EscapeCase{"\\\\n", "\\n"},
                                           EscapeCase{"", ""}));

// Each case runs in a scratch directory as the current directory, without PLOT_PORT.
class SelectOutput : public ::testing::Test {
   protected:
    // The current directory, PLOT_PORT and default_output_name belong to the whole process, so
    // they are set before each case and put back in TearDown.
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        ::unsetenv("PLOT_PORT");
        default_output_name = "alpha.f";
        // The input ends at once, so a case that should ask nothing can't wait for the terminal.
        feed_answers(dir_, "");
    }
    // Runs before dir_ is destroyed, so the scratch directory is no longer the current one when it
    // is removed.
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        ::unsetenv("PLOT_PORT");
        default_output_name.clear();
    }
    // Opens as the drivers do, writes a mark and closes; returns the console text.
    std::string open_and_mark(const std::optional<std::string>& configured, std::int16_t ask) {
        // ASSERT_NE needs a function returning void, which this lambda is and open_and_mark isn't.
        // A failure leaves only the lambda, and the console text is still returned.
        return console_of([&] {
            std::FILE* out = select_output(".hp", configured, ask, dev_line_ends::lf);
            ASSERT_NE(out, nullptr);
            std::fputs("mark", out);
            dev_close_output(out);
        });
    }
    ScratchDir dir_;
    std::filesystem::path old_cwd_;
};

struct NameCase {
    const char* default_output_name;
    const char* plot_port;   // null: unset
    const char* configured;  // null: none
    // A std::string, unlike the other members, because the last case computes its name.
    std::string chosen;
};

class OutputName : public SelectOutput, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OutputName, IsConfiguredElsePlotPortElseTheDataFilesName) {
    const NameCase& c = GetParam();
    default_output_name = c.default_output_name;
    // A null needs no action here, since SetUp has already unset the variable.
    if (c.plot_port) ::setenv("PLOT_PORT", c.plot_port, 1);
    std::optional<std::string> configured;
    if (c.configured) configured = c.configured;
    EXPECT_EQ(open_and_mark(configured, 0), "\noutput written to " + c.chosen + "\n");
    EXPECT_EQ(dir_.read(c.chosen), "mark");
}

// The order of precedence is the configured name, then PLOT_PORT, then the data file's name. That
// last name is cut at its first dot, not its last, so "a.b.f" gives "a.hp", and an empty one
// leaves just the suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputName,
    ::testing::Values(
        NameCase{"alpha.f", nullptr, nullptr, "alpha.hp"}, NameCase{"", nullptr, nullptr, ".hp"},
        NameCase{"a.b.f", nullptr, nullptr, "a.hp"},
        NameCase{"alpha.f", "port.out", nullptr, "port.out"},
        NameCase{"alpha.f", "", nullptr, "alpha.hp"},  // set but empty: as if unset
        NameCase{"alpha.f", "port.out", "mine.plt", "mine.plt"},
        NameCase{"alpha.f", nullptr, "mine.plt", "mine.plt"},
        // 80 characters without a dot: the first 76 are kept
        NameCase{"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
                 nullptr, nullptr, std::string(76, 'n') + ".hp"}));

TEST_F(SelectOutput, AsksForTheNameWhenTheFileFlagIsSet) {
    struct {
        const char* answers;
        // A typed name is taken as it is, while an empty line and an ended input both choose the
        // default made from "alpha.f" and ".hp".
        const char* chosen;
    } cases[] = {{"other.hp\n", "other.hp"}, {"\n", "alpha.hp"}, {"", "alpha.hp"}};
    for (const auto& c : cases) {
        feed_answers(dir_, c.answers);
        // The prompt is the whole console text: once the user has been asked, no "output written
        // to" line follows.
        EXPECT_EQ(open_and_mark(std::nullopt, 1),
                  "Enter output file                        (default alpha.hp): ")
            << c.answers;
        EXPECT_EQ(dir_.read(c.chosen), "mark") << c.answers;
    }
}

TEST_F(SelectOutput, ReplacesAnExistingFile) {
    // The old content is longer than the mark, so a file that was overwritten without being cut
    // short would show a leftover tail.
    dir_.write("alpha.hp", "an older and longer picture");
    open_and_mark(std::nullopt, 0);
    EXPECT_EQ(dir_.read("alpha.hp"), "mark");
}

TEST_F(SelectOutput, WritesThroughASymbolicLinkAndKeepsIt) {
    dir_.write("target", "an older and longer picture");
    std::filesystem::create_symlink("target", dir_.path() / "alpha.hp");
    open_and_mark(std::nullopt, 0);
    // Removing the name and creating it anew would leave a plain file here and the old picture in
    // the target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "alpha.hp"));
    EXPECT_EQ(dir_.read("target"), "mark");
}

TEST_F(SelectOutput, WritesToADeviceWithoutRemovingIt) {
    ::setenv("PLOT_PORT", "/dev/null", 1);
    EXPECT_EQ(open_and_mark(std::nullopt, 0), "\noutput written to /dev/null\n");
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    // Still a character device, so the output was opened in place and not replaced by a regular
    // file.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The statement runs in a child process, and EXPECT_EXIT matches only its standard error. The
// standard output therefore goes to a file that the parent reads afterwards. The announcement
// comes before the attempt to open, so both messages are expected.
TEST_F(SelectOutput, EndsTheProgramWhenTheOutputCannotBeOpened) {
    std::string console = dir_.file("console.txt");
    EXPECT_EXIT(
        {
            std::freopen(console.c_str(), "w", stdout);
            select_output(".hp", std::string("no/such/dir/x.hp"), 0, dev_line_ends::lf);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dir_.read("console.txt"),
              "\noutput written to no/such/dir/x.hp\ncan't open output file no/such/dir/x.hp");
}

}  // namespace
