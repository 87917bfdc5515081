// orbel-tty in a real terminal that shows sixel images: xterm as a VT340 on an X server of the
// test's own (Xvfb), keys typed with xdotool and the window read back with ImageMagick's import;
// and the same run in tmux, which shows no images, for the braille picture and its report; and
// GNU screen, which has no alternate screen by default.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/shared/palette.h"
#include "tests/support/png_image.h"
#include "tests/support/process.h"

namespace {

const std::string orbel_tty = ORBEL_TTY;
const std::string run_line = orbel_tty +
                             " cities.dat -ll -f -m -13 > report.txt 2> errors.txt;"
                             " echo $? > status.part; mv status.part status; sleep 60";

// Waits up to `seconds` for `condition`, looking every 100 ms (a loaded machine starts X
// clients slowly).
bool eventually(const std::function<bool()>& condition, int seconds = 90) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A process of the test's own, ended (TERM, then KILL) when the object goes.
class Child {
   public:
    // Starts `argv` in `dir` with DISPLAY set to `display` (when not empty); `display_fd`, when
    // not negative, stays open in the child as descriptor 3 (Xvfb's -displayfd).
    Child(std::vector<std::string> argv, const std::string& dir, const std::string& display,
          int display_fd = -1) {
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            if (display_fd >= 0) ::dup2(display_fd, 3);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
            if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int k = 0; k < 50; ++k) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return pid_ > 0; }
    // True once the process has ended (it is then reaped).
    bool ended() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }

   private:
    pid_t pid_ = -1;
};

// An X server on a free display: Xvfb picks the number itself and writes it on a pipe. One at a
// time on the machine: CTest keeps this program's tests apart, and a lock file keeps them apart
// from another build's run of them (a terminal starting beside another on a loaded machine has
// stayed unmapped for minutes).
class XServer {
   public:
    XServer() {
        const std::string lock =
            (std::filesystem::temp_directory_path() / "orbel-x-server.lock").string();
        lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0)
            while (::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
            }
        int ends[2];
        if (::pipe(ends) != 0) return;
        server_ =
            std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten",
                                                             "tcp", "-screen", "0", "1280x1024x24"},
                                    "", "", ends[1]);
        ::close(ends[1]);
        std::string number;
        char c;
        // Xvfb writes the number and a line end once it accepts clients.
        while (::read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ends[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        server_.reset();
        if (lock_ >= 0) ::close(lock_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

   private:
    int lock_ = -1;
    std::unique_ptr<Child> server_;
    std::string display_;
};

RunResult x_tool(const std::string& display, const std::string& name, const std::string& package,
                 const std::vector<std::string>& args) {
    RunOptions options;
    options.env = {{"DISPLAY", display}};
    options.timeout_seconds = 20;
    const std::string path = find_program(name);
    if (path.empty()) return {127, "", name + " not found: install " + package};
    return run_program(path, args, options);
}

// The pixels of the window as the X server shows them.
PngImage screenshot(const std::string& display, const std::string& window, const TempDir& dir,
                    const std::string& name) {
    const std::string file = (dir.path() / (name + ".png")).string();
    RunResult r = x_tool(display, "import", "imagemagick", {"-window", window, file});
    if (r.status != 0) {
        PngImage none;
        none.error = "import: " + r.err;
        return none;
    }
    return png_read(file, dir.path());
}

// Pixels in palette colour `color` (within the percent steps of sixel colour registers), or with
// `blends` also its blends with white of at least half its strength (thin anti-aliased lines).
int pixels_of(const PngImage& image, int color, bool blends = false) {
    const PaletteColor& k = palette_color(static_cast<std::int16_t>(color));
    const double d[3] = {k.red - 255.0, k.green - 255.0, k.blue - 255.0};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            const double v[3] = {p[0] - 255.0, p[1] - 255.0, p[2] - 255.0};
            const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
            double e = 0;
            for (int i = 0; i < 3; ++i)
                e += (v[i] - t * d[i]) * (v[i] - t * d[i]);
            if (blends ? (t >= 0.5 && t <= 1.02 && e <= 144) : (t >= 0.98 && e <= 27)) ++count;
        }
    }
    return count;
}

