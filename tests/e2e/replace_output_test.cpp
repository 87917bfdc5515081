// Replacing a picture with each file driver: the new file keeps the old one's mode (and, as root,
// its owner), the old picture survives every run that does not finish, and nothing but the
// picture is left beside the name, whatever ends the run (an ended dialogue, a signal in the
// dialogue or while the picture is written, a directory we may not write in, a long name).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

struct Driver {
    const char* program;  // "orbel-ps"
    const char* extension;
    int answers_before_size;  // dialogue lines asked before the plot size
    const char* gives_up;     // answers after which the dialogue gives up; null: it never does
};

const Driver drivers[] = {
    {"orbel-ps", ".ps", 2, "l\n9.6 1.125\n"}, {"orbel-hi", ".hi", 4, nullptr},
    {"orbel-li", ".li", 2, "l\n9.6 1.125\n"}, {"orbel-hp", ".hp", 2, nullptr},
    {"orbel-svg", ".svg", 0, nullptr},        {"orbel-pdf", ".pdf", 0, nullptr},
    {"orbel-png", ".png", 0, nullptr},
};

void PrintTo(const Driver& d, std::ostream* os) {
    *os << d.program;
}

enum class run_end {
    finishes,          // the dialogue takes its defaults
    gives_up,          // the dialogue ends without an acceptable answer
    sigterm_dialogue,  // SIGTERM while the plot size is asked
    sigterm_writing,   // SIGTERM while the picture is written, its writes slowed
};

constexpr uid_t nobody = 65534;

struct ReplaceCase {
    const char* name;
    mode_t old_mode;          // 0: no old picture
    uid_t old_owner;          // owner and group of the old picture (as root)
    mode_t directory_mode;    // 0: as made
    bool as_other_user;       // run as nobody where the tests run as root
    std::size_t name_length;  // of the output name given by PLOT_PORT; 0: the default name
    const char* umask_value;  // octal; null: as inherited
    run_end end;
    bool needs_root;
    mode_t new_mode;    // expected of a new picture; 0: that of the old one
    bool through_link;  // the name a symbolic link to else/target.EXT, the old picture there
    bool long_old;      // an old picture longer than the new one
};

const ReplaceCase cases[] = {
    {"Mode0600Kept", 0600, 0, 0, false, 0, nullptr, run_end::finishes, false, 0, false, false},
    {"Mode0755Kept", 0755, 0, 0, false, 0, nullptr, run_end::finishes, false, 0, false, false},
    {"OtherOwnerKeptAsRoot", 0640, nobody, 0, false, 0, nullptr, run_end::finishes, true, 0, false,
     false},
    {"NewPictureUnderUmask022", 0, 0, 0, false, 0, "022", run_end::finishes, false, 0644, false,
     false},
    {"NewPictureUnderUmask077", 0, 0, 0, false, 0, "077", run_end::finishes, false, 0600, false,
     false},
    {"EndedDialogueLeavesOnlyTheOldPicture", 0644, 0, 0, false, 0, nullptr, run_end::gives_up,
     false, 0, false, false},
    {"ReadOnlyDirectoryEndedDialogue", 0666, 0, 0555, true, 0, nullptr, run_end::gives_up, false, 0,
     false, false},
    {"ReadOnlyDirectoryPictureWritten", 0666, 0, 0555, true, 0, nullptr, run_end::finishes, false,
     0, false, false},
    {"StickyDirectoryOldPictureOfAnotherUser", 0666, 0, 01777, true, 0, nullptr, run_end::finishes,
     true, 0, false, false},
    {"Name250Bytes", 0644, 0, 0, false, 250, nullptr, run_end::finishes, false, 0, false, false},
    {"Name250BytesEndedDialogue", 0644, 0, 0, false, 250, nullptr, run_end::gives_up, false, 0,
     false, false},
    {"SigtermInDialogue", 0644, 0, 0, false, 0, nullptr, run_end::sigterm_dialogue, false, 0, false,
     false},
    {"SigtermWhileWriting", 0644, 0, 0, false, 0, nullptr, run_end::sigterm_writing, false, 0,
     false, false},
    {"ReadOnlyDirectoryLongerOldPicture", 0666, 0, 0555, true, 0, nullptr, run_end::finishes, false,
     0, false, true},
    {"StickyDirectoryLongerOldPicture", 0666, 0, 01777, true, 0, nullptr, run_end::finishes, true,
     0, false, true},
    {"LinkFinishedStaysALink", 0640, 0, 0, false, 0, nullptr, run_end::finishes, false, 0, true,
     false},
    {"LinkToANewName", 0, 0, 0, false, 0, "022", run_end::finishes, false, 0644, true, false},
    {"LinkSigtermInDialogue", 0644, 0, 0, false, 0, nullptr, run_end::sigterm_dialogue, false, 0,
     true, false},
    {"LinkSigtermWhileWriting", 0644, 0, 0, false, 0, nullptr, run_end::sigterm_writing, false, 0,
     true, false},
};

