// A device description with the PostScript driver's initial aspect, and operations that do
// nothing: the command line and the data reader read only the static values.
#include "device/device.h"

namespace {
std::int16_t no_line(dev_coord, dev_coord, dev_coord x1, dev_coord) {
    return x1;
}
void no_text(const char*) {}
}  // namespace

void dev_open(std::int16_t) {}
void dev_close() {}
void dev_end_picture() {}
void dev_select_color(std::int16_t) {}
void dev_move(dev_coord, dev_coord) {}

DeviceDescription device = {
    .dev_name = "app test",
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
