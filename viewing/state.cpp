// The viewing library's one state record, the dash patterns, device control and the inquiries.
#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

// The setters, begin_picture, the primitives and the line pipeline pass their results to each
// other through this record. It also carries state from one segment to the next, such as the dash
// position and the current point, so the order of calls matters.
ViewingState viewing;

// Line style s uses row s - 1. dash_stage draws at odd positions and skips at even ones, starting
// at position 1, so {5, 8, ...} is a dash of 8 and a gap of 5. select_line_pipeline adds the line
// width to each non-zero entry; a zero takes up no length.
const std::array<std::array<std::int16_t, 8>, 9> dash_patterns{{
    {5, 8, 5, 8, 5, 8, 5, 8},
    {5, 3, 5, 3, 5, 3, 5, 3},
    {4, 1, 4, 1, 4, 1, 4, 1},
    {4, 8, 4, 1, 4, 8, 4, 1},
    {4, 9, 4, 1, 4, 1, 0, 0},
    {4, 10, 4, 1, 4, 1, 4, 1},
    {4, 10, 4, 10, 4, 1, 0, 0},
    {4, 10, 4, 10, 4, 1, 4, 1},
    {10, 15, 10, 15, 10, 15, 0, 0},
}};

void ensure_device_open(std::int16_t mode) {
    // The mode counts only on the call that opens the device; until close_device clears the flag,
    // later modes are ignored.
    if (viewing.device_open) return;
    dev_open(mode);
    viewing.device_open = 1;
}

std::int16_t library_pen_width() {
    // At least 1, because thick_stage divides by the pen and a pen of 0 would make all dash
    // lengths 0, leaving dash_stage looping without advancing.
    return device.dev_pen_width < 1 ? std::int16_t{1} : device.dev_pen_width;
}

void inquire_current_position_2(double& x, double& y) {
    x = viewing.cp_world.x;
    y = viewing.cp_world.y;
}

void inquire_current_position_3(double& x, double& y, double& z) {
    x = viewing.cp_world.x;
    y = viewing.cp_world.y;
    z = viewing.cp_world.z;
}

void inquire_ndc_space_2(double& width, double& height) {
    width = viewing.ndc_width;
    height = viewing.ndc_height;
}

void inquire_ndc_space_3(double& width, double& height, double& depth) {
    inquire_ndc_space_2(width, height);
    depth = viewing.ndc_depth;
}

void inquire_viewport_2(double& xmin, double& xmax, double& ymin, double& ymax) {
    xmin = viewing.vp_xmin;
    xmax = viewing.vp_xmax;
    ymin = viewing.vp_ymin;
    ymax = viewing.vp_ymax;
}

void inquire_viewport_3(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                        double& zmax) {
    inquire_viewport_2(xmin, xmax, ymin, ymax);
    zmin = viewing.vp_zmin;
    zmax = viewing.vp_zmax;
}

void inquire_window(double& umin, double& umax, double& vmin, double& vmax) {
    umin = viewing.window_umin;
    umax = viewing.window_umax;
    vmin = viewing.window_vmin;
    vmax = viewing.window_vmax;
}

std::int16_t inquire_line_style(std::int16_t& style) {
    return style = viewing.line_style;
}
std::int16_t inquire_line_width(std::int16_t& width) {
    return width = viewing.line_width;
}
std::int16_t inquire_marker_symbol(std::int16_t& symbol) {
    return symbol = viewing.marker_symbol;
}
std::int16_t inquire_picture_open() {
    return viewing.picture_open;
}
