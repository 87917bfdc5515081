// SVG 1.1 document, written to a file; the document itself is written by the shared SVG writer
// (drivers/shared/svg_document.h), whose banner gives the unit (1/300 inch) and the origin (top
// left, y down).
#include "drivers/svg/svg.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/page_setup.h"
#include "drivers/shared/svg_document.h"

namespace {

constexpr double size_max = 48.0;  // inches; 48 inches are 14399 units

// The driver's one state record: the output and the setup dialogue's configured defaults. What
// is drawn is the shared writer's state.
struct SvgState {
    std::FILE* out = nullptr;
    bool output_open = false;
    PageSetup page;
};

SvgState svg;

// The description as linked (defined after it, at the end of the file), which the reset restores.
extern const DeviceDescription initial_description;

}  // namespace

void svg_reset() {
    if (svg.out) dev_abandon_output(svg.out);
    svg = SvgState{};
    svg_doc_reset();
    restore_description(initial_description);
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    page_read_configuration(svg.page, "VECTOSV.CFG", nullptr);
    svg.out = page_open_output(svg.page, ".svg");
    svg.output_open = true;
    PageAnswers answers = page_ask(svg.page, size_max, nullptr);

    svg_doc_begin(svg.out, device.dev_width, device.dev_height, svg_title(), answers.background);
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