// The right and bottom edges of the pixels of palette colour `color` and its blends (-1, -1 when
// there are none).
std::pair<int, int> extent_of(const PngImage& image, int color) {
    const PaletteColor& k = palette_color(static_cast<std::int16_t>(color));
    const double d[3] = {k.red - 255.0, k.green - 255.0, k.blue - 255.0};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    std::pair<int, int> edge{-1, -1};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            const double v[3] = {p[0] - 255.0, p[1] - 255.0, p[2] - 255.0};
            const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
            double e = 0;
            for (int i = 0; i < 3; ++i)
                e += (v[i] - t * d[i]) * (v[i] - t * d[i]);
            if (t >= 0.5 && t <= 1.02 && e <= 144) {
                edge.first = std::max(edge.first, x);
                edge.second = std::max(edge.second, y);
            }
        }
    }
    return edge;
}

// xterm as a VT340 running run_line, its messages kept in xterm-errors.txt (a window that does
// not come is told with them).
std::vector<std::string> xterm_command() {
    return {
        "sh", "-c",
        "exec xterm -ti vt340 -geometry 100x36 -e sh -c '" + run_line + "' 2> xterm-errors.txt"};
}

// xterm started in `dir` on `x`, with its window (`window`) once it is mapped and can be read
// back. On a loaded machine an xterm has stayed unmapped for minutes; such an xterm is ended and
// a second one started. Nothing is judged before the window shows, so a second start tells
// nothing of the program. `why` says what was seen when no window came.
std::unique_ptr<Child> start_xterm(const XServer& x, const TempDir& dir, std::string& window,
                                   std::string& why) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto xterm = std::make_unique<Child>(xterm_command(), dir.path().string(), x.display());
        if (!xterm->started()) break;
        const bool shown = eventually(
            [&] {
                RunResult r =
                    x_tool(x.display(), "xdotool", "xdotool", {"search", "--class", "xterm"});
                window = r.out.substr(0, r.out.find('\n'));
                return r.status == 0 && !window.empty() &&
                       screenshot(x.display(), window, dir, "mapped").error.empty();
            },
            75);
        if (shown) return xterm;
        why += (xterm->ended() ? "xterm ended: " : "xterm runs: ") + dir.read("xterm-errors.txt");
    }
    return nullptr;
}

// The braille report for the same keys: orbel-tty in tmux, which answers without sixel graphics.
std::string braille_report(const TempDir& dir) {
    const std::string tmux = find_program("tmux");
    if (tmux.empty()) return "tmux not found";
    const std::string socket = "orbel-xterm-test-" + std::to_string(::getpid());
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"-u", "-L", socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.unset_env = {"TMUX", "TMUX_PANE"};
        options.timeout_seconds = 20;
        return run_program(tmux, all, options);
    };
    run({"new-session", "-d", "-x", "100", "-y", "36", "-s", "orbel", "-c", dir.path().string(),
         "sh -c '" + run_line + "'"});
    auto screen = [&] { return run({"capture-pane", "-p", "-t", "orbel"}).out; };
    auto braille = [&] {
        return screen().find("\xe2\xa0") != std::string::npos ||
               screen().find("\xe2\xa1") != std::string::npos ||
               screen().find("\xe2\xa2") != std::string::npos ||
               screen().find("\xe2\xa3") != std::string::npos;
    };
    EXPECT_TRUE(eventually(braille)) << screen();
    const std::string first = screen();
    run({"send-keys", "-t", "orbel", "Right"});
    EXPECT_TRUE(eventually([&] { return screen() != first && braille(); }));
    run({"send-keys", "-t", "orbel", "q"});
    EXPECT_TRUE(eventually([&] { return !dir.read("status").empty(); }));
    run({"kill-server"});
    return dir.read("report.txt");
}

