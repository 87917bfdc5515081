// Placeholder operations; the driver is written here.
#include "device/device.h"

namespace {
std::int16_t postscript_draw_line(dev_coord, dev_coord, dev_coord x1, dev_coord) { return x1; }
void postscript_text(const char*) {}
void postscript_line_style(std::int16_t) {}
void postscript_line_width(std::int16_t) {}
}  // namespace

void dev_open(std::int16_t) {}
void dev_close() {}
void dev_end_picture() {}
void dev_select_color(std::int16_t) {}
void dev_move(dev_coord, dev_coord) {}

DeviceDescription device = {
    .dev_name = "PostScript",
    .dev_version = "1.46",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = postscript_draw_line,
    .dev_text = postscript_text,
    .dev_line_style = postscript_line_style,
    .dev_line_width = postscript_line_width,
};
