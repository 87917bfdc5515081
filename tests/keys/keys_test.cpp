// The key commands and the status screen on an interactive test device, with scripted keys sent
// the way a terminal sends them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "tests/support/recording_device.h"
#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

namespace {

constexpr double default_angle = 0.26179916666666664;

// Terminal keys.
const std::string up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D";
const std::string home = "\x1b[H", end = "\x1b[F", pg_up = "\x1b[5~", pg_dn = "\x1b[6~";
const std::string f1 = "\x1bOP", f12 = "\x1b[24~", ins = "\x1b[2~";

class Keys : public ::testing::Test {
   protected:
    // An interactive device of 1001 x 721 units (aspects 1 and 0.72), the data box -1..1 on every
    // axis, window half-size 2, height step 0.5 and the observer at (1, 0, 0.5), with the view
    // set up as the picture loop does it.
    void SetUp() override {
        app = AppState{};
        points = PointStore{};
        viewing = ViewingState{};
        recording_device_reset({.height = 721, .aspect_y = 0.72, .single_picture = 0});
        points.px = {1.0f, -1.0f};
        points.py = {1.0f, -1.0f};
        points.pz = {1.0f, -1.0f};
        points.last_point = 1;
        points.xmin = points.ymin = points.zmin = -1.0;
        points.xmax = points.ymax = points.zmax = 1.0;
        app.window_base = 2.0;
        app.window_size = 2.0;
        app.height_step = 0.5;
        app.observer = {1.0, 0.0, 0.5};
        initialize_library(0, 0, 3);
        open_device(1);
        prepare_markers(1);
        setup_view();
        recorded_clear();
    }

    // key_command on the scripted keys; returns what it wrote on the standard output.
    static std::string command(const std::string& keys) {
        keyboard_use_script(keys);
        ::testing::internal::CaptureStdout();
        key_command();
        return ::testing::internal::GetCapturedStdout();
    }

    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& c : recorded_calls()) {
            if (c.kind == RecordedKind::text) out.push_back(c.text);
        }
        return out;
    }
};

void expect_observer(const Point3& expected, const std::string& what) {
    EXPECT_NEAR(app.observer.x, expected.x, 1e-12) << what;
    EXPECT_NEAR(app.observer.y, expected.y, 1e-12) << what;
    EXPECT_NEAR(app.observer.z, expected.z, 1e-12) << what;
}

TEST_F(Keys, ArrowsAndTheirTwinsMoveTheObserverOnACylinder) {
    const double c = std::cos(default_angle), s = std::sin(default_angle);
    struct Row {
        std::string keys;
        Point3 expected;
    };
    const Row rows[] = {
        {right, {c, s, 0.5}}, {"\x04", {c, s, 0.5}},  {"\x1c", {c, s, 0.5}},
        {left, {c, -s, 0.5}}, {"\x13", {c, -s, 0.5}}, {"\x1d", {c, -s, 0.5}},
        {up, {1, 0, 1.0}},    {"\x05", {1, 0, 1.0}},  {"\x1e", {1, 0, 1.0}},
        {down, {1, 0, 0.0}},  {"\x18", {1, 0, 0.0}},  {"\x1f", {1, 0, 0.0}},
    };
    for (const auto& row : rows) {
        app.observer = {1.0, 0.0, 0.5};
        EXPECT_EQ(command(row.keys), "");
        expect_observer(row.expected, "key " + std::to_string(row.keys.back()));
        EXPECT_FALSE(keyboard_key_waiting());  // one key, one command
    }
    app.observer = {1.0, 0.0, 0.5};
    command(right);
    command(left);
    expect_observer({1.0, 0.0, 0.5}, "right, then left");
}

TEST_F(Keys, PlusAndMinusChangeTheStepsWithoutAPicture) {
    // Both "+" and the "-" only write a line end; the up arrow then ends the command.
    EXPECT_EQ(command("++-" + up), "\n\n\n");
    EXPECT_DOUBLE_EQ(app.step_factor, 4.0);
    EXPECT_DOUBLE_EQ(app.angle_step, 4 * default_angle);
    EXPECT_DOUBLE_EQ(app.angle_sin, std::sin(4 * default_angle));
    EXPECT_DOUBLE_EQ(app.angle_cos, std::cos(4 * default_angle));
    EXPECT_NEAR(app.zoom_ratio, std::pow(1.414, 4), 1e-12);
    EXPECT_DOUBLE_EQ(app.height_step, 2.0);
    EXPECT_DOUBLE_EQ(app.observer.z, 2.5);  // moved by the new step
    EXPECT_TRUE(recorded_calls().empty());
}