// orbel-tty on cities.dat in xterm on an X server of the test's own, and the xterm window once it
// is mapped and shows something that can be read back.
class TtyInXterm : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/test.sh installs xvfb)";
        ASSERT_FALSE(find_program("xterm").empty()) << "xterm not found";
        dir.write("cities.dat", read_example("cities.dat"));
        // Sixel images by name: on a loaded machine xterm may answer the question after the
        // wait, and the picture is what these tests follow (the choice is tested on
        // pseudo-terminals).
        dir.write("VECTOTY.CFG", "-p sixel\n");
        std::string why;
        xterm = start_xterm(x, dir, window, why);
        ASSERT_TRUE(xterm) << why;
    }

    XServer x;
    TempDir dir;
    std::unique_ptr<Child> xterm;
    std::string window;
};

TEST_F(TtyInXterm, ThePictureInPixelsTurnsWithTheArrowsAndEndsWithTheBrailleReport) {
    // The picture: the names and markers in red, the frame's box in orange.
    PngImage first;
    ASSERT_TRUE(eventually([&] {
        first = screenshot(x.display(), window, dir, "first");
        return first.error.empty() && pixels_of(first, 1) > 300 && pixels_of(first, 5, true) > 300;
    })) << first.error
        << dir.read("errors.txt");

    // Keys go where the pointer is (no window manager, focus follows the pointer): the key is
    // typed once the pointer has arrived.
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool",
                     {"mousemove", "--sync", "--window", window, "50", "50"})
                  .status,
              0);
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool", {"key", "Right"}).status, 0);
    PngImage turned;
    EXPECT_TRUE(eventually([&] {
        turned = screenshot(x.display(), window, dir, "turned");
        return turned.error.empty() && turned.rgb != first.rgb && pixels_of(turned, 1) > 300;
    }));
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool", {"key", "q"}).status, 0);
    ASSERT_TRUE(eventually([&] { return !dir.read("status").empty(); }));
    EXPECT_EQ(dir.read("status"), "0\n");
    const std::string report = dir.read("report.txt");
    EXPECT_NE(report.find("last viewpoint was ("), std::string::npos) << report;

    TempDir braille_dir;
    braille_dir.write("cities.dat", read_example("cities.dat"));
    EXPECT_EQ(report, braille_report(braille_dir));
}

// A window made smaller shows the whole picture at its new size without a key: the frame's box
// (orange) lies inside the window again, where the old picture, cut, would run to its edges.
TEST_F(TtyInXterm, AWindowMadeSmallerShowsTheWholePictureAtOnce) {
    PngImage first;
    ASSERT_TRUE(eventually([&] {
        first = screenshot(x.display(), window, dir, "first");
        return first.error.empty() && pixels_of(first, 5, true) > 300;
    })) << first.error;
    const std::pair<int, int> large = extent_of(first, 5);
    ASSERT_EQ(
        x_tool(x.display(), "xdotool", "xdotool", {"windowsize", window, "400", "300"}).status, 0);
    PngImage small;
    EXPECT_TRUE(eventually([&] {
        small = screenshot(x.display(), window, dir, "small");
        if (!small.error.empty() || small.width > 420 || pixels_of(small, 5, true) < 150)
            return false;
        const std::pair<int, int> edge = extent_of(small, 5);
        return edge.first < small.width - 30 && edge.second < small.height - 20 &&
               edge.first < large.first;
    })) << small.error
        << " " << small.width << " x " << small.height << " box to " << extent_of(small, 5).first
        << ", " << extent_of(small, 5).second << " (was " << large.first << ", " << large.second
        << ") " << pixels_of(small, 5, true);
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool", {"key", "q"}).status, 0);
}

// The box of the pure white pixels in `image` (a picture on the terminal's dark background):
// right and bottom edges past them, from the top left corner.
std::pair<int, int> white_extent(const PngImage& image) {
    std::pair<int, int> edge{0, 0};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                edge.first = std::max(edge.first, x + 1);
                edge.second = std::max(edge.second, y + 1);
            }
        }
    }
    return edge;
}

