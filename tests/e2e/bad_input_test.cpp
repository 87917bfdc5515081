// Bad input of every kind, given to every executable: each run ends with one clear message and
// the status of the conventions (1 for an error, 2 for a command line that cannot be used, 0 for
// the usage asked for and a normal end), or with a picture that its consumer reads back as
// complete and inside the drawing area. Nothing hangs (every run has a timeout) and, in the
// sanitizer build, nothing reads or writes out of bounds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dmp_decode.h"
#include "tests/support/hpgl_decode.h"
#include "tests/support/lips_decode.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"
#include "tests/support/svg_decode.h"

namespace {

struct Program {
    const char* name;
    const char* (*path)();
    const char* extension;
};

const Program programs[] = {
    {"ps", orbel_ps_path, ".ps"}, {"hp", orbel_hp_path, ".hp"},    {"hi", orbel_hi_path, ".hi"},
    {"li", orbel_li_path, ".li"}, {"svg", orbel_svg_path, ".svg"},
};

// Segments may reach a little beyond the area: marker strokes are not clipped and wide lines
// spread around their clipped centre line.
constexpr double slack = 0.05;

// What a run must leave: no picture (an error ended it), a complete document that may hold
// nothing visible (the view could only be repaired), or a picture with something drawn.
enum class Output { none, complete, drawn };

std::string check_segments(const Picture& picture, Output expected) {
    if (expected == Output::drawn && picture.segments.empty()) return "nothing was drawn";
    for (const PictureSegment& s : picture.segments) {
        for (double v : {s.x0, s.y0, s.x1, s.y1}) {
            if (!(v >= -slack && v <= 1 + slack)) {
                return "a segment lies outside the drawing area: " + std::to_string(s.x0) + "," +
                       std::to_string(s.y0) + " " + std::to_string(s.x1) + "," +
                       std::to_string(s.y1);
            }
        }
    }
    return "";
}

// Reads an output as its device would; empty when it is a complete picture inside the drawing
// area of the default dialogue (or a smaller one), otherwise what is wrong.
std::string picture_fault(const Program& program, const std::string& bytes,
                          Output expected = Output::drawn) {
    const std::string name = program.name;
    if (bytes.empty()) return "the output is empty";
    if (name == "ps") {
        PsDocument d = ps_decode(bytes);
        if (!d.error.empty()) return d.error;
        if (!d.page_shown) return "no showpage";
        return check_segments(d.picture, expected);
    }
    if (name == "hp") {
        HpglDecoded d = hpgl_decode(bytes);
        if (!d.error.empty()) return d.error;
        return check_segments(d.picture, expected);
    }
    if (name == "hi") {
        DmpDecoded d = dmp_decode(bytes);
        if (!d.error.empty()) return d.error;
        if (!d.ended) return "the plotter is not released at the end";
        return check_segments(dmp_picture(d, 1599, 1249), expected);
    }
    if (name == "li") {
        LipsDocument d = lips_decode(bytes, 2399, 1874);
        if (!d.error.empty()) return d.error;
        if (!d.closed) return "the stream is not closed";
        return check_segments(d.picture, expected);
    }
    SvgDocument d = svg_decode(bytes);
    if (!d.error.empty()) return d.error;
    if (d.area_width <= 0 || d.area_height <= 0) return "no drawing area";
    Picture picture;
    for (const SvgPath& path : d.paths) {
        for (std::size_t i = 1; i < path.points.size(); ++i) {
            picture.segments.push_back(normalize_segment(path.points[i - 1].x, path.points[i - 1].y,
                                                         path.points[i].x, path.points[i].y,
                                                         d.area_width, d.area_height, true));
        }
    }
    return check_segments(picture, expected);
}

std::string garbage(std::size_t size) {
    std::mt19937 random(20240601);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

const std::string two_points = "0 0 0\n1 2 2 top\n";

// One row of the table: what the directory holds, how the program is started, and what must
// come of it.
struct BadInput {
    const char* name;
    std::function<void(const TempDir&)> prepare;  // writes the files of the row
    std::vector<std::string> args;
    std::string input;                                     // on the standard input
    std::vector<std::pair<std::string, std::string>> env;  // besides PLOT_PORT etc. cleared
    int status;
    const char* message;  // on the standard output or error stream; null: none asked for
    Output output;        // what the output file (named after the first data file) holds
};

void data(const TempDir& dir, const std::string& text) {
    dir.write("in.dat", text);
}

const BadInput rows[] = {
    {"BinaryGarbageData",
     [](const TempDir& d) { data(d, garbage(5000)); },
     {"in.dat", "-f"},
     "",
     {},
     0,
     nullptr,
     Output::drawn},
    {"DirectoryAsData",
     [](const TempDir& d) { std::filesystem::create_directory(d.path() / "in.dat"); },
     {"in.dat"},
     "",
     {},
     1,
     "can't read file in.dat\n",
     Output::none},
    {"DirectoryAmongDataFiles",
     [](const TempDir& d) {
         d.write("a.dat", two_points);
         std::filesystem::create_directory(d.path() / "b.dat");
     },
     {"a.dat", "b.dat"},
     "",
     {},
     1,
     "can't read file b.dat\n",
     Output::none},
    {"MissingDataFile",
     [](const TempDir&) {},
     {"none.dat"},
     "",
     {},
     1,
     "file none.dat not found\n",
     Output::none},
    {"NulBytesAndLongLines",
     [](const TempDir& d) {
         data(d, std::string("1 2 3\n4\0 5 6 x\n", 15) + std::string(10000, '7') + "\n" +
                     std::string(10000, ' ') + "\n-1 -1 -1\n");
     },
     {"in.dat", "-f", "-t"},
     "",
     {},
     0,
     nullptr,
     Output::drawn},
    {"AllPointsAtTheOrigin",
     [](const TempDir& d) { data(d, "0 0 0\n0 0 0\n0 0 0 here\n"); },
     {"in.dat", "-f", "-t"},
     "",
     {},
     0,
     "window has no width or height",
     Output::complete},
    {"AllPointsIdenticalInTheirRange",
     [](const TempDir& d) { data(d, "5 5 5\n5 5 5 same\n"); },
     {"in.dat", "-x", "5", "5", "-y", "5", "5", "-z", "5", "5", "-f"},
     "",
     {},
     0,
     "window has no width or height",
     Output::complete},
    {"HugeAndTinyCoordinates",
     [](const TempDir& d) {
         data(d, "1e308 -1e308 1e-308\n-1e308 1e308 1 big\n1e-308 -1e-308 1e-308\n");
     },
     {"in.dat", "-f", "-t", "-m", "1a7", "-13"},
     "",
     {},
     0,
     nullptr,
     Output::drawn},
    {"LongLabel",
     [](const TempDir& d) { data(d, "0 0 0 " + std::string(10000, 'L') + "\n1 1 1\n"); },
     {"in.dat"},
     "",
     {},
     0,
     nullptr,
     Output::drawn},
    {"LongQuotedLabel",
     [](const TempDir& d) { data(d, "0 0 0 \"" + std::string(10000, 'Q') + "\"\n1 1 1\n"); },
     {"in.dat", "-b"},
     "",
     {},
     0,
     nullptr,
     Output::drawn},
    {"ConfigurationWithLongLine",
     [](const TempDir& d) {
         data(d, two_points);
         d.write("c.cfg", "; " + std::string(10000, 'x') + "\n");
     },
     {"in.dat", "&c.cfg"},
     "",
     {},
     1,
     "illegal parameter xxxx",
     Output::none},
    {"ConfigurationWithBinaryBytes",
     [](const TempDir& d) {
         data(d, two_points);
         d.write("c.cfg", std::string("\x01\xff\xfe+s\x80\0 2", 10));
     },
     {"in.dat", "&c.cfg"},
     "",
     {},
     1,
     "illegal parameter \x01\xff\xfe+s\x80 in configuration file c.cfg\n",
     Output::none},
    {"ConfigurationKeyMissingValuesAtTheEnd",
     [](const TempDir& d) {
         data(d, two_points);
         d.write("c.cfg", "+s 7");
     },
     {"in.dat", "&c.cfg"},
     "",
     {},
     0,
     nullptr,
     Output::drawn},
    {"LongAnswers",
     [](const TempDir& d) { data(d, two_points); },
     {"in.dat"},
     [] {
         std::string lines;
         for (int i = 0; i < 8; ++i)
             lines += std::string(10000, 'x') + "\n";
         return lines;
     }(),
     {},
     0,
     nullptr,
     Output::drawn},
    {"LongNumberAnswers",
     [](const TempDir& d) { data(d, two_points); },
     {"in.dat"},
     std::string(10000, '9') + "\n" + std::string(10000, '9') + "\n",
     {},
     0,
     nullptr,
     Output::drawn},
    {"AnswersThatAreNotNumbers",
     [](const TempDir& d) { data(d, two_points); },
     {"in.dat"},
     "what\nnone\n-\n.e\n++\nabc def\n",
     {},
     0,
     nullptr,
     Output::drawn},
    {"InputEndsInTheMiddleOfTheDialogue",
     [](const TempDir& d) { data(d, two_points); },
     {"in.dat"},
     "\n",
     {},
     0,
     nullptr,
     Output::drawn},
    {"OutputInMissingDirectory",
     [](const TempDir& d) { data(d, two_points); },
     {"in.dat"},
     "",
     {{"PLOT_PORT", "nodir/out"}},
     1,
     "can't open output file nodir/out",
     Output::none},
    {"OutputThatCannotBeWritten",
     [](const TempDir& d) {
         data(d, two_points);
         std::filesystem::create_directory(d.path() / "taken");
     },
     {"in.dat"},
     "",
     {{"PLOT_PORT", "taken"}},
     1,
     "can't open output file taken",
     Output::none},
    {"OutputToCharacterDevice",
     [](const TempDir& d) { data(d, two_points); },
     {"in.dat"},
     "",
     {{"PLOT_PORT", "/dev/null"}},
     0,
     "/dev/null",
     Output::none},
};

class BadInputTable : public ::testing::TestWithParam<std::tuple<BadInput, Program>> {};

TEST_P(BadInputTable, EndsWithAMessageOrASanePicture) {
    const auto& [row, program] = GetParam();
    TempDir dir;
    row.prepare(dir);
    RunOptions options = in_dir(dir.path(), row.input);
    options.env = row.env;
    options.unset_env = {"PLOT_SETUP", "PLOTTER"};
    if (row.env.empty()) options.unset_env.push_back("PLOT_PORT");
    options.timeout_seconds = 30;
    RunResult r = run_program(program.path(), row.args, options);

    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.message) {
        EXPECT_NE((r.out + r.err).find(row.message), std::string::npos)
            << "no \"" << row.message << "\" in:\n"
            << r.out << r.err;
    }
    if (row.status == 1) {
        EXPECT_TRUE(dir.read(std::string("in") + program.extension).empty());
    }
    if (row.output != Output::none) {
        EXPECT_EQ(
            picture_fault(program, dir.read(std::string("in") + program.extension), row.output),
            "");
    }
    struct stat info {};
    EXPECT_TRUE(::stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode)) << "/dev/null is gone";
}