TEST_F(Keys, ZoomKeysScaleTheWindowOrMoveTheObserver) {
    const double z = 1.414;
    struct Row {
        const char* what;
        bool perspective;
        std::string keys;
        double scale;     // scale factor afterwards
        double distance;  // observer and height step multiplied by this
    };
    const Row rows[] = {
        {"home", false, home, z, 1},
        {"end", false, end, 1 / z, 1},
        {"pg up in parallel projection: as home", false, pg_up, z, 1},
        {"pg dn in parallel projection: as end", false, pg_dn, 1 / z, 1},
        {"pg up in perspective: closer", true, pg_up, 1, 1 / z},
        {"pg dn in perspective: farther", true, pg_dn, 1, z},
        {"home in perspective", true, home, z, 1},
    };
    for (const auto& row : rows) {
        SetUp();
        app.opt_perspective = row.perspective ? 1 : 0;
        command(row.keys);
        EXPECT_DOUBLE_EQ(app.scale_factor, row.scale) << row.what;
        EXPECT_DOUBLE_EQ(app.window_size, 2.0 / row.scale) << row.what;
        expect_observer({row.distance, 0.0, 0.5 * row.distance}, row.what);
        EXPECT_DOUBLE_EQ(app.height_step, 0.5 * row.distance) << row.what;
        double umin, umax, vmin, vmax;
        inquire_window(umin, umax, vmin, vmax);
        EXPECT_DOUBLE_EQ(umax, app.window_size * 1.0) << row.what;
        EXPECT_DOUBLE_EQ(umin, -umax) << row.what;
        EXPECT_DOUBLE_EQ(vmax, app.window_size * 0.72) << row.what;
        EXPECT_DOUBLE_EQ(vmin, -vmax) << row.what;
    }

    // Closer is a division by the ratio: a product with its reciprocal is a last bit off for
    // these coordinates.
    SetUp();
    app.opt_perspective = 1;
    app.observer = {2.5, 5.0, 0.7};
    app.height_step = 3.7;
    command(pg_up);
    EXPECT_EQ(app.observer.x, 2.5 / z);
    EXPECT_EQ(app.observer.y, 5.0 / z);
    EXPECT_EQ(app.observer.z, 0.7 / z);
    EXPECT_EQ(app.height_step, 3.7 / z);
}

// A source that gives one key sequence and the moves that its view-move pairs announce.
struct MoveSource {
    static inline std::string keys;
    static inline std::vector<ViewMove> moves;
    static int read_char() {
        if (keys.empty()) return -1;
        const int c = static_cast<unsigned char>(keys.front());
        keys.erase(0, 1);
        return c;
    }
    static bool key_waiting() { return !keys.empty(); }
    static bool take_move(ViewMove* move) {
        if (moves.empty()) return false;
        *move = moves.front();
        moves.erase(moves.begin());
        return true;
    }
    static constexpr KeySource source{read_char, key_waiting, take_move};
};

// A move by any amount is the arrow and zoom commands with the amount in place of the step: a
// move of one step equals the key, and any other amount turns, raises or zooms in proportion.
TEST_F(Keys, AMoveByAnyAmountTurnsRaisesAndZoomsAsTheKeysDo) {
    const std::string pair = std::string(1, '\0') + "\xFE";
    const double deg = default_angle / 0.017453292519943278;
    struct Row {
        const char* what;
        bool perspective;
        ViewMove move;
        std::string same_keys;  // the keys that give the same view ("" when none does)
        Point3 observer;
        double scale;
    };
    const Row rows[] = {
        {"one step right", false, {deg, 0, 1}, right, {}, 1},
        {"one step left", false, {-deg, 0, 1}, left, {}, 1},
        {"one step up", false, {0, 1, 1}, up, {}, 1},
        {"one step down", false, {0, -1, 1}, down, {}, 1},
        {"a quarter turn", false, {90, 0, 1}, "", {0, 1, 0.5}, 1},
        {"two and a half steps up", false, {0, 2.5, 1}, "", {1, 0, 1.75}, 1},
        {"enlarge by 3", false, {0, 0, 3}, "", {1, 0, 0.5}, 3},
        {"closer by 2 in perspective", true, {0, 0, 2}, "", {0.5, 0, 0.25}, 1},
    };
    for (const auto& row : rows) {
        Point3 expected = row.observer;
        double scale = row.scale;
        if (!row.same_keys.empty()) {
            SetUp();
            command(row.same_keys);
            expected = app.observer;
            scale = app.scale_factor;
        }
        SetUp();
        app.opt_perspective = row.perspective ? 1 : 0;
        MoveSource::keys = pair;
        MoveSource::moves = {row.move};
        keyboard_use_source(&MoveSource::source);
        ::testing::internal::CaptureStdout();
        key_command();
        ::testing::internal::GetCapturedStdout();
        keyboard_use_source(nullptr);
        expect_observer(expected, row.what);
        EXPECT_DOUBLE_EQ(app.scale_factor, scale) << row.what;
        EXPECT_DOUBLE_EQ(app.window_size, 2.0 / scale) << row.what;
        double umin, umax, vmin, vmax;
        inquire_window(umin, umax, vmin, vmax);
        EXPECT_DOUBLE_EQ(umax, app.window_size) << row.what;
    }
}

