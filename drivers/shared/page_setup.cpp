#include "drivers/shared/page_setup.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/svg_document.h"

namespace {

// The answer or configured value without the blanks (spaces and tabs) around it.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole number and nothing else: an optional sign and digits ("150.5" and "abc" are not).
bool whole_number(const std::string& text, int& value) {
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    return scan_int(text, value);
}

// The resolution question, asked only when the configuration says "+r". A value that is not a
// whole number or is out of range is told as it was typed, the built-in value is offered and the
// question asked again; that offer is valid, so an ended input takes it.
int ask_resolution(PageSetup& page, const PageRaster& raster) {
    std::string text = trimmed(page.resolution_text);
    if (text.empty()) text = std::to_string(raster.offered);
    for (;;) {
        if (page.ask_resolution) {
            std::printf("\nEnter resolution in pixels per inch      (default %s): ", text.c_str());
            std::string answer;
            if (console_read_answer(answer)) answer = trimmed(answer);
            if (!answer.empty()) text = answer;
        }
        int r = 0;
        if (!whole_number(text, r)) {
            std::printf("resolution %s not a whole number, valid range %d to %d\n", text.c_str(),
                        raster.min, raster.max);
        } else if (r >= raster.min && r <= raster.max) {
            return r;
        } else {
            std::printf("resolution %s outside valid range %d to %d\n", text.c_str(), raster.min,
                        raster.max);
        }
        text = std::to_string(raster.offered);
        page.ask_resolution = 1;
    }
}

// The background of key "b": white when the key is not given. An answer or value is taken in any
// case with blanks around it; any other is told, white is offered and the question asked again;
// that offer is valid, so an ended input takes it.
picture_background ask_background(PageSetup& page) {
    std::string name = trimmed(page.background_name);
    if (name.empty()) name = "white";
    for (;;) {
        if (page.ask_background) {
            std::printf("\nEnter background, white or none          (default %s): ", name.c_str());
            std::string answer;
            if (console_read_answer(answer)) answer = trimmed(answer);
            if (!answer.empty()) name = answer;
        }
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "white") return picture_background::white;
        if (lower == "none") return picture_background::none;
        std::printf("background %s neither white nor none\n", name.c_str());
        name = "white";
        page.ask_background = 1;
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
        ask_plot_size(width, height, page.ask_size, size_max, size_wording::page);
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
    // Without a raster there is no entry for "r", which is then an illegal key like any other.
    std::vector<cfg_param> table = {
        cfg_value('s', &page.ask_size, page.size),
        cfg_ask_only('w', &page.ask_size),
        cfg_ask_only('h', &page.ask_size),
        cfg_value('f', &page.ask_file, page.file_name),
        cfg_value('b', &page.ask_background, page.background_name),
    };
    if (raster) table.push_back(cfg_value('r', &page.ask_resolution, page.resolution_text));
    cfg_read_device_file(device.dev_config_file, table, default_file);
}

int page_inches_to_pixels(double inches, int resolution) {
    return static_cast<int>(std::floor(inches * resolution + 0.5));
}

std::FILE* page_open_output(PageSetup& page, const char* extension) {
    std::optional<std::string> configured;
    if (!page.file_name.empty()) configured = page.file_name;
    return select_output(extension, configured, page.ask_file, dev_line_ends::lf);
}

PageAnswers page_ask(PageSetup& page, double size_max, const PageRaster* raster) {
    PageAnswers answers;
    if (raster) answers.resolution = ask_resolution(page, *raster);
    ask_size(page, size_max, raster, answers);
    device.dev_width = static_cast<std::int16_t>(svg_inches_to_units(answers.width));
    device.dev_height = static_cast<std::int16_t>(svg_inches_to_units(answers.height));
    set_aspect_longer_side();
    answers.background = ask_background(page);
    return answers;
}