const std::string old_picture = "the previous picture\n";

bool running_as_root() {
    return ::geteuid() == 0;
}

// A helix of 3000 points: enough picture that writing it takes several writes.
std::string long_data() {
    std::ostringstream s;
    for (int i = 0; i < 3000; ++i)
        s << (i % 37) * 0.05 - 0.9 << ' ' << (i % 11) * 0.17 - 0.85 << ' ' << i * 0.0006 << '\n';
    return s.str();
}

std::set<std::string> directory_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The words of a shell command that runs `program` with `args` after `prelude` (umask, ulimit).
std::vector<std::string> shell_words(const std::string& prelude, const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> words = {"-c", prelude + "exec \"$0\" \"$@\"", program};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// A run whose standard input stays open until closed, for signals sent in the dialogue or while
// the picture is written.
class Session {
   public:
    Session(const std::vector<std::string>& argv, const RunOptions& options) {
        int in_pipe[2], out_pipe[2];
        if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) return;
        ::signal(SIGPIPE, SIG_IGN);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::dup2(in_pipe[0], 0);
            ::dup2(out_pipe[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], null})
                ::close(fd);
            if (::chdir(options.cwd.c_str()) != 0) ::_exit(126);
            for (const auto& name : options.unset_env)
                ::unsetenv(name.c_str());
            for (const auto& [name, value] : options.env)
                ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> words;
            for (const auto& a : argv)
                words.push_back(const_cast<char*>(a.c_str()));
            words.push_back(nullptr);
            ::execv(words[0], words.data());
            ::_exit(127);
        }
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        in_ = in_pipe[1];
        out_ = out_pipe[0];
    }
    ~Session() {
        close_input();
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string& text) {
        if (in_ >= 0 && ::write(in_, text.data(), text.size()) < 0) close_input();
    }
    void close_input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    // Reads the standard output until it holds `piece`; false when the run ends or 30 seconds
    // pass first.
    bool wait_for_output(const std::string& piece) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buffer[4096];
        while (output_.find(piece) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Waits for the end, reading what is left; the status as RunResult gives it.
    int wait() {
        close_input();
        char buffer[4096];
        while (out_ >= 0 && ::read(out_, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

   private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string output_;
};

// The child of `parent` that runs `program` (strace's tracee, not the short-lived children strace
// starts to try its tracing options); -1 when none shows within 30 seconds.
pid_t child_of(pid_t parent, const std::string& program) {
    const std::string children =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    const fs::path wanted = fs::canonical(program);
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(children);
        for (pid_t child = -1; in >> child;) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) == wanted)
                return child;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Polls until process `pid` is held inside a write to a hidden file beside `picture` (the
// temporary file, its writes slowed at their entry), so that a signal sent now comes before that
// write and every later one, whether the picture takes one write or many; false after 30 seconds.
bool writing_temporary(pid_t pid, const std::string& picture) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string prefix = "/." + picture + ".";
    for (int i = 0; i < 30000; ++i) {
        std::ifstream in(proc + "/syscall");
        long number = -1;
        std::string fd_text;
        if (in >> number >> fd_text && number == 1 /* write */) {
            const std::string fd = std::to_string(std::stol(fd_text, nullptr, 16));
            std::error_code ec;
            const std::string target = fs::read_symlink(proc + "/fd/" + fd, ec).string();
            if (!ec && target.find(prefix) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool strace_works() {
    return run_program("/bin/sh", {"-c", "strace -qq -o /dev/null true"}).status == 0;
}

// True when user nobody can run `program` on files of `dir`.
bool nobody_reaches(const std::string& program, const fs::path& dir) {
    return run_program(find_program("setpriv"),
                       {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                        "test -x \"$0\" && test -r \"$1\"", program, (dir / "a.dat").string()})
               .status == 0;
}

struct Row {
    ReplaceCase first;
    Driver second;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.first.name << " with " << row.second.program;
}

class ReplaceOutput : public ::testing::TestWithParam<Row> {};

TEST_P(ReplaceOutput, KeepsWhatTheCaseSays) {
    const ReplaceCase& c = GetParam().first;
    const Driver& d = GetParam().second;
    if (c.needs_root && !running_as_root())
        GTEST_SKIP() << "needs root: a file of another owner, a second user";
    const std::string program = orbel_program_path(d.program);
    const std::string data = c.end == run_end::sigterm_writing ? long_data() : helix_data();
    const std::string picture =
        c.name_length > 0
            ? std::string(c.name_length - std::string(d.extension).size(), 'n') + d.extension
            : std::string("a") + d.extension;
    RunOptions options;
    options.unset_env = {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"};
    options.env = {{"PLOTTER", "DMP-29"}};
    if (c.name_length > 0) options.env.push_back({"PLOT_PORT", picture});

    // The picture the run should write, from a plain run with the same name.
    std::string expected;
    if (c.end == run_end::finishes) {
        TempDir plain;
        plain.write("a.dat", data);
        RunOptions run = options;
        run.cwd = plain.path();
        ASSERT_EQ(run_program(program, {"a.dat", "-f"}, run).status, 0);
        expected = plain.read(picture);
        ASSERT_FALSE(expected.empty());
    }

    TempDir dir;
    dir.write("a.dat", data);
    const fs::path path = dir.path() / picture;
    // The file that holds the picture: the name itself, or the target of the link of that name.
    const std::string written = c.through_link ? std::string("target") + d.extension : picture;
    const fs::path written_path = c.through_link ? dir.path() / "else" / written : path;
    if (c.through_link) {
        fs::create_directory(dir.path() / "else");
        fs::create_symlink(fs::path("else") / written, path);
    }
    const std::string old = c.long_old ? std::string(1 << 20, 'o') : old_picture;
    if (c.old_mode != 0) {
        std::ofstream(written_path, std::ios::binary) << old;
        ASSERT_EQ(::chmod(written_path.c_str(), c.old_mode), 0);
        if (c.old_owner != 0) {
            ASSERT_EQ(::chown(written_path.c_str(), c.old_owner, c.old_owner), 0);
        }
    }
    const bool other_user = c.as_other_user && running_as_root();
    if (other_user && !nobody_reaches(program, dir.path()))
        GTEST_SKIP() << "user nobody cannot reach the executables";
    if (c.directory_mode != 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), c.directory_mode), 0);
    }
    options.cwd = dir.path();

    std::string prelude;
    if (c.umask_value) prelude += std::string("umask ") + c.umask_value + "; ";
    std::vector<std::string> args = {"a.dat", "-f"};
    if (other_user) {
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    }
    const std::string runner = other_user ? find_program("setpriv") : program;

    int status = -1;
    if (c.end == run_end::finishes || c.end == run_end::gives_up) {
        if (c.end == run_end::gives_up) options.input = d.gives_up;
        status = run_program("/bin/sh", shell_words(prelude, runner, args), options).status;
    } else if (c.end == run_end::sigterm_dialogue) {
        Session run({program, "a.dat", "-f"}, options);
        run.send(std::string(static_cast<std::size_t>(d.answers_before_size), '\n'));
        ASSERT_TRUE(run.wait_for_output("Enter width and height of plot area"));
        ::kill(run.pid(), SIGTERM);
        status = run.wait();
    } else {
        if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (no ptrace)";
        // Every write waits 0.4 s, so the run is still writing when the signal comes.
        // The leak checker cannot work under a tracer and would end a finished run by abort.
        options.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
        Session run({find_program("strace"), "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                     "inject=write:delay_enter=400000", program, "a.dat", "-f"},
                    options);
        run.close_input();
        const pid_t traced = child_of(run.pid(), program);
        ASSERT_GT(traced, 0);
        ASSERT_TRUE(writing_temporary(traced, written));
        ::kill(traced, SIGTERM);
        status = run.wait();
    }
    if (c.directory_mode != 0) ::chmod(dir.path().c_str(), 0755);

    const int expected_status = c.end == run_end::finishes   ? 0
                                : c.end == run_end::gives_up ? 1
                                                             : 128 + SIGTERM;
    EXPECT_EQ(status, expected_status);
    if (c.through_link) {
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(directory_names(dir.path()), (std::set<std::string>{"a.dat", picture, "else"}));
        EXPECT_EQ(directory_names(dir.path() / "else"), (std::set<std::string>{written}));
    } else {
        EXPECT_EQ(directory_names(dir.path()), (std::set<std::string>{"a.dat", picture}));
    }
    EXPECT_EQ(dir.read(picture), c.end == run_end::finishes ? expected : old);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.new_mode != 0 ? c.new_mode : c.old_mode);
    if (running_as_root()) {
        // Written by root, written over in place, or kept: the old owner in every case.
        EXPECT_EQ(info.st_uid, c.old_owner);
        EXPECT_EQ(info.st_gid, c.old_owner);
    }
}

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const ReplaceCase& c : cases) {
        for (const Driver& d : drivers) {
            if (c.end == run_end::gives_up && !d.gives_up) continue;
            all.push_back({c, d});
        }
    }
    return all;
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name = std::string(info.param.first.name) + "_" + info.param.second.program;
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(FileDrivers, ReplaceOutput, ::testing::ValuesIn(rows()), row_name);

// With the standard error stream closed, a message written while the output is open (here the
// ended dialogue's) must not land in the picture: through a link, the output is the name itself.
class ClosedErrorStream : public ::testing::TestWithParam<Driver> {};

TEST_P(ClosedErrorStream, MessageStaysOutOfThePicture) {
    const Driver& d = GetParam();
    TempDir dir;
    dir.write("a.dat", helix_data());
    const std::string target = std::string("target") + d.extension;
    dir.write(target, old_picture);
    fs::create_symlink(target, dir.path() / (std::string("link") + d.extension));
    RunOptions options = in_dir(dir.path(), d.gives_up);
    options.env = {{"PLOT_PORT", std::string("link") + d.extension}};
    const RunResult r = run_program(
        "/bin/sh", shell_words("exec 2>&-; ", orbel_program_path(d.program), {"a.dat", "-f"}),
        options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_symlink(dir.path() / (std::string("link") + d.extension)));
    EXPECT_EQ(dir.read(target).find("setup dialogue"), std::string::npos);
}

std::vector<Driver> drivers_that_give_up() {
    std::vector<Driver> all;
    for (const Driver& d : drivers) {
        if (d.gives_up) all.push_back(d);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(FileDrivers, ClosedErrorStream,
                         ::testing::ValuesIn(drivers_that_give_up()),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                             std::string name = info.param.program;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

std::string driver_name(const ::testing::TestParamInfo<Driver>& info) {
    std::string name = info.param.program;
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
}

// One traced system call of a run: its name and its number among the calls of that name.
struct Step {
    std::string call;
    int number;
};

// The calls of a run, from the trace `log` strace wrote of it, that come while the temporary file
// beside `picture` is made and armed for removal: from the first of the holding of signals before
// the file is made and the installing of the handler for SIGTERM, to the last of them and the
// call after the file's mode is set. Empty when the trace shows no temporary file.
std::vector<Step> steps_around_temporary(const std::string& log, const std::string& picture) {
    std::vector<Step> calls;
    std::vector<std::string> lines;
    std::map<std::string, int> counts;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || line.find(" = ") == std::string::npos) continue;
        const std::string call = line.substr(0, paren);
        calls.push_back({call, ++counts[call]});
        lines.push_back(line);
    }
    const auto find = [&](std::size_t from, auto&& wanted) {
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (wanted(calls[i].call, lines[i])) return i;
        }
        return lines.size();
    };
    const std::size_t made = find(0, [&](const std::string& call, const std::string& line) {
        return call == "openat" && line.find("\"." + picture + ".") != std::string::npos &&
               line.find("O_EXCL") != std::string::npos;
    });
    if (made == lines.size()) return {};
    std::size_t held = made;
    while (held > 0 && !(calls[held].call == "rt_sigprocmask" &&
                         lines[held].find("SIG_BLOCK") != std::string::npos))
        --held;
    const std::size_t handler = find(0, [](const std::string& call, const std::string& line) {
        return call == "rt_sigaction" && line.find("rt_sigaction(SIGTERM, {") == 0 &&
               line.find("SA_ONSTACK") != std::string::npos;
    });
    const std::size_t mode =
        find(made, [](const std::string& call, const std::string&) { return call == "fchmod"; });
    if (handler == lines.size() || mode == lines.size()) return {};
    const std::size_t first = std::min(held, handler);
    const std::size_t last = std::min(lines.size() - 1, std::max(handler, mode + 1));
    return std::vector<Step>(calls.begin() + static_cast<std::ptrdiff_t>(first),
                             calls.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

// SIGTERM sent inside each system call from the holding of signals before the temporary file is
// made to the call after its mode is set: whenever it comes, the run ends by the signal with the
// old picture and no temporary file.
class SignalAroundTheTemporaryFile : public ::testing::TestWithParam<Driver> {};

TEST_P(SignalAroundTheTemporaryFile, LeavesOnlyTheOldPicture) {
    const Driver& d = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (no ptrace)";
    const std::string program = orbel_program_path(d.program);
    const std::string picture = std::string("a") + d.extension;
    RunOptions options;
    options.unset_env = {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"};
    options.env = {{"PLOTTER", "DMP-29"}, {"ASAN_OPTIONS", "detect_leaks=0"}};

    TempDir traced;
    traced.write("a.dat", helix_data());
    traced.write(picture, old_picture);
    options.cwd = traced.path();
    const std::string log = (traced.path() / "trace").string();
    ASSERT_EQ(
        run_program(find_program("strace"),
                    {"-qq", "-o", log, "-e", "trace=openat,fchmod,rt_sigprocmask,rt_sigaction",
                     program, "a.dat", "-f"},
                    options)
            .status,
        0);
    const std::vector<Step> steps = steps_around_temporary(traced.read("trace"), picture);
    ASSERT_FALSE(steps.empty()) << traced.read("trace");

    for (const Step& step : steps) {
        SCOPED_TRACE(step.call + " #" + std::to_string(step.number));
        TempDir dir;
        dir.write("a.dat", helix_data());
        dir.write(picture, old_picture);
        options.cwd = dir.path();
        const std::string inject =
            "inject=" + step.call + ":signal=TERM:when=" + std::to_string(step.number);
        const RunResult r =
            run_program(find_program("strace"),
                        {"-qq", "-o", "/dev/null", "-e", inject, program, "a.dat", "-f"}, options);
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_EQ(directory_names(dir.path()), (std::set<std::string>{"a.dat", picture}));
        EXPECT_EQ(dir.read(picture), old_picture);
    }
}

INSTANTIATE_TEST_SUITE_P(FileDrivers, SignalAroundTheTemporaryFile, ::testing::ValuesIn(drivers),
                         driver_name);

// A file system with neither a free inode nor room for the new picture (a tmpfs of 64 KiB, as
// root): the picture cannot be kept beside the name, and writing it over the old file fails
// before the old picture is touched.
class FullDisk : public ::testing::TestWithParam<Driver> {};

TEST_P(FullDisk, KeepsTheOldPicture) {
    const Driver& d = GetParam();
    if (!running_as_root()) GTEST_SKIP() << "needs root to mount a small file system";
    TempDir dir;
    dir.write("a.dat", long_data());
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (run_program("/bin/mount",
                    {"-t", "tmpfs", "-o", "size=64k,nr_inodes=16", "tmpfs", disk.string()})
            .status != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string path;
        ~Unmount() { run_program("/bin/umount", {path}); }
    } unmount{disk.string()};
    const std::string picture = std::string("a") + d.extension;
    std::ofstream(disk / picture, std::ios::binary) << old_picture;
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        for (int i = 0; std::ofstream(disk / ("inode" + std::to_string(i))); ++i) {
        }
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    RunOptions options = in_dir(disk);
    options.env = {{"PLOTTER", "DMP-29"}, {"PLOT_PORT", picture}};
    const RunResult r = run_program(orbel_program_path(d.program),
                                    {(dir.path() / "a.dat").string(), "-f"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("output could not be written completely"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("is lost"), std::string::npos) << r.err;
    std::ifstream in(disk / picture, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_picture);
}

INSTANTIATE_TEST_SUITE_P(FileDrivers, FullDisk, ::testing::ValuesIn(drivers), driver_name);

}  // namespace
