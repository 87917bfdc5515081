// Answers at the edges of the dialogue, given to the executables as a user types them: numbers
// read exactly as the C library reads them, infinite values refused by the range checks, and a
// size question that gives up only when it would repeat its own refused proposal for ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

struct AnswerCase {
    const char* name;
    const char* (*program)();
    std::string answers;
    std::string configuration_name;  // empty: none
    std::string configuration;
    int status;
    std::vector<std::string> dialogue;  // pieces of the standard output, in order
    std::string output;                 // the file written
    std::string in_output;              // a piece of it; with status 1: all it holds
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string alpha_data = "1 0 0\n0 1 0\n0 0 1 top\n";
const std::string old_picture = "the previous picture";

const AnswerCase cases[] = {
    // The user's own answer was refused; the proposal asked next is taken by the ended input.
    {"SizeRefusedThenInputEndsWithoutLineEnd",
     orbel_ps_path,
     "p\n\n\n9 9",
     "",
     "",
     0,
     {"(default, 8.000 by 6.250): width outside valid range 0.1 to 6.650\n",
      "(default, 5.875 by 8.375): width outside valid range 0.1 to 6.650\n",
      "(default, 5.875 by 8.375): last viewpoint was ("},
     "alpha.ps",
     "%    plot width: 5.877 in = 14.93 cm =  1763 pixels\n"},
    // The proposal for a 9.6-inch left margin does not fit either: the question would repeat.
    {"ProposalRefusedWhenTheInputHasEnded",
     orbel_ps_path,
     "l\n9.6 1.125\n",
     "",
     "",
     1,
     {"(default, 1.400 by 6.250): width outside valid range 0.1 to 1.150\n"},
     "alpha.ps",
     old_picture},
    {"HexAndExponentPrefixesAsTheCLibraryReadsThem",
     orbel_ps_path,
     "l\n0x 5\n1e 2\n",
     "",
     "",
     0,
     {"(default 1.500 and 1.125): \n", "(default, 8.000 by 6.250): last viewpoint was ("},
     "alpha.ps",
     "%    plot width: 0.997 in =  2.53 cm =   299 pixels\n"
     "%  right margin: 8.500 in"},
    {"InfiniteSizeAnswerIsOutOfRange",
     orbel_hp_path,
     "\n\ninf 5\n",
     "",
     "",
     0,
     {"(default, 8.000 by 6.200): width outside valid range 0.1 to 32.760\n",
      "(default, 8.000 by 6.250): last viewpoint was ("},
     "alpha.hp",
     "PU0,7200;"},
    {"InfiniteConfiguredDisplacementIsOutOfRange",
     orbel_hi_path,
     "",
     "VECTOHI.CFG",
     "-o 1e400 2\n",
     0,
     {"x displacement outside valid range -4...16\n",
      "(default 1.50 and 0.00): \nEnter width and height"},
     "alpha.hi",
     ";: V8 299,0 O ET5f "},
};

class DialogueAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DialogueAnswers, AreReadCheckedAndEndAsTheyShould) {
    const AnswerCase& c = GetParam();
    TempDir dir;
    dir.write("alpha.dat", alpha_data);
    dir.write(c.output, old_picture);
    if (!c.configuration_name.empty()) dir.write(c.configuration_name, c.configuration);
    RunResult r = run_program(c.program(), {"alpha.dat"}, in_dir(dir.path(), c.answers));
    ASSERT_EQ(r.status, c.status) << r.out << r.err;
    std::size_t at = 0;
    for (const std::string& piece : c.dialogue) {
        const std::size_t found = r.out.find(piece, at);
        ASSERT_NE(found, std::string::npos)
            << "no \"" << piece << "\" after byte " << at << " in:\n"
            << r.out;
        at = found + piece.size();
    }
    const std::string written = dir.read(c.output);
    if (c.status == 1) {
        EXPECT_EQ(r.err, "setup dialogue: no more answers on the standard input\n");
        EXPECT_EQ(written, c.in_output);
    } else {
        EXPECT_EQ(r.err, "");
        EXPECT_NE(written.find(c.in_output), std::string::npos) << written;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DialogueAnswers, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
