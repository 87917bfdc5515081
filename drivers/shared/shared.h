// Routines that several drivers share: the choice of the output, the setup escapes, the plot-size
// question, the aspect factors, the background question and the reset of the device
// description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "device/device.h"
#include "device/output.h"

// Chooses, announces and opens the output: the configured name (key "f") if there is one, else
// the environment variable PLOT_PORT, else default_output_name up to its first "." with
// `extension` appended. With `ask_file` set the user is asked for the name
// ("Enter output file                        (default %s): "), otherwise the name is announced
// ("\noutput written to %s\n"). Ends the program with "can't open output file %s" and status 1
// when the output cannot be opened. The stream is made by dev_create_output with `line_ends`
// (the printer and plotter streams are DOS text streams), owned by the caller and ended with
// dev_close_output.
std::FILE* select_output(const char* extension, const std::optional<std::string>& configured_name,
                         std::int16_t ask_file, dev_line_ends line_ends);

// Rewrites a setup string in place: "$e" becomes the escape character; a backslash before "n",
// "t" or "r" becomes line feed, tab or carriage return, before any other character that
// character; a backslash at the very end is dropped.
void expand_setup_escapes(std::string& text);

// How the plot-size question words its texts: as the plotter drivers have always done, or as the
// page devices (orbel-svg, orbel-pdf, orbel-png) do, in the manner of their other questions.
enum class size_wording { plotter, page };

// The plot-size question. When `ask` is set, asks for the width and height of the plot area in
// inches ("\nEnter width and height of plot area in inches \n", then
// "                             (default, %5.3f by %5.3f): ", where the page wording puts
// "(default," at column 41, as in the output file question); the answers replace what they give.
// Both are rounded to hundredths and checked against 0.1 .. `size_max`; a size out of range is
// told ("width outside valid range 0.1 to %2.3f\n", or the same for the height; the page wording
// names the value refused: "width %.3f outside valid range 0.1 to %2.3f\n"), 8.0 by 6.25 is
// offered and the question is asked again (`ask` is set). When the size just refused is that
// offer and the input has ended, the question would repeat for ever: the dialogue gives up
// through console_give_up.
void ask_plot_size(double& width, double& height, std::int16_t& ask, double size_max,
                   size_wording wording = size_wording::plotter);

// Sets dev_aspect_x and dev_aspect_y from dev_width and dev_height: 1.0 on the longer side (x
// when the sides are equal), the ratio of the two sizes on the other.
void set_aspect_longer_side();

// What lies under a picture of the SVG, PDF and PNG devices: white paint over the whole drawing
// area (the default), or nothing (transparent).
enum class picture_background { white, none };

// Puts the device description back to `initial`, the driver's copy of it as linked, all but
// dev_config_file, which the application owns: the reset of a driver for its tests.
void restore_description(const DeviceDescription& initial);
