// The bash completion, sourced in bash after bash-completion as bash-completion loads it, and
// asked for the candidates of a command line with the words, line and cursor that bash hands a
// completion function (a quoted word keeps its quote in COMP_WORDS, as bash leaves it).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

constexpr const char* bash_completion = "/usr/share/bash-completion/bash_completion";

// Prints the candidates for the command line made of the script's arguments (the last one is
// the word under the cursor, at the line's end), sorted, one a line, then the completion's
// options as "options: ..." when it set any.
constexpr const char* ask_script = R"(
source "$BASH_COMPLETION" || exit 97
source "$ORBEL_COMPLETION" || exit 98
cd "$WORK_DIR" || exit 99
# compopt works only inside completion by readline; this records what the function asks of it.
options=()
compopt() {
    local a
    for a; do [[ $a == -o ]] || options+=("$a"); done
}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
spec=$(complete -p "$1") || exit 96
function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$spec")
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
((${#options[@]})) && echo "options: ${options[*]}"
exit 0
)";

// A directory with two configuration files, a data file and a folder.
class Completion : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(bash_completion))
            << bash_completion << " missing (package bash-completion)";
        for (const char* name : {"VECTOPS.CFG", "my.cfg", "cities.dat"})
            dir_.write(name, "");
        std::filesystem::create_directory(dir_.path() / "sub");
        script_ = dir_.write("ask.sh", ask_script);
    }

    // The candidates for the command line `words`, as the script prints them.
    std::string candidates(const std::vector<std::string>& words) const {
        std::vector<std::string> args = {"--norc", "--noprofile", script_.string()};
        args.insert(args.end(), words.begin(), words.end());
        RunOptions options;
        options.env = {{"BASH_COMPLETION", bash_completion},
                       {"ORBEL_COMPLETION", ORBEL_COMPLETION_FILE},
                       {"WORK_DIR", dir_.path().string()}};
        RunResult r = run_program("/bin/bash", args, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    TempDir dir_;
    std::filesystem::path script_;
};

// The options that the usage text of orbel-ps lists ("   -a [step [start]] ..."), in the order
// sort gives them.
std::string usage_options() {
    RunResult usage = run_program(orbel_ps_path(), {"?"});
    std::set<std::string> options;
    std::istringstream in(usage.out);
    const std::regex option_line(R"(^   (-[a-z]+)\s)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, option_line)) options.insert(m[1]);
    }
    std::string text;
    for (const std::string& o : options)
        text += o + "\n";
    return text;
}

TEST_F(Completion, OffersTheOptionsOfTheUsageTextAfterADash) {
    const std::string options = usage_options();
    ASSERT_NE(options, "");
    EXPECT_EQ(candidates({"orbel-ps", "-"}), options);
    EXPECT_EQ(candidates({"orbel-ps", "cities.dat", "-l"}), "-ll\n");
}

TEST_F(Completion, OffersConfigurationFilesAfterAnAmpersandHoweverItIsQuoted) {
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    };
    const Case cases[] = {
        {{"orbel-ps", "'&"}, "&VECTOPS.CFG\n&my.cfg\n&sub/\noptions: filenames\n"},
        {{"orbel-ps", "cities.dat", "'&m"}, "&my.cfg\noptions: filenames\n"},
        {{"orbel-ps", "\"&V"}, "&VECTOPS.CFG\noptions: filenames\n"},
        {{"orbel-ps", "\\&V"}, "&VECTOPS.CFG\noptions: filenames\n"},
        // A lone folder is a step on the way: no blank after it.
        {{"orbel-ps", "'&s"}, "&sub/\noptions: filenames nospace\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(candidates(c.words), c.offered);
    }
}

TEST_F(Completion, OffersDataFilesAndNothingForTheNumbersOfTheBounds) {
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    };
    const Case cases[] = {
        {{"orbel-ps", "ci"}, "cities.dat\noptions: filenames\n"},
        {{"orbel-ps", "-ll", "-m", "-13", "c"}, "cities.dat\noptions: filenames\n"},
        {{"orbel-ps", "-x", ""}, ""},
        {{"orbel-ps", "-z", "1", ""}, ""},
        {{"orbel-ps", "-y", "1", "2", "ci"}, "cities.dat\noptions: filenames\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        EXPECT_EQ(candidates(c.words), c.offered);
    }
}

// One completion for every executable and `orbel`, bash-completion finding it under the name.
TEST_F(Completion, IsRegisteredForEveryExecutable) {
    const std::filesystem::path bin = std::filesystem::path(orbel_ps_path()).parent_path();
    int executables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("orbel-") || !entry.is_regular_file()) continue;
        ++executables;
        EXPECT_EQ(candidates({name, "-l"}), "-ll\n") << name;
    }
    EXPECT_GE(executables, 4);
    // And for `orbel`, the second name of orbel-tty, beside them.
    ASSERT_TRUE(std::filesystem::is_symlink(bin / "orbel"));
    EXPECT_EQ(candidates({"orbel", "-l"}), "-ll\n");
}

}  // namespace
