// The interactive commands between pictures: moving the observer on its cylinder round the z
// axis, zooming, the step sizes, the status and help screen, and the end of the run.
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "device/device.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "device/scan_codes.h"
#include "viewing/viewing.h"

namespace {

// The one-byte code that stands for a move of the view by any amount (device/key_source.h); no
// key has it.
constexpr unsigned char view_move_key = 250;

// One-byte codes of the special keys, indexed by the PC scan code that follows the zero byte;
// 255 for every scan code without a meaning here.
constexpr std::array<unsigned char, 256> make_key_table() {
    std::array<unsigned char, 256> t{};
    for (auto& code : t)
        code = 255;
    t[scan::up] = 30;
    t[scan::down] = 31;
    t[scan::left] = 29;
    t[scan::right] = 28;
    t[scan::home] = 200;
    t[scan::end] = 201;
    t[scan::page_up] = 202;
    t[scan::page_down] = 203;
    t[scan::ctrl_home] = 204;
    t[scan::ctrl_end] = 205;
    t[scan::insert] = 206;
    t[scan::del] = 207;
    t[scan::ctrl_right] = 208;
    t[scan::ctrl_left] = 209;
    for (int i = 0; i < 10; ++i) {
        t[static_cast<std::size_t>(scan::f1 + i)] = static_cast<unsigned char>(210 + i);  // F1..F10
        t[static_cast<std::size_t>(scan::ctrl_f1 + i)] =
            static_cast<unsigned char>(222 + i);  // ctrl F
        t[static_cast<std::size_t>(scan::alt_f1 + i)] =
            static_cast<unsigned char>(234 + i);  // alt F
    }
    t[0xD9] = 220;
    t[0xDA] = 221;
    t[scan::view_move] = view_move_key;
    return t;
}

constexpr std::array<unsigned char, 256> key_table = make_key_table();

constexpr double radians_per_degree = 0.017453292519943278;

// printf into a string of whatever length the values need (a coordinate printed with %f can
// take hundreds of digits).
std::string format_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    return line;
}

// The view as the command line could have given it: every value finite and the scale factor
// positive, so that the end report can be given back to "-o" and "-s".
bool view_in_range() {
    const double values[] = {app.observer.x,  app.observer.y,  app.observer.z, app.scale_factor,
                             app.window_size, app.height_step, app.angle_step, app.angle_sin,
                             app.angle_cos,   app.step_factor, app.zoom_ratio};
    for (double value : values) {
        if (!std::isfinite(value)) return false;
    }
    return app.scale_factor > 0.0;
}

void change_steps(double factor) {
    set_angle_step(app.angle_step * factor);
    app.height_step *= factor;
    app.step_factor *= factor;
}

void change_scale(bool enlarge) {
    if (enlarge) {
        app.scale_factor *= app.zoom_ratio;
    } else {
        app.scale_factor /= app.zoom_ratio;
    }
    fit_window_size();
}

enum class KeyEffect { steps, view, window, illegal };

// Closer divides by the ratio rather than multiplying by its reciprocal, which can be a last bit
// off.
void zoom_observer(double ratio, bool closer) {
    if (closer) {
        app.observer.x /= ratio;
        app.observer.y /= ratio;
        app.observer.z /= ratio;
        app.height_step /= ratio;
    } else {
        app.observer.x *= ratio;
        app.observer.y *= ratio;
        app.observer.z *= ratio;
        app.height_step *= ratio;
    }
}

// Turns the observer about the z axis by the angle whose cosine and sine are given (positive sine:
// as the right arrow turns).
void turn_observer(double cos_angle, double sin_angle) {
    Point3& e = app.observer;
    const double x = e.x, y = e.y;
    e.x = cos_angle * x - sin_angle * y;
    e.y = sin_angle * x + cos_angle * y;
}

// Zooms by `factor` as pg up does by the zoom ratio (pg dn by its reciprocal): in perspective the
// observer moves, otherwise the picture's scale changes.
KeyEffect zoom_by(double factor) {
    if (app.opt_perspective) {
        zoom_observer(factor, true);
        return KeyEffect::view;
    }
    app.scale_factor *= factor;
    fit_window_size();
    return KeyEffect::window;
}

// A move by any amount: the turn, the height and the zoom of the arrow and zoom keys, each with
// its amount in place of the step.
KeyEffect carry_out_move(const ViewMove& move) {
    const double angle = move.turn_degrees * radians_per_degree;
    if (angle != 0.0) turn_observer(std::cos(angle), std::sin(angle));
    if (move.raise_steps != 0.0) app.observer.z += move.raise_steps * app.height_step;
    if (move.zoom != 1.0) return zoom_by(move.zoom);
    return KeyEffect::view;
}

void ring_bell() {
    std::putchar(7);
    std::putchar('\n');
    std::fflush(stdout);
}

// An unknown key is logged in "debug" (when it can be opened) and answered with the bell.
void illegal_key(int code) {
    if (std::FILE* log = std::fopen("debug", "a")) {
        std::fprintf(log, "illegal character %d = %02xH\n", code, code);
        std::fclose(log);
    }
    ring_bell();
}

