// The setup dialogue of the page devices, orbel-svg, orbel-pdf and orbel-png: the configuration
// table (keys "s", "w", "h", "f", "b", and "r" for a raster device), the output file, the plot
// size in inches, the resolution of a raster device and the background.
//
// Each driver keeps one PageSetup in its state record, so that resetting the record resets the
// dialogue's configured values too, and calls, in dev_open:
//   page_read_configuration -> page_open_output -> page_ask ([resolution,] size, background)
// page_ask also fixes dev_width, dev_height and the aspect factors of the linked device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "drivers/shared/shared.h"

// The dialogue's configured defaults and their ask flags, as the configuration file leaves them.
struct PageSetup {
    double size[2] = {8.0, 6.25};  // width, height in inches
    std::string file_name;         // empty: none configured
    std::string background_name;   // empty: none configured
    std::string resolution_text;   // pixels per inch as written; empty: none configured
    std::int16_t ask_size = 1, ask_file = 0, ask_background = 0, ask_resolution = 0;
};

// The resolution of a raster device and the largest image it makes: resolutions from `min` to
// `max` pixels per inch, `offered` the built-in one, at most `side_max` pixels on a side.
struct PageRaster {
    int min, max, offered, side_max;
};

// What the dialogue settled: the plot size in inches, the resolution (0 without a raster) and
// the background.
struct PageAnswers {
    double width = 0, height = 0;
    int resolution = 0;
    picture_background background = picture_background::white;
};

// Reads the configuration file (device.dev_config_file, else `default_file` in the current
// directory) into `page`. With `raster` the key "r" (one value, kept as written until the
// resolution question reads it) is taken; without it "r" is an illegal parameter like any
// unknown key.
void page_read_configuration(PageSetup& page, const char* default_file, const PageRaster* raster);

// Pixels on a side of `inches` at `resolution` pixels per inch: the nearest whole pixel, halves
// rounded up (6.25 inches at 150 give 938).
int page_inches_to_pixels(double inches, int resolution);

// The output file: select_output with the configured name (key "f"), `extension` and LF line
// ends. The stream is the caller's, ended with dev_close_output; the caller keeps it in its state
// record before the rest of the dialogue, so that a run ended there abandons it.
std::FILE* page_open_output(PageSetup& page, const char* extension);

// The rest of the dialogue, in its order, each question with its "(default" at column 41 as in
// the output file question:
// - for a raster device the resolution ("+r" asks:
//   "\nEnter resolution in pixels per inch      (default %s): "); it must be a whole number in
//   range, else it is told as it was written ("resolution %s not a whole number, valid range %d
//   to %d\n" or "resolution %s outside valid range %d to %d\n"), raster->offered is offered and
//   the question asked again;
// - the plot size (ask_plot_size with the page wording, at most `size_max` inches; for a raster
//   device again while the image would have more than side_max pixels on a side, told as
//   "image of %d by %d pixels too large, at most %d pixels on a side\n", 8 by 6.25 inches
//   offered);
// - the background ("+b" asks: "\nEnter background, white or none          (default %s): "):
//   white or none in any case with blanks around it; any other value is told ("background %s
//   neither white nor none\n"), white is offered and the question asked again.
// An empty answer keeps the default shown; every offer is valid, so an ended input takes it.
// Sets dev_width and dev_height from the size in 1/300-inch units and the aspect factors from
// them.
PageAnswers page_ask(PageSetup& page, double size_max, const PageRaster* raster);
