// orbel-tty as a user runs it: in a tmux pane of fixed size (a server of its own, on its own
// socket), driven with keys and read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/outline.h"
#include "tests/support/process.h"
#include "tests/support/screen.h"
#include "tests/support/svg_decode.h"

namespace {

constexpr int pane_columns = 100;
constexpr int pane_lines = 40;

// Six points with -ll: the ends of the three axes on the unit sphere, so the data box is the
// cube from -1 to 1 round the origin and the view centre is the sphere's centre.
constexpr char axes_data[] = "0 0\n90 0\n180 0\n-90 0\n0 90\n0 -90\n";

// Runs the program given as its arguments and keeps what the tests look at: the terminal's
// settings before and after, the program's process id (the inner shell writes it and becomes the
// program) and its exit status. The pane then stays open for capture-pane.
constexpr char run_script[] =
    "stty -g > stty.before\n"
    "sh -c 'echo $$ > pid; exec \"$@\"' sh \"$@\"\n"
    "echo $? > status.part\n"
    "stty -g > stty.after\n"
    "mv status.part status\n"
    "exec sleep 120\n";

std::string find_tmux() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Waits up to five seconds for `condition`, looking every 50 ms.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string single_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// One tmux server with one pane running orbel-tty in `dir`.
class Pane {
   public:
    // Runs `program` (orbel-tty unless given) with `args`.
    Pane(const TempDir& dir, const std::vector<std::string>& args,
         const std::string& program = ORBEL_TTY)
        : dir_(dir) {
        static std::atomic<int> serial{0};
        socket_ = "orbel-tty-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        dir.write("run.sh", run_script);
        std::string command = "sh ./run.sh " + single_quoted(program);
        for (const std::string& a : args) {
            command += ' ';
            command += single_quoted(a);
        }
        started_ =
            tmux({"new-session", "-d", "-x", std::to_string(pane_columns), "-y",
                  std::to_string(pane_lines), "-s", "orbel", "-c", dir.path().string(), command})
                .status == 0;
    }
    ~Pane() { tmux({"kill-server"}); }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    bool started() const { return started_; }

    RunResult tmux(std::vector<std::string> args) const {
        std::vector<std::string> all = {"-u", "-L", socket_, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.unset_env = {"TMUX", "TMUX_PANE"};
        options.timeout_seconds = 20;
        return run_program(tmux_path(), all, options);
    }

    // The pane's screen as it shows now; with `colours`, their colours too.
    Screen capture(bool colours = false) const {
        Screen screen(pane_columns, pane_lines);
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "orbel"};
        if (colours) args.push_back("-e");
        const std::string text = tmux(args).out;
        std::stringstream lines(text);
        std::string line;
        for (int row = 0; row < pane_lines && std::getline(lines, line); ++row) {
            if (row > 0) screen.feed("\r\n");
            screen.feed(line);
        }
        return screen;
    }