// Carries out the command of key `c` on the view state, without looking at the result.
KeyEffect carry_out(int c) {
    if (c == '+') {
        change_steps(4.0);
        app.zoom_ratio *= app.zoom_ratio;
        app.zoom_ratio *= app.zoom_ratio;
        return KeyEffect::steps;
    }
    if (c == '-') {
        change_steps(0.25);
        app.zoom_ratio = std::sqrt(std::sqrt(app.zoom_ratio));
        return KeyEffect::steps;
    }
    Point3& e = app.observer;
    switch (c & 0xFF) {
        case 30:  // up arrow
        case 5:   // ctrl E
            e.z += app.height_step;
            return KeyEffect::view;
        case 31:  // down arrow
        case 24:  // ctrl X
            e.z -= app.height_step;
            return KeyEffect::view;
        case 28:  // right arrow
        case 4:   // ctrl D
            turn_observer(app.angle_cos, app.angle_sin);
            return KeyEffect::view;
        case 29:  // left arrow
        case 19:  // ctrl S
            turn_observer(app.angle_cos, -app.angle_sin);
            return KeyEffect::view;
        case 202:  // pg up: closer in perspective, else enlarge
            if (app.opt_perspective) {
                zoom_observer(app.zoom_ratio, true);
                return KeyEffect::view;
            }
            [[fallthrough]];
        case 200:  // home
            change_scale(true);
            return KeyEffect::window;
        case 203:  // pg dn: farther in perspective, else shrink
            if (app.opt_perspective) {
                zoom_observer(app.zoom_ratio, false);
                return KeyEffect::view;
            }
            [[fallthrough]];
        case 201:  // end
            change_scale(false);
            return KeyEffect::window;
        case view_move_key: {
            ViewMove move;
            if (!keyboard_take_move(&move)) return KeyEffect::illegal;
            return carry_out_move(move);
        }
        default:
            return KeyEffect::illegal;
    }
}

}  // namespace

// The end of the run lives with the commands, whose "Q" is its usual cause: the picture loop
// calls the commands and the end, and the commands call nothing of the picture loop.
void finish_run() {
    terminate_library(viewing_mode_default);
    std::printf("last viewpoint was (%f, %f, %f),\n", app.observer.x, app.observer.y,
                app.observer.z);
    std::printf("scale factor %f\n", app.scale_factor);
    std::exit(0);
}

// Without a keyboard no key can ever come; the run then ends as if "Q" had been pressed, with
// the device closed and the report printed, instead of waiting for ever.
int read_key() {
    int c = keyboard_read_char();
    if (c < 0) return 'Q';
    if (c != 0) return c;
    int scan = keyboard_read_char();
    if (scan < 0) return 'Q';
    return key_table[static_cast<std::size_t>(scan & 0xFF)];
}

// A command whose result would leave the range of the view (an observer or a scale factor that
// is not finite, after many "+" for one) is not carried out: the view stays and the bell rings,
// as for an illegal key.
void key_command() {
    for (;;) {
        const int c = read_key();
        if (c == '?') {
            show_status();
            return;
        }
        if (c == 'Q' || c == 'q') finish_run();

        // A key command changes only the view's part of the state; the whole record is kept so
        // that a command out of range can be taken back.
        const AppState before = app;
        const KeyEffect effect = carry_out(c);
        if (effect == KeyEffect::illegal) {
            illegal_key(c & 0xFF);
            continue;
        }
        if (!view_in_range()) {
            app = before;
            ring_bell();
            continue;
        }
        if (effect == KeyEffect::steps) {
            std::putchar('\n');
            std::fflush(stdout);
            continue;
        }
        if (effect == KeyEffect::window) update_window();
        return;
    }
}

void show_status() {
    const double ax = device.dev_aspect_x;
    const double ay = device.dev_aspect_y;
    const double left = (points.xmin + points.xmax) / 2 - app.window_size * ax;
    double top = (points.zmin + points.zmax) / 2 + app.window_size * ay * 0.7;
    const double gap = app.window_size / 24.0;

    // The text lies in the plane y = 0, seen straight along +y; the view reference point, window
    // and up vector stay as the data pictures have them.
    new_frame();
    set_parallel_projection(0.0, -1.0, 0.0);
    set_view_plane_normal(0.0, 1.0, 0.0);
    begin_picture(viewing_mode_default);

    const Point3& e = app.observer;
    const std::string lines[23] = {
        "            --- Status ---",
        "",
        format_line("current viewpoint is (%f, %f, %f)\n", e.x, e.y, e.z),
        format_line("                  or %3.2f degrees right of the x axis",
                    std::atan2(e.y, e.x) / radians_per_degree),
        format_line("current step sizes are %f and %3.2f degrees  (default * %3.2f)",
                    app.height_step, app.angle_step / radians_per_degree, app.step_factor),
        "",
        "",
        "            --- Key Commands ---",
        "",
        "cursor keys     move observer along a cylinder: higher, ",
        "                lower, around to left, or around to right.",
        "   pg up        move closer",
        "   pg dn        move back",
        "    home        enlarge",
        "    end         shrink",
        "     +          enlarge cursor key steps by a factor of 4",
        "     -          shrink cursor key steps by a factor of 4",
        "     Q          exit program",
        "",
        "     ?          print this help menu",
        "",
        "",
        "   <press any key to continue>",
    };
    for (const std::string& line : lines) {
        move_abs_3(left, 0.0, top);
        top -= gap;
        text(line.c_str());  // an empty line draws nothing but keeps its place
    }

    const int c = read_key();
    if (c == 'q' || c == 'Q') finish_run();
    end_picture();
}