// A command whose result would not be finite leaves the view as it was and rings the bell; the
// next key is read.
TEST_F(Keys, CommandsThatWouldLeaveTheRangeOfTheViewRingTheBell) {
    struct Row {
        const char* what;
        bool perspective;
        double zoom_ratio;
        double height_step;
        std::string accepted, refused;
    };
    const Row rows[] = {
        {"home past the largest scale factor", false, 1e200, 0.5, home, home},
        {"end down to a scale factor of 0", false, 1e200, 0.5, end, end},
        {"pg dn in perspective past the largest coordinate", true, 1e200, 0.5, pg_dn, pg_dn},
        {"up arrow past the largest height", false, 1.414, 1e308, up, up},
    };
    for (const auto& row : rows) {
        SetUp();
        app.opt_perspective = row.perspective ? 1 : 0;
        app.zoom_ratio = row.zoom_ratio;
        app.height_step = row.height_step;
        command(row.accepted);
        const Point3 observer = app.observer;
        const double scale = app.scale_factor, window_size = app.window_size;
        double window[4];
        inquire_window(window[0], window[1], window[2], window[3]);

        // The status screen and a key to leave it end the command without changing the view.
        EXPECT_EQ(command(row.refused + "?x"), "\a\n") << row.what;
        EXPECT_EQ(app.scale_factor, scale) << row.what;
        EXPECT_EQ(app.window_size, window_size) << row.what;
        EXPECT_EQ(app.observer.x, observer.x) << row.what;
        EXPECT_EQ(app.observer.y, observer.y) << row.what;
        EXPECT_EQ(app.observer.z, observer.z) << row.what;
        double after[4];
        inquire_window(after[0], after[1], after[2], after[3]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(after[k], window[k]) << row.what;
    }

    // "+" as often as the steps stay finite: ten of them leave the sixth and later undone, and
    // home then enlarges by 1.414 to the 1024th power, a finite scale factor.
    SetUp();
    EXPECT_EQ(command(std::string(10, '+') + home), "\n\n\n\n\n\a\n\a\n\a\n\a\n\a\n");
    EXPECT_DOUBLE_EQ(app.step_factor, 1024.0);
    EXPECT_TRUE(std::isfinite(app.scale_factor));
    EXPECT_GT(app.scale_factor, 1e150);
}

// A temporary working directory for the tests that leave a "debug" file behind.
class KeysInTempDir : public Keys {
   protected:
    void SetUp() override {
        Keys::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "orbel-keys-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }
    static std::string debug_log() {
        std::ifstream in("debug");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

   private:
    std::filesystem::path old_cwd_, dir_;
};

TEST_F(KeysInTempDir, IllegalKeysAreAppendedToDebugWithTheBell) {
    struct Row {
        std::string keys;
        const char* logged;
    };
    const Row rows[] = {
        {f1, "illegal character 210 = d2H\n"},
        {f12, "illegal character 255 = ffH\n"},  // a key without a PC code
        {ins, "illegal character 206 = ceH\n"},  // in the key table, but no command
        {"x", "illegal character 120 = 78H\n"},
        {"\x01", "illegal character 1 = 01H\n"},
    };
    std::string expected = "earlier line\n";
    std::ofstream("debug") << expected;
    for (const auto& row : rows) {
        app.observer = {1.0, 0.0, 0.5};
        EXPECT_EQ(command(row.keys + up), "\a\n") << row.logged;
        expected += row.logged;
        EXPECT_EQ(debug_log(), expected) << row.logged;
        EXPECT_DOUBLE_EQ(app.observer.z, 1.0) << "the next key is read: " << row.logged;
    }
}

TEST_F(KeysInTempDir, AnUnopenableDebugFileStillRingsTheBell) {
    std::filesystem::create_directory("debug");
    EXPECT_EQ(command(f1 + up), "\a\n");
    EXPECT_DOUBLE_EQ(app.observer.z, 1.0);
}

TEST_F(Keys, StatusScreenIsAPictureOfTwentyThreeLines) {
    keyboard_use_script("x");
    show_status();
    EXPECT_FALSE(keyboard_key_waiting());  // one key read, and it did not end the run
    ASSERT_FALSE(recorded_calls().empty());
    EXPECT_EQ(recorded_calls().front().kind, RecordedKind::end_picture);  // a new frame first

    // Line number (1..23) and text of every line that shows.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "            --- Status ---"},
        {3, "current viewpoint is (1.000000, 0.000000, 0.500000)\n"},
        {4, "                  or 0.00 degrees right of the x axis"},
        {5, "current step sizes are 0.500000 and 15.00 degrees  (default * 1.00)"},
        {8, "            --- Key Commands ---"},
        {10, "cursor keys     move observer along a cylinder: higher, "},
        {11, "                lower, around to left, or around to right."},
        {12, "   pg up        move closer"},
        {13, "   pg dn        move back"},
        {14, "    home        enlarge"},
        {15, "    end         shrink"},
        {16, "     +          enlarge cursor key steps by a factor of 4"},
        {17, "     -          shrink cursor key steps by a factor of 4"},
        {18, "     Q          exit program"},
        {20, "     ?          print this help menu"},
        {23, "   <press any key to continue>"},
    };
    std::vector<RecordedCall> shown;
    for (const auto& c : recorded_calls()) {
        if (c.kind == RecordedKind::text) shown.push_back(c);
    }
    ASSERT_EQ(shown.size(), expected.size()) << ::testing::PrintToString(recorded_lines());
    // One left edge; lines one gap apart from the top down, empty lines keeping their place. The
    // 720 device units of the height show 2 * 0.72 * window_size, so the gap of window_size / 24
    // is 720 / 34.56 units.
    const double gap = 720.0 / 34.56;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i].second);
        EXPECT_EQ(shown[i].a, shown[0].a) << expected[i].second;
        EXPECT_NEAR(shown[i].b - shown[0].b, (expected[i].first - 1) * gap, 1.0)
            << expected[i].second;
    }
}

