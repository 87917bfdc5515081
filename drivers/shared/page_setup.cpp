#include "drivers/shared/page_setup.h"

#include <cmath>
#include <optional>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/svg_document.h"

namespace {

// The resolution question, asked only when the configuration says "+r". A value out of range is
// told, the built-in value is offered and the question asked again; that offer is in range, so an
// ended input takes it.
int ask_resolution(PageSetup& page, const PageRaster& raster) {
    int r = page.resolution[0];
    for (;;) {
        if (page.ask_resolution) {
            std::printf("\nEnter resolution in pixels per inch          (default %d): ", r);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) scan_int(answer, r);
        }
        if (r >= raster.min && r <= raster.max) return r;
        std::printf("resolution %d outside valid range %d to %d\n", r, raster.min, raster.max);
        r = raster.offered;
        page.ask_resolution = 1;
    }
}

// The shared size question, and for a raster device again while the image would be too large.
// The size offered again, 8 by 6.25 inches, fits at every resolution, so an ended input takes it.
void ask_size(PageSetup& page, double size_max, const PageRaster* raster, PageAnswers& answers) {
    double& width = answers.width;
    double& height = answers.height;
    width = page.size[0];
    height = page.size[1];
    for (;;) {
        ask_plot_size(width, height, page.ask_size, size_max);
        if (!raster) return;
        int w = page_inches_to_pixels(width, answers.resolution);
        int h = page_inches_to_pixels(height, answers.resolution);
        if (w <= raster->side_max && h <= raster->side_max) return;
        std::printf("image of %d by %d pixels too large, at most %d pixels on a side\n", w, h,
                    raster->side_max);
        width = 8.0;
        height = 6.25;
        page.ask_size = 1;
    }
}

}  // namespace

void page_read_configuration(PageSetup& page, const char* default_file, const PageRaster* raster) {
    if (raster) page.resolution[0] = static_cast<std::int16_t>(raster->offered);
    cfg_param table[] = {
        {'s', cfg_real, &page.ask_size, page.size, 2},
        {'w', cfg_real, &page.ask_size, &page.size[0], 0},
        {'h', cfg_real, &page.ask_size, &page.size[1], 0},
        {'f', cfg_string, &page.ask_file, page.file_name, 1},
        // Without a raster the entry has no values, and an entry without values never matches.
        {'r', cfg_integer, &page.ask_resolution, raster ? page.resolution : nullptr, 1},
        {'b', cfg_string, &page.ask_background, page.background_name, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    std::string name = device.dev_config_file.value_or(default_file);
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80);
}

int page_inches_to_pixels(double inches, int resolution) {
    return static_cast<int>(std::floor(inches * resolution + 0.5));
}

std::FILE* page_open_output(PageSetup& page, const char* extension) {
    std::optional<std::string> configured;
    if (!page.file_name[0].empty()) configured = page.file_name[0];
    return select_output(extension, configured, page.ask_file, dev_line_ends::lf);
}

PageAnswers page_ask(PageSetup& page, double size_max, const PageRaster* raster) {
    PageAnswers answers;
    if (raster) answers.resolution = ask_resolution(page, *raster);
    ask_size(page, size_max, raster, answers);
    device.dev_width = static_cast<std::int16_t>(svg_inches_to_units(answers.width));
    device.dev_height = static_cast<std::int16_t>(svg_inches_to_units(answers.height));
    set_aspect_longer_side();
    answers.background = ask_background(page.background_name[0], page.ask_background);
    return answers;
}
