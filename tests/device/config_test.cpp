// The configuration file reader against a driver-like parameter table, with small files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "device/config.h"
#include "tests/support/process.h"

namespace {

// A driver's settings with their built-in defaults, and the table that describes them.
struct Settings {
    std::int16_t ask_o = 7, ask_f = 7, ask_s = 7, ask_p = 7, ask_r = 7;
    char orientation[1] = {'p'};
    std::string file = "default";
    double size[2] = {8.0, 6.0};
    std::int16_t preview = 5;
    std::int16_t velocity = 38;
    double radius = 1.0;
    cfg_param table[7] = {
        cfg_value('o', &ask_o, orientation), cfg_value('f', &ask_f, file),
        cfg_value('s', &ask_s, size),        cfg_yes_no('p', &ask_p, preview),
        cfg_value('v', nullptr, velocity),   cfg_ask_only('r', &ask_r),
        cfg_skip('k', nullptr, 2),
    };
};

// The tests use relative names, so the whole process works inside the temporary directory during a
// test. TearDown goes back before the members are destroyed, so the process has left that
// directory when dir_ ends.
class ConfigFile : public ::testing::Test {
   protected:
    void SetUp() override {
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(home_); }

    void write(const std::string& name, const std::string& content) { dir_.write(name, content); }

    // Each call overwrites test.cfg and starts from fresh defaults, so one case cannot affect the
    // next. The null argument means no path list, and 80 is the size of the work buffer.
    Settings read(const std::string& content) {
        write("test.cfg", content);
        Settings s;
        cfg_read("test.cfg", nullptr, s.table, 80);
        return s;
    }