INSTANTIATE_TEST_SUITE_P(EveryExecutable, BadInputTable,
                         ::testing::Combine(::testing::ValuesIn(rows),
                                            ::testing::ValuesIn(programs)),
                         [](const ::testing::TestParamInfo<std::tuple<BadInput, Program>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class BadInputProgram : public ::testing::TestWithParam<Program> {};

TEST_P(BadInputProgram, UnreadableDataFileIsNotFound) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir dir;
    const auto file = dir.write("in.dat", two_points);
    std::filesystem::permissions(file, std::filesystem::perms::none);
    RunResult r = run_program(GetParam().path(), {"in.dat"}, in_dir(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("file in.dat not found\n"), std::string::npos) << r.out;
}

// A configuration file the user named that is not read is told once on the standard error
// stream, with the reason; the run goes on as with no file at all: the same dialogue, picture and
// status. A named file that is read, and the default file missing, are not told.
TEST_P(BadInputProgram, ANamedConfigurationFileNotReadIsTold) {
    const std::string long_name = std::string(36, 'c') + ".cfg";  // 40 characters
    struct Case {
        std::string argument;
        std::string err;
    };
    const Case cases[] = {
        {"&missing.cfg", "configuration file missing.cfg not read: it does not exist\n"},
        {"&in.dat/x.cfg",
         "configuration file in.dat/x.cfg not read: it cannot be opened (Not a "
         "directory)\n"},
        {"&" + long_name,
         "configuration file " + long_name + " not read: its name has more than 39 characters\n"},
        {"&empty.cfg", ""},
        {"", ""},
    };
    std::string first_out;
    std::string first_picture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        TempDir dir;
        dir.write("in.dat", two_points);
        dir.write("empty.cfg", "; nothing\n");
        dir.write(long_name, "+q\n");  // an illegal key: it must not be read
        RunOptions options = in_dir(dir.path());
        options.unset_env = {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"};
        std::vector<std::string> args = {"in.dat"};
        if (!c.argument.empty()) args.insert(args.begin(), c.argument);
        const RunResult r = run_program(GetParam().path(), args, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        const std::string picture = dir.read(std::string("in") + GetParam().extension);
        if (first_out.empty()) {
            first_out = r.out;
            first_picture = picture;
        }
        EXPECT_EQ(r.out, first_out);
        EXPECT_EQ(picture, first_picture);
    }
}

// With the standard input closed (not merely empty) every answer keeps its default; no file the
// program opens may take the place of the missing input.
TEST_P(BadInputProgram, StandardInputClosed) {
    TempDir dir;
    dir.write("in.dat", two_points);
    RunOptions options = in_dir(dir.path());
    options.unset_env = {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"};
    RunResult r = run_program(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" <&-", GetParam().path(), "in.dat"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("last viewpoint was"), std::string::npos) << r.out;
    EXPECT_EQ(picture_fault(GetParam(), dir.read(std::string("in") + GetParam().extension)), "");
}

// Console data and no terminal: the data end the input, and the dialogue takes its defaults.
TEST_P(BadInputProgram, ConsoleDataThenNoAnswers) {
    TempDir dir;
    RunOptions options = in_dir(dir.path(), two_points);
    options.unset_env = {"PLOT_SETUP", "PLOTTER"};
    options.env = {{"PLOT_PORT", "console.out"}};
    RunResult r = run_program(GetParam().path(), {"-f"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(picture_fault(GetParam(), dir.read("console.out")), "");
}

// PLOT_PORT naming a FIFO, or a symbolic link to one: the program writes the picture into it
// and leaves both in place.
TEST_P(BadInputProgram, PlotPortNamingAFifoIsWrittenNotRemoved) {
    TempDir dir;
    dir.write("in.dat", two_points);
    const std::filesystem::path fifo = dir.path() / "port";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("port", dir.path() / "link");
    for (const char* port : {"port", "link"}) {
        SCOPED_TRACE(port);

        // The reader holds the FIFO open from the start, so that the program's open never waits,
        // and drains it until the program has ended.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        std::atomic<bool> ended{false};
        std::string received;
        std::thread reader([&] {
            char buffer[4096];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 50);
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    received.append(buffer, static_cast<std::size_t>(n));
                } else if (ended) {
                    break;
                }
            }
        });
        RunOptions options = in_dir(dir.path());
        options.unset_env = {"PLOT_SETUP", "PLOTTER"};
        options.env = {{"PLOT_PORT", (dir.path() / port).string()}};
        options.timeout_seconds = 30;
        RunResult r = run_program(GetParam().path(), {"in.dat", "-f"}, options);
        ended = true;
        reader.join();
        ::close(fd);

        EXPECT_EQ(r.status, 0) << r.out << r.err;
        struct stat info {};
        ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link"));
        EXPECT_EQ(picture_fault(GetParam(), received), "");
    }
}

// PLOT_PORT naming a symbolic link to a regular file: the link stays, the file it names is
// overwritten with the picture.
TEST_P(BadInputProgram, PlotPortLinkToAFileWritesThroughTheLink) {
    TempDir dir;
    dir.write("in.dat", two_points);
    dir.write("target", std::string(200000, 'x'));  // an old, longer picture
    std::filesystem::create_symlink("target", dir.path() / "port");
    RunOptions options = in_dir(dir.path());
    options.unset_env = {"PLOT_SETUP", "PLOTTER"};
    options.env = {{"PLOT_PORT", "port"}};
    RunResult r = run_program(GetParam().path(), {"in.dat", "-f"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "port"));
    EXPECT_EQ(picture_fault(GetParam(), dir.read("target")), "");
}

// PLOT_PORT naming a link to the standard output (as /dev/stdout is): the picture arrives on
// the captured standard output, mixed with the dialogue, and nothing is removed. The same run
// through a link to a regular file gives the dialogue and the picture to compare with.
TEST_P(BadInputProgram, PlotPortLinkToTheStandardOutputSendsThePictureThere) {
    TempDir dir;
    dir.write("in.dat", two_points);
    RunOptions options = in_dir(dir.path());
    options.unset_env = {"PLOT_SETUP", "PLOTTER"};
    options.env = {{"PLOT_PORT", "port"}};
    std::filesystem::create_symlink("file", dir.path() / "port");
    RunResult to_file = run_program(GetParam().path(), {"in.dat", "-f"}, options);
    ASSERT_EQ(to_file.status, 0) << to_file.out << to_file.err;
    const std::string picture = dir.read("file");
    ASSERT_EQ(picture_fault(GetParam(), picture), "");

    std::filesystem::remove(dir.path() / "port");
    std::filesystem::create_symlink("/proc/self/fd/1", dir.path() / "port");
    RunResult r = run_program(GetParam().path(), {"in.dat", "-f"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "port"));
    // Both streams arrive whole, interleaved where their buffers were flushed.
    EXPECT_EQ(r.out.size(), to_file.out.size() + picture.size());
    auto is_subsequence = [](const std::string& part, const std::string& whole) {
        std::size_t k = 0;
        for (char c : whole) {
            if (k < part.size() && part[k] == c) ++k;
        }
        return k == part.size();
    };
    EXPECT_TRUE(is_subsequence(picture, r.out));
    EXPECT_TRUE(is_subsequence(to_file.out, r.out));
}

// A run that fails while writing (here: a file size limit, as a full disk would) leaves the
// picture that was there before, and no temporary file.
TEST_P(BadInputProgram, AFailedWriteKeepsThePreviousPicture) {
    TempDir dir;
    dir.write("in.dat", helix_data());  // a picture of some kilobytes
    const std::string output = std::string("in") + GetParam().extension;
    dir.write(output, "the previous picture");
    RunOptions options = in_dir(dir.path());
    // Writes past the first 512 bytes fail (the signal ignored, the write reports the error).
    RunResult r = run_program(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", GetParam().path(), "in.dat", "-f"},
        options);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "output could not be written completely\n");
    EXPECT_EQ(dir.read(output), "the previous picture");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.dat", output}));
}

INSTANTIATE_TEST_SUITE_P(EveryExecutable, BadInputProgram, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