    bool shows(const std::string& text) const {
        const Screen s = capture();
        for (int r = 0; r < s.lines(); ++r) {
            if (s.row_text(r).find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::string pane_state(const std::string& format) const {
        std::string out = tmux({"display-message", "-p", "-t", "orbel", format}).out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> args = {"send-keys", "-t", "orbel"};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }

    // The program's exit status once it has ended; empty before.
    std::string status() const { return dir_.read("status"); }

    static const std::string& tmux_path() {
        static const std::string path = find_tmux();
        return path;
    }

   private:
    const TempDir& dir_;
    std::string socket_;
    bool started_ = false;
};

// Where the outline of the unit sphere lies in the pane: the view centre is the origin, the
// window's half height is window_base * dev_aspect_y with window_base = |box diagonal| / 2 / 0.72
// (the aspect before opening), and the drawing area is 200 x 156 dots, so one world unit spans
// 99.5 / window_base dots across.
struct Outline {
    double cx = (2 * pane_columns - 1) / 2.0;
    double cy = (4 * (pane_lines - 1) - 1) / 2.0;
    double radius = (2 * pane_columns - 1) / 2.0 / (std::sqrt(12.0) / 2 / 0.72);
};

// Every dot lies on or within the outline, and the outline is there all round.
void expect_sphere_outline(const Screen& screen) {
    const Outline o;
    std::vector<OutlinePoint> dots;
    for (const Dot& d : screen.dots())
        dots.push_back({static_cast<double>(d.first), static_cast<double>(d.second)});
    expect_points_round_circle(dots, o.cx, o.cy, o.radius, 2.0, "dot");
}

bool has_braille(const Screen& screen) {
    return !screen.dots().empty();
}

const std::string key_hint = "after data is plotted, type 'Q' to exit or '?' for help display";

// True when dots lie on the outline all round, as expect_sphere_outline looks for them.
bool outline_whole(const Screen& screen) {
    const Outline o;
    const std::set<Dot> dots = screen.dots();
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double a = degrees * M_PI / 180.0;
        const double x = o.cx + o.radius * std::cos(a), y = o.cy + o.radius * std::sin(a);
        if (std::none_of(dots.begin(), dots.end(), [&](const Dot& d) {
                return std::hypot(d.first - x, d.second - y) <= 2.0;
            })) {
            return false;
        }
    }
    return true;
}

// Waits for the picture after a key to be whole on the screen and returns that screen: its dots
// differ from those of `before`, the picture is `whole` (by default: the unit sphere's outline is
// there all round), the key hint is on the message line, and the next look (50 ms later) finds
// the same screen. A picture reaches the terminal in many writes, so the first screen that
// differs may be one taken half-way through them.
std::optional<Screen> settled_after(const Pane& pane, const Screen& before,
                                    bool (*whole)(const Screen&) = outline_whole) {
    std::optional<Screen> last;
    std::optional<Screen> settled;
    const bool done = eventually([&] {
        Screen now = pane.capture();
        const bool same = last && last->dots() == now.dots();
        last = now;
        if (!same || now.dots() == before.dots() || !whole(now) ||
            now.row_text(pane_lines - 1) != key_hint) {
            return false;
        }
        settled = std::move(now);
        return true;
    });
    return done ? settled : std::nullopt;
}

class TtyProgram : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_FALSE(Pane::tmux_path().empty())
            << "these tests need tmux (scripts/test.sh installs it)";
        dir_.write("axes.dat", axes_data);
    }
    TempDir dir_;
};

TEST_F(TtyProgram, ViewTurnedZoomedStatusShownAndQuit) {
    Pane pane(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(pane.started());
    const std::optional<Screen> first = settled_after(pane, Screen(pane_columns, pane_lines));
    ASSERT_TRUE(first);
    // The alternate screen, no cursor, the mouse reported (button events, SGR form).
    EXPECT_EQ(pane.pane_state("#{alternate_on} #{cursor_flag} #{mouse_button_flag} "
                              "#{mouse_sgr_flag}"),
              "1 0 1 1");
    expect_sphere_outline(*first);

    pane.keys({"Right"});
    const std::optional<Screen> turned = settled_after(pane, *first);
    ASSERT_TRUE(turned);
    expect_sphere_outline(*turned);

    // Enlarged: the outline grows past the old one.
    pane.keys({"Home"});
    const std::optional<Screen> enlarged =
        settled_after(pane, *turned, [](const Screen&) { return true; });
    ASSERT_TRUE(enlarged);
    const Outline o;
    bool beyond = false;
    for (const Dot& d : enlarged->dots())
        beyond = beyond || std::hypot(d.first - o.cx, d.second - o.cy) > o.radius + 3.0;
    EXPECT_TRUE(beyond);
    pane.keys({"End"});

    pane.keys({"-l", "?"});
    ASSERT_TRUE(eventually([&] { return pane.shows("            --- Status ---"); }));
    EXPECT_TRUE(pane.shows("current viewpoint is ("));
    EXPECT_TRUE(pane.shows("or -45.00 degrees right of the x axis"));
    EXPECT_TRUE(pane.shows("   <press any key to continue>"));
    const Screen status = pane.capture();
    EXPECT_FALSE(has_braille(status));

    pane.keys({"Space"});
    const std::optional<Screen> back = settled_after(pane, status);
    ASSERT_TRUE(back);
    EXPECT_FALSE(pane.shows("--- Status ---"));
    expect_sphere_outline(*back);

    pane.keys({"-l", "Q"});
    ASSERT_TRUE(eventually([&] { return !pane.status().empty(); }));
    EXPECT_EQ(pane.status(), "0\n");
    EXPECT_EQ(pane.pane_state("#{alternate_on} #{cursor_flag} #{mouse_button_flag} "
                              "#{mouse_sgr_flag}"),
              "0 1 0 0");
    const Screen after = pane.capture();
    EXPECT_FALSE(has_braille(after));
    EXPECT_TRUE(pane.shows("last viewpoint was ("));
    EXPECT_TRUE(pane.shows("scale factor 1.000000"));
    EXPECT_EQ(dir_.read("stty.after"), dir_.read("stty.before"));
}

// The end report of a run that gets `keys` (tmux key names, or "-H" and hexadecimal bytes) and
// then Q, once the first picture is up; empty when the run does not end with status 0.
std::string report_after(const std::vector<std::string>& keys, const TempDir& dir) {
    std::filesystem::remove(dir.path() / "status");
    Pane pane(dir, {"axes.dat", "-ll"});
    if (!pane.started() || !eventually([&] { return has_braille(pane.capture()); })) return "";
    pane.keys(keys);
    pane.keys({"-l", "Q"});
    if (!eventually([&] { return !pane.status().empty(); }) || pane.status() != "0\n") return "";
    const Screen s = pane.capture();
    std::string report;
    for (int r = 0; r < s.lines(); ++r) {
        const std::string row = s.row_text(r);
        if (row.starts_with("last viewpoint was (") || row.starts_with("scale factor ")) {
            report += row + "\n";
        }
    }
    return report;
}

// The control characters 28 to 31 typed as such reach the key commands (ctrl+\ is no quit
// signal) and move the observer as the arrows do; Backspace is the PC's 8, an illegal key.
TEST_F(TtyProgram, ArrowControlCharactersAndBackspaceReachTheKeyCommands) {
    struct Case {
        const char* control;  // the byte, in hexadecimal
        const char* arrow;
    };
    const Case cases[] = {{"1c", "Right"}, {"1d", "Left"}, {"1e", "Up"}, {"1f", "Down"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        const std::string by_arrow = report_after({c.arrow}, dir_);
        ASSERT_TRUE(by_arrow.starts_with("last viewpoint was (")) << by_arrow;
        EXPECT_NE(by_arrow, report_after({}, dir_));
        EXPECT_EQ(report_after({"-H", c.control}, dir_), by_arrow);
    }
    std::filesystem::remove(dir_.path() / "debug");
    EXPECT_NE(report_after({"BSpace"}, dir_), "");
    EXPECT_EQ(dir_.read("debug"), "illegal character 8 = 08H\n");
}

// Ended by a signal while waiting for a key: the normal screen, the cursor and the terminal's
// mode come back, and the signal ends the program as usual. SIGPIPE is ignored.
TEST_F(TtyProgram, SignalsRestoreTheTerminal) {
    struct Case {
        int signal_number;
        const char* status;
    };
    const Case cases[] = {{SIGINT, "130\n"},  {SIGTERM, "143\n"}, {SIGHUP, "129\n"},
                          {SIGQUIT, "131\n"}, {SIGUSR1, "138\n"}, {SIGUSR2, "140\n"},
                          {SIGALRM, "142\n"}, {SIGPIPE, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal_number);
        TempDir dir;
        dir.write("axes.dat", axes_data);
        Pane pane(dir, {"axes.dat", "-ll"});
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(eventually([&] { return pane.shows("type 'Q' to exit"); }));
        ASSERT_TRUE(eventually([&] { return has_braille(pane.capture()); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // on to the key wait
        const pid_t pid = static_cast<pid_t>(std::atol(dir.read("pid").c_str()));
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal_number), 0);
        if (c.status == nullptr) {
            // Ignored: the program goes on and ends as usual.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(pane.status(), "");
            pane.keys({"-l", "Q"});
        }
        ASSERT_TRUE(eventually([&] { return !pane.status().empty(); }));
        EXPECT_EQ(pane.status(), c.status ? c.status : "0\n");
        EXPECT_EQ(pane.pane_state("#{alternate_on} #{cursor_flag} #{mouse_button_flag} "
                                  "#{mouse_sgr_flag}"),
                  "0 1 0 0");
        EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
    }
}

// A standard output that is a closed pipe: no death by SIGPIPE with the terminal left raw, but
// the end report's failed write told on the standard error stream and status 1.
TEST_F(TtyProgram, AClosedPipeOnTheStandardOutputIsAWriteError) {
    Pane pane(dir_,
              {"-c", "{ \"$0\" axes.dat -ll 2>err; echo $? > tty.status; } | true", ORBEL_TTY},
              "/bin/sh");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(eventually([&] { return has_braille(pane.capture()); }));
    pane.keys({"-l", "Q"});
    ASSERT_TRUE(eventually([&] { return !pane.status().empty(); }));
    EXPECT_EQ(dir_.read("tty.status"), "1\n");
    EXPECT_EQ(dir_.read("err"), "the standard output could not be written completely\n");
    EXPECT_EQ(pane.pane_state("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(dir_.read("stty.after"), dir_.read("stty.before"));
}

TEST_F(TtyProgram, WithoutATerminalOneMessageAndStatusOne) {
    const RunResult r = run_program(ORBEL_TTY, {"axes.dat", "-ll"}, in_dir(dir_.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "after data is plotted, type 'Q' to exit or '?' for help display\n");
    EXPECT_EQ(r.err, "no terminal to draw on: /dev/tty cannot be opened\n");
}

// The label of curve n: "c0x" to "c15x", so that no label is a part of another.
std::string colour_label(int n) {
    std::string label = "c";
    label += std::to_string(n);
    label += 'x';
    return label;
}

// Hue in degrees and chroma (0 to 255) of a colour given by its channels.
std::pair<double, int> hue_of(int r, int g, int b) {
    const int high = std::max({r, g, b}), low = std::min({r, g, b}), c = high - low;
    if (c == 0) return {0.0, 0};
    double h = high == r   ? std::fmod((g - b) / double(c) + 6, 6)
               : high == g ? (b - r) / double(c) + 2
                           : (r - g) / double(c) + 4;
    return {60 * h, c};
}

// Colour n is one hue in both colour drivers: orbel-svg's label of curve n and orbel-tty's, the
// terminal colour taken in xterm's shades, differ by at most 30 degrees (half the step between
// the terminal's hues); a grey stays a grey (the terminal's foreground counts as black).
TEST_F(TtyProgram, EachColourHasTheHueOrbelSvgDrawsItIn) {
    std::string data;
    std::vector<std::string> args = {"colours.dat", "-r", "0.01", "-m"};
    for (int n = 0; n < 16; ++n) {
        const std::string x = std::to_string(n);
        data += x;
        data += " 0 0\n";
        data += x;
        data += " 0 1 ";
        data += colour_label(n);
        data += '\n';
        const char digit[] = "0123456789abcdef";
        std::string value(3, '0');  // width 1, colour n, solid
        value[0] = '1';
        value[1] = digit[n];
        args.push_back(value);
    }
    dir_.write("colours.dat", data);

    const RunResult svg = run_program(orbel_program_path("orbel-svg"), args, in_dir(dir_.path()));
    ASSERT_EQ(svg.status, 0) << svg.out << svg.err;
    const SvgDocument doc = svg_decode(dir_.read("colours.svg"));
    ASSERT_EQ(doc.error, "");

    Pane pane(dir_, args);
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(eventually([&] { return pane.shows("c15x"); }));
    const Screen screen = pane.capture(true);
    pane.keys({"Q"});

    // xterm's shades of the ANSI colours 0 to 15.
    const int xterm[16][3] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                              {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                              {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int n = 0; n < 16; ++n) {
        const std::string label = colour_label(n);
        SCOPED_TRACE(label);
        const SvgText* text = nullptr;
        for (const SvgText& t : doc.texts)
            if (t.text == label) text = &t;
        ASSERT_NE(text, nullptr);
        const auto channel = [&](int i) {
            return std::stoi(text->fill.substr(1 + 2 * i, 2), nullptr, 16);
        };
        const auto want = hue_of(channel(0), channel(1), channel(2));

        int ansi = -2;
        for (int row = 0; row < screen.lines() && ansi == -2; ++row) {
            // Cells, not bytes: the braille characters round the labels take three bytes each.
            const std::size_t at = decode_utf8(screen.row_text(row)).find(decode_utf8(label));
            if (at != std::string::npos) ansi = screen.at(static_cast<int>(at), row).color;
        }
        ASSERT_NE(ansi, -2) << "not on the screen";
        const int* rgb = xterm[ansi < 0 ? 0 : ansi];
        const auto have = hue_of(rgb[0], rgb[1], rgb[2]);
        EXPECT_EQ(want.second < 32, have.second < 32) << text->fill << " shown as " << ansi;
        if (want.second >= 32) {
            const double turn = std::fabs(want.first - have.first);
            EXPECT_LE(std::min(turn, 360 - turn), 30.0) << text->fill << " shown as " << ansi;
        }
    }
}

}  // namespace