   private:
    TempDir dir_;
    std::filesystem::path home_;
};

void expect_defaults(const Settings& s) {
    EXPECT_EQ(s.ask_o, 7);
    EXPECT_EQ(s.ask_s, 7);
    EXPECT_EQ(s.orientation[0], 'p');
    EXPECT_EQ(s.file, "default");
    EXPECT_EQ(s.size[0], 8.0);
    EXPECT_EQ(s.preview, 5);
    EXPECT_EQ(s.velocity, 38);
}

TEST_F(ConfigFile, NothingToReadLeavesTheDefaults) {
    for (const char* content : {"", "; only a comment\n\n  ; another\n", "\n\t \r\n"}) {
        expect_defaults(read(content));
    }
    // The same object serves both calls: a missing file and a null name each return normally and
    // change nothing, whereas a file that is found but cannot be read ends the program.
    Settings s;
    cfg_read("missing.cfg", nullptr, s.table, 80);
    expect_defaults(s);
    cfg_read(nullptr, nullptr, s.table, 80);
    expect_defaults(s);
}

TEST_F(ConfigFile, ValuesAndAskFlags) {
    struct Case {
        const char* content;
        std::function<void(const Settings&)> check;
    };
    const Case cases[] = {
        {"+s 6\n4.5\n",
         [](const Settings& s) {
             EXPECT_EQ(s.size[0], 6.0);
             EXPECT_EQ(s.size[1], 4.5);
             EXPECT_EQ(s.ask_s, 1);
         }},
        {"-size 1 2 ; the rest is a comment +o l",
         [](const Settings& s) {
             EXPECT_EQ(s.ask_s, 0);
             EXPECT_EQ(s.size[1], 2.0);
             EXPECT_EQ(s.ask_o, 7);
         }},
        {"+o landscape -f out.ps",
         [](const Settings& s) {
             EXPECT_EQ(s.orientation[0], 'l');
             EXPECT_EQ(s.ask_o, 1);
             EXPECT_EQ(s.file, "out.ps");
             EXPECT_EQ(s.ask_f, 0);
         }},
        // The carriage return of a CR LF line end stays out of the tokens.
        {"+f out.ps\r\n+o\r\nl\r\n",
         [](const Settings& s) {
             EXPECT_EQ(s.file, "out.ps");
             EXPECT_EQ(s.orientation[0], 'l');
         }},
        {"+p",
         [](const Settings& s) {
             EXPECT_EQ(s.preview, 1);
             EXPECT_EQ(s.ask_p, 1);
         }},
        {"-p",
         [](const Settings& s) {
             EXPECT_EQ(s.preview, 1);
             EXPECT_EQ(s.ask_p, 0);
         }},
        {"+p-",
         [](const Settings& s) {
             EXPECT_EQ(s.preview, 0);
             EXPECT_EQ(s.ask_p, 1);
         }},
        {"-p-x",
         [](const Settings& s) {
             EXPECT_EQ(s.preview, 0);
             EXPECT_EQ(s.ask_p, 0);
         }},
        {"+v 12cm", [](const Settings& s) { EXPECT_EQ(s.velocity, 12); }},
        {"+v fast", [](const Settings& s) { EXPECT_EQ(s.velocity, 0); }},
        {"+v 99999", [](const Settings& s) { EXPECT_EQ(s.velocity, 32767); }},
        {"+v -99999", [](const Settings& s) { EXPECT_EQ(s.velocity, -32768); }},
        // NaN is no number (0, as atof gives for none); an infinite value is kept for the
        // driver's range check to refuse.
        {"+s nan 1e999",
         [](const Settings& s) {
             EXPECT_EQ(s.size[0], 0.0);
             EXPECT_EQ(s.size[1], HUGE_VAL);
         }},
        {"+s -inf 0x1p3",
         [](const Settings& s) {
             EXPECT_EQ(s.size[0], -HUGE_VAL);
             EXPECT_EQ(s.size[1], 8.0);
         }},
        {"+s x7 +r",
         [](const Settings& s) {
             EXPECT_EQ(s.size[1], 0.0);
             EXPECT_EQ(s.ask_r, 7);
         }},
        {"-r +k a b +v 3",
         [](const Settings& s) {
             EXPECT_EQ(s.ask_r, 0);
             EXPECT_EQ(s.radius, 1.0);
             EXPECT_EQ(s.velocity, 3);
         }},
        // The end of the file in the middle of the values: what was read stays.
        {"+s 3",
         [](const Settings& s) {
             EXPECT_EQ(s.size[0], 3.0);
             EXPECT_EQ(s.size[1], 6.0);
         }},
        {"\t+v\t\t4\t", [](const Settings& s) { EXPECT_EQ(s.velocity, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        c.check(read(c.content));
    }
}

// The file is read in pieces of 79 characters: a comment that runs past the 79th character of
// its line ends there, and the text after it is read as tokens.
TEST_F(ConfigFile, LongLinesAreReadIn79CharacterPieces) {
    std::string line = "+v 5";
    line.resize(69, ' ');
    line += "; comment";
    line.resize(79, '.');
    line += "+o x ; again\n";
    const Settings s = read(line + "+f name\n");
    EXPECT_EQ(s.velocity, 5);
    EXPECT_EQ(s.orientation[0], 'x');
    EXPECT_EQ(s.file, "name");
}

TEST_F(ConfigFile, PathListIsSearchedAfterTheName) {
    std::filesystem::create_directories("b");
    std::filesystem::create_directories("c");
    write("b/found.cfg", "+v 11\n");
    write("c/found.cfg", "+v 22\n");
    struct Case {
        const char* path;
        int velocity;
    };
    const Case cases[] = {{"a;b;c", 11}, {"a/;c/", 22}, {";x;c", 22}, {"a;;b", 11}, {"a;x", 38}};
    for (const auto& c : cases) {
        Settings s;
        cfg_read("found.cfg", c.path, s.table, 80);
        EXPECT_EQ(s.velocity, c.velocity) << c.path;
    }
}

TEST_F(ConfigFile, CandidateNameStaysWithinTheWorkBuffer) {
    // A path element far longer than the buffer is cut, not overrun; the search goes on.
    std::filesystem::create_directories("b");
    write("b/found.cfg", "+v 11\n");
    const std::string path = std::string(300, 'x') + ";b";
    Settings s;
    cfg_read("found.cfg", path.c_str(), s.table, 80);
    EXPECT_EQ(s.velocity, 11);

    // Of a name of 40 characters, 80 - 2 - 40 = 38 are tried.
    const std::string name(40, 'n');
    write(name.substr(0, 38), "+v 12\n");
    Settings t;
    cfg_read(name.c_str(), nullptr, t.table, 80);
    EXPECT_EQ(t.velocity, 12);
}

// A file the user named and that is not read is told once, with the reason, and the defaults
// stand; the default file missing, or a named file read, is not told.
TEST_F(ConfigFile, ANamedFileNotReadIsToldOnce) {
    write("plain", "");
    write(std::string(38, 'n'), "+v 12\n");
    struct Case {
        std::optional<std::string> named;
        std::string err;
        int velocity;
    };
    const Case cases[] = {
        {"missing.cfg", "configuration file missing.cfg not read: it does not exist\n", 38},
        {"plain/x.cfg",
         "configuration file plain/x.cfg not read: it cannot be opened (Not a directory)\n", 38},
        // Of a name of 40 characters the first 38 are tried: that file is read, as ever.
        {std::string(40, 'n'),
         "configuration file " + std::string(40, 'n') +
             " not read: its name has more than 39 characters\n",
         12},
        {std::string(41, 'm'),
         "configuration file " + std::string(41, 'm') +
             " not read: its name has more than 39 characters\n",
         38},
        {std::string(39, 'l'),
         "configuration file " + std::string(39, 'l') + " not read: it does not exist\n", 38},
        {"", "", 38},
        {std::nullopt, "", 38},  // the default file, missing
        {"plain", "", 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.value_or("(none)"));
        Settings s;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(cfg_read_device_file(c.named, s.table, "DEFAULT.CFG"),
                  c.named.value_or("DEFAULT.CFG"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(s.velocity, c.velocity);
    }
}

using ConfigFileDeathTest = ConfigFile;

// Found but unreadable is not taken for missing: the program ends, naming the file found.
TEST_F(ConfigFileDeathTest, AFileThatCannotBeReadEndsTheProgram) {
    std::filesystem::create_directories("cdir");
    // A directory with the right name counts as found, so the search stops at "b" and does not
    // fall back to the readable file in "c".
    std::filesystem::create_directories("b/found.cfg");
    std::filesystem::create_directories("c");
    write("c/found.cfg", "+v 22\n");
    Settings s;
    // The call runs in a child process, so its exit does not end the test program. The pattern is
    // anchored at both ends, so any further text on standard error would fail.
    EXPECT_EXIT(cfg_read("cdir", nullptr, s.table, 80), ::testing::ExitedWithCode(1),
                "^can't read configuration file cdir\n$");
    EXPECT_EXIT(cfg_read("found.cfg", "a;b;c", s.table, 80), ::testing::ExitedWithCode(1),
                "^can't read configuration file b/found.cfg\n$");
    if (::geteuid() != 0) {  // root reads every file whatever its permissions
        write("locked.cfg", "+v 1\n");
        std::filesystem::permissions("locked.cfg", std::filesystem::perms::none);
        EXPECT_EXIT(cfg_read("locked.cfg", nullptr, s.table, 80), ::testing::ExitedWithCode(1),
                    "^can't read configuration file locked.cfg\n$");
    }
}

TEST_F(ConfigFileDeathTest, IllegalParametersEndTheProgram) {
    struct Case {
        const char* content;
        // A regular expression, which is why the plus signs are escaped.
        const char* message;
    };
    // A token is illegal where a setting is expected but no row matches. "x" follows the one value
    // that "+v" takes, "+O" differs in case, "-n" has no place for values, and "+r" takes none, so
    // "5" stands alone. The file name "b" is reported without its carriage return.
    const Case cases[] = {
        {"+v 1 x", "illegal parameter x in configuration file test.cfg\n"},
        {"+", "illegal parameter \\+ in configuration file test.cfg\n"},
        {"+O l", "illegal parameter \\+O in configuration file test.cfg\n"},
        {"+q", "illegal parameter \\+q in configuration file test.cfg\n"},
        {"-n 3", "illegal parameter -n in configuration file test.cfg\n"},
        {"+r 5", "illegal parameter 5 in configuration file test.cfg\n"},
        {"+f a\r\nb\r\n", "illegal parameter b in configuration file test.cfg\n"},
    };
    for (const auto& c : cases) {
        write("test.cfg", c.content);
        Settings s;
        EXPECT_EXIT(cfg_read("test.cfg", nullptr, s.table, 80), ::testing::ExitedWithCode(1),
                    std::string("^") + c.message + "$")
            << c.content;
    }
}

}  // namespace