TEST_F(Keys, StatusLinesFollowTheStepsAndTheObserver) {
    struct Row {
        std::string keys;  // before the "?" of the same command
        Point3 observer;
        const char* degrees;
        const char* steps;
    };
    const double h = 0.5;
    const Row rows[] = {
        {"",
         {2 * h, -2 * std::sqrt(3.0) * h, h},
         "                  or -60.00 degrees right of the x axis",
         "current step sizes are 0.500000 and 15.00 degrees  (default * 1.00)"},
        {"++-",
         {1, 0, 0.5},
         "                  or 0.00 degrees right of the x axis",
         "current step sizes are 2.000000 and 60.00 degrees  (default * 4.00)"},
    };
    for (const auto& row : rows) {
        SetUp();
        app.observer = row.observer;
        command(row.keys + "?" + "x");  // "?" shows the status, "x" leaves it
        std::vector<std::string> t = texts();
        ASSERT_GE(t.size(), 4u);
        EXPECT_EQ(t[2], row.degrees);
        EXPECT_EQ(t[3], row.steps);
        EXPECT_FALSE(keyboard_key_waiting());
    }
}

TEST_F(Keys, AKeyPressedWhileTheDataAreDrawnCutsThemShort) {
    auto draw_data_picture = [] {
        const Point3& e = app.observer;
        set_parallel_projection(e.x, e.y, e.z);
        set_view_plane_normal(-e.x, -e.y, -e.z);
        begin_picture(1);
        compute_view_rotation(e.x, e.y, e.z);
        recorded_clear();
        draw_data();
        end_picture();
        return recorded_segments();
    };
    keyboard_use_script("");
    EXPECT_FALSE(draw_data_picture().empty());  // without a key the data show

    keyboard_use_script(up);
    EXPECT_TRUE(draw_data_picture().empty());
    EXPECT_TRUE(keyboard_key_waiting());  // left for the command, which reads it next
    ::testing::internal::CaptureStdout();
    key_command();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_DOUBLE_EQ(app.observer.z, 1.0);
}

// The run ends with the device closed and the report; the report shows on the standard error
// stream here so that the death test sees it.
void end_with(const std::string& keys, bool from_status) {
    dup2(2, 1);
    keyboard_use_script(keys);
    app.observer = {1.0, 0.0, 0.5};
    app.scale_factor = 2.0;
    if (from_status) {
        show_status();
    } else {
        key_command();
    }
    std::fputs("returned\n", stdout);
    std::fflush(stdout);
    std::_Exit(5);
}

TEST_F(Keys, QuitEndsTheRunWithTheReport) {
    struct Row {
        const char* what;
        std::string keys;
        bool from_status;
    };
    const Row rows[] = {
        {"Q", "Q", false},
        {"q", "q", false},
        {"q on the status screen", "?q", false},
        {"Q on the status screen", "Q", true},
        {"no keyboard: no key can come", "", false},
    };
    for (const auto& row : rows) {
        EXPECT_EXIT(end_with(row.keys, row.from_status), ::testing::ExitedWithCode(0),
                    "last viewpoint was \\(1\\.000000, 0\\.000000, 0\\.500000\\),\nscale factor "
                    "2\\.000000\n")
            << row.what;
    }
}

}  // namespace
