// Attributes, the marker shapes and device control.
#include <cmath>
#include <cstdio>

#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

namespace {

std::int16_t limited(std::int16_t value, std::int16_t low, std::int16_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

void set_line_style(std::int16_t style) {
    viewing.line_style = limited(style, 0, 9);
    select_line_pipeline();
}

void set_line_width(std::int16_t width) {
    viewing.line_width = limited(width, 1, 25);
    select_line_pipeline();
}

void set_marker_symbol(std::int16_t symbol) {
    viewing.marker_symbol = limited(symbol, 1, 9);
}

void initialize_library(std::int16_t output_level, std::int16_t input_level,
                        std::int16_t /*dimension*/) {
    if (output_level > 1 || input_level > 1) {
        std::fputs("WARNING: no retained segments or input primitives supported\n\n", stdout);
        std::fflush(stdout);
        std::getchar();
    }
    ensure_device_open(0);
}

void open_device(std::int16_t mode) {
    ensure_device_open(mode);
}

void close_device() {
    if (viewing.device_open) dev_close();
    viewing.device_open = 0;
}

void terminate_library(std::int16_t /*mode*/) {
    close_device();
}

void new_frame() {
    dev_end_picture();
}

void prepare_markers(std::int16_t mode) {
    ensure_device_open(mode);
    if (viewing.markers_prepared) return;
    // r: the square root of the height-to-width ratio of one device unit (1 for square units).
    const double r = std::sqrt((device.dev_width * device.dev_aspect_y) /
                               (device.dev_aspect_x * device.dev_height));
    const double pen = device.dev_pen_width;
    const double fx = 0.1 * r * pen;
    const double fy = 0.2 / r * pen;
    const int strokes = viewing.marker_index[9];
    for (int i = 0; i < strokes; ++i) {
        auto& stroke = viewing.marker_strokes[i];
        stroke[0] = truncate_to_int16(stroke[0] * fx);
        stroke[1] = truncate_to_int16(stroke[1] * fy);
        stroke[2] = truncate_to_int16(stroke[2] * fx);
        stroke[3] = truncate_to_int16(stroke[3] * fy);
    }
    viewing.markers_prepared = 1;
}

void draw_marker() {
    ViewingState& s = viewing;
    // Exactly when select_line_pipeline has told the device a dashed style.
    const bool device_dashing = device.dev_line_style != nullptr && s.line_style != 0 &&
                                (s.line_width == 1 || device.dev_line_width != nullptr);
    if (device_dashing) device.dev_line_style(0);
    const int m = limited(s.marker_symbol, 1, 9);
    for (int i = s.marker_index[m - 1]; i < s.marker_index[m]; ++i) {
        const auto& k = s.marker_strokes[i];
        // Marker strokes are not clipped to the viewport; one that passes the 16-bit range (a
        // marker within its own size of it) is cut there along its own line.
        device_stage(s.cp_dev.x + k[0], s.cp_dev.y + k[1], s.cp_dev.x + k[2], s.cp_dev.y + k[3]);
    }
    if (device_dashing) select_line_pipeline();
}
