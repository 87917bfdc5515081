/*
 * Implements the viewing and device calls that the scene code makes by turning each request into
 * one line of text, appended to the shared list scene_calls. A test clears the list, runs scene
 * code and compares the lines, so both their order and their spelling matter. Opening, closing and
 * moving on the device leave no trace.
 */
#include "tests/scene/fake_viewing.h"

#include <cstdio>

#include "device/device.h"
#include "viewing/viewing.h"

std::vector<std::string> scene_calls;

namespace {
void record(const char* what, double x, double y, double z) {
    char line[128];
    // %g drops trailing zeros and keeps six significant digits, so 2.0 is written as "2" and
    // expected lines read "move 2 0 1".
    std::snprintf(line, sizeof line, "%s %g %g %g", what, x, y, z);
    scene_calls.emplace_back(line);
}
void record(const char* what, int value) {
    scene_calls.push_back(std::string(what) + " " + std::to_string(value));
}
std::int16_t no_line(dev_coord, dev_coord, dev_coord x1, dev_coord) {
    return x1;
}
void no_text(const char*) {}
}  // namespace

void move_abs_3(double x, double y, double z) {
    record("move", x, y, z);
}
void line_abs_3(double x, double y, double z) {
    record("line", x, y, z);
}
void marker_abs_3(double x, double y, double z) {
    record("marker", x, y, z);
}
void text(const char* s) {
    // An empty label still leaves a line, "text " with its trailing space.
    scene_calls.push_back(std::string("text ") + s);
}
void set_line_style(std::int16_t s) {
    record("style", s);
}
void set_line_width(std::int16_t w) {
    record("width", w);
}
void set_marker_symbol(std::int16_t m) {
    record("symbol", m);
}
void dev_select_color(std::int16_t c) {
    record("color", c);
}

// The rest of the contract, present so that the application links; nothing here is recorded.
void dev_open(std::int16_t) {}
void dev_close() {}
void dev_end_picture() {}
void dev_move(dev_coord, dev_coord) {}
DeviceDescription device = {
    .dev_name = "scene test",
    .dev_version = "0",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 1000,
    .dev_height = 720,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = no_line,
    .dev_text = no_text,
    .dev_line_style = nullptr,
    .dev_line_width = nullptr,
};
