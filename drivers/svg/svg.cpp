// SVG 1.1 document, written to a file; the document itself is written by the shared SVG writer
// (drivers/shared/svg_document.h), whose banner gives the unit (1/300 inch) and the origin (top
// left, y down).
#include "drivers/svg/svg.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "device/config.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/shared.h"
#include "drivers/shared/svg_document.h"

namespace {

constexpr double size_max = 48.0;  // inches; 48 inches are 14399 units

// The driver's one state record: the output and the setup dialogue's configured defaults
// (inches) with their ask flags. What is drawn is the shared writer's state.
struct SvgState {
    std::FILE* out = nullptr;
    bool output_open = false;
    double size[2] = {8.0, 6.25};  // width, height
    std::string file_name;         // empty: none configured
    std::string background_name;   // empty: none configured
    std::int16_t ask_size = 1, ask_file = 0, ask_background = 0;
};

SvgState svg;

// The description as linked (defined after it, at the end of the file), which the reset restores.
extern const DeviceDescription initial_description;

void ask_size(double& width, double& height) {
    width = svg.size[0];
    height = svg.size[1];
    ask_plot_size(width, height, svg.ask_size, size_max);
}

void read_configuration() {
    const cfg_param table[] = {
        cfg_value('s', &svg.ask_size, svg.size),
        cfg_ask_only('w', &svg.ask_size),
        cfg_ask_only('h', &svg.ask_size),
        cfg_value('f', &svg.ask_file, svg.file_name),
        cfg_value('b', &svg.ask_background, svg.background_name),
    };
    cfg_read_device_file(device.dev_config_file, table, "VECTOSV.CFG");
}

}  // namespace

void svg_reset() {
    if (svg.out) dev_abandon_output(svg.out);
    svg = SvgState{};
    svg_doc_reset();
    restore_description(initial_description);
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    read_configuration();

    std::optional<std::string> configured;
    if (!svg.file_name.empty()) configured = svg.file_name;
    svg.out = select_output(".svg", configured, svg.ask_file, dev_line_ends::lf);
    svg.output_open = true;

    double width = 0, height = 0;
    ask_size(width, height);
    device.dev_width = static_cast<std::int16_t>(svg_inches_to_units(width));
    device.dev_height = static_cast<std::int16_t>(svg_inches_to_units(height));
    set_aspect_longer_side();
    picture_background background = ask_background(svg.background_name, svg.ask_background);

    svg_doc_begin(svg.out, device.dev_width, device.dev_height, svg_title(), background);
}

void dev_select_color(std::int16_t color) {
    svg_doc_select_color(color);
}

void dev_move(dev_coord x, dev_coord y) {
    svg_doc_move(x, y);
}

void dev_end_picture() {
    svg_doc_end_picture();
}

void dev_close() {
    if (!svg.output_open) return;
    svg_doc_end();
    dev_close_output(svg.out);
    svg.out = nullptr;
    svg.output_open = false;
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "SVG",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = svg_doc_draw_line,
    .dev_text = svg_doc_text,
    .dev_line_style = svg_doc_line_style,
    .dev_line_width = svg_doc_line_width,
};

namespace {
const DeviceDescription initial_description = device;
}  // namespace