bool inked(const PngImage& image, int x, int y) {
    return image.inside(x, y) && image.ink(x, y) > 0.3;
}

// Inked pixels of `a` (within its `width` x `height` top left part) with no inked pixel of `b`
// next to them or under them: the cairo renderer's anti-aliasing may move an edge by a pixel.
int unmatched_ink(const PngImage& a, const PngImage& b, int width, int height) {
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!inked(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = inked(b, x + dx, y + dy);
            if (!near) ++count;
        }
    }
    return count;
}

// kitty (Debian's, software OpenGL) on an X server of the test's own: the picture after Right is
// orbel-png's for the view the end report gives, drawn at the same size in pixels, and after Q no
// image is left on the screen.
TEST(TtyInKitty, ThePictureIsOrbelPngsForTheReportedViewAndNoneIsLeftAfterQ) {
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start (scripts/test.sh installs xvfb)";
    ASSERT_FALSE(find_program("kitty").empty()) << "kitty not found (scripts/test.sh installs it)";
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    // The protocol by name, as in xterm: a loaded kitty may answer the question late.
    dir.write("VECTOTY.CFG", "-p kitty\n");
    const std::string line = orbel_tty +
                             " cities.dat -ll -f -m -13 > report.txt 2> errors.txt;"
                             " echo $? > status.part; mv status.part status; sleep 60";
    // kitty's settings and cache in the test's directory; its errors kept for the skip below.
    // The character cells from the window's top left corner (kitty centres them by default), so
    // that the picture starts there.
    Child kitty(
        {"sh", "-c",
         "LIBGL_ALWAYS_SOFTWARE=1 XDG_CONFIG_HOME=\"$PWD\" XDG_CACHE_HOME=\"$PWD\" exec "
         "kitty --config NONE -o remember_window_size=no -o initial_window_width=800 -o "
         "initial_window_height=600 -o cursor_blink_interval=0 -o placement_strategy=top-left "
         "sh -c '" +
             line + "' 2> kitty-errors.txt"},
        dir.path().string(), x.display());
    ASSERT_TRUE(kitty.started());

    std::string window;
    bool found = eventually([&] {
        if (kitty.ended()) return true;
        RunResult r = x_tool(x.display(), "xdotool", "xdotool", {"search", "--class", "kitty"});
        window = r.out.substr(0, r.out.find('\n'));
        return r.status == 0 && !window.empty() &&
               screenshot(x.display(), window, dir, "mapped").error.empty();
    });
    // kitty needs OpenGL 3.3, here Mesa's software renderer: where it cannot start at all, the
    // test says why and does not count as failed.
    if (kitty.ended() && dir.read("status").empty())
        GTEST_SKIP() << "kitty does not start here: " << dir.read("kitty-errors.txt");
    ASSERT_TRUE(found) << dir.read("kitty-errors.txt");

    PngImage first;
    ASSERT_TRUE(eventually([&] {
        first = screenshot(x.display(), window, dir, "first");
        return first.error.empty() && pixels_of(first, 1) > 300 && pixels_of(first, 5, true) > 300;
    })) << first.error
        << dir.read("errors.txt");
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool",
                     {"mousemove", "--sync", "--window", window, "50", "50"})
                  .status,
              0);
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool", {"key", "Right"}).status, 0);
    // The turned picture, once two looks in a row agree.
    PngImage turned, before;
    EXPECT_TRUE(eventually([&] {
        before = turned;
        turned = screenshot(x.display(), window, dir, "turned");
        return turned.error.empty() && turned.rgb != first.rgb && pixels_of(turned, 1) > 300 &&
               turned.rgb == before.rgb;
    }));
    ASSERT_EQ(x_tool(x.display(), "xdotool", "xdotool", {"key", "q"}).status, 0);
    ASSERT_TRUE(eventually([&] { return !dir.read("status").empty(); }));
    EXPECT_EQ(dir.read("status"), "0\n");

    // After Q: the normal screen, kitty's dark background, no image and no picture's colours.
    PngImage after;
    EXPECT_TRUE(eventually([&] {
        after = screenshot(x.display(), window, dir, "after");
        return after.error.empty() && white_extent(after) == std::pair<int, int>{0, 0} &&
               pixels_of(after, 1) == 0;
    })) << after.error
        << " white to " << white_extent(after).first << ", " << white_extent(after).second;

    // orbel-png's picture of the reported view at the size of the picture shown, 96 pixels an
    // inch.
    const std::string report = dir.read("report.txt");
    double vx, vy, vz, scale;
    const std::size_t at = report.find("last viewpoint was (");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(
        std::sscanf(report.c_str() + at, "last viewpoint was (%lf, %lf, %lf),\nscale factor %lf",
                    &vx, &vy, &vz, &scale),
        4)
        << report;
    const std::pair<int, int> size = white_extent(turned);
    ASSERT_GT(size.first, 400);
    ASSERT_GT(size.second, 300);
    auto text = [](double v) {
        char t[64];
        std::snprintf(t, sizeof t, "%f", v);
        return std::string(t);
    };
    dir.write("png.cfg",
              "-r 96\n-s " + text(size.first / 96.0) + " " + text(size.second / 96.0) + "\n");
    RunResult r = run_program(orbel_program_path("orbel-png"),
                              {"cities.dat", "-ll", "-f", "-m", "-13", "-o", text(vx), text(vy),
                               text(vz), "-s", text(scale), "&png.cfg"},
                              in_dir(dir.path()));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    PngImage png = png_read(dir.path() / "cities.png", dir.path());
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, size.first);
    ASSERT_EQ(png.height, size.second);
    EXPECT_GT(pixels_of(png, 1), 300);
    EXPECT_EQ(unmatched_ink(png, turned, png.width, png.height), 0);
    EXPECT_EQ(unmatched_ink(turned, png, png.width, png.height), 0);
}

// GNU screen keeps its one screen for the program (its default altscreen off): after Q the
// screen holds the report and no picture. Read back with screen's hardcopy, which writes each
// character's low byte; the labels, ASCII, show the picture.
TEST(TtyInScreen, AfterQTheScreenHoldsNoPicture) {
    const std::string screen = find_program("screen");
    ASSERT_FALSE(screen.empty()) << "screen not found (scripts/test.sh installs it)";
    TempDir dir;
    dir.write("cities.dat", read_example("cities.dat"));
    const std::string session = "orbel-screen-test-" + std::to_string(::getpid());
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"-S", session};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options = in_dir(dir.path());
        options.unset_env.push_back("STY");
        options.timeout_seconds = 20;
        return run_program(screen, all, options);
    };
    ASSERT_EQ(run({"-U", "-d", "-m", "-c", "/dev/null", "sh", "-c",
                   orbel_tty + " cities.dat -ll 2> errors.txt; echo $? > status; sleep 60"})
                  .status,
              0);
    const std::string copy = (dir.path() / "hardcopy.txt").string();
    auto shown = [&] {
        std::filesystem::remove(copy);
        run({"-X", "hardcopy", copy});
        eventually([&] { return std::filesystem::exists(copy); }, 10);
        return dir.read("hardcopy.txt");
    };
    EXPECT_TRUE(eventually([&] { return shown().find("Moscow") != std::string::npos; }));
    run({"-X", "stuff", "Q"});
    EXPECT_TRUE(eventually([&] { return !dir.read("status").empty(); }));
    EXPECT_EQ(dir.read("status"), "0\n");
    std::string after;
    EXPECT_TRUE(eventually([&] {
        after = shown();
        return after.find("scale factor 1.000000") != std::string::npos;
    })) << after;
    EXPECT_EQ(after.find("Moscow"), std::string::npos) << after;
    EXPECT_NE(after.find("last viewpoint was ("), std::string::npos) << after;
    run({"-X", "quit"});
}

}  // namespace
