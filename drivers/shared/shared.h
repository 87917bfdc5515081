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

// The plot-size question of the plotter drivers. When `ask` is set, asks for the width and height
// of the plot area in inches ("\nEnter width and height of plot area in inches \n", then
// "                             (default, %5.3f by %5.3f): "); the answers replace what they
// give. Both are rounded to hundredths and checked against 0.1 .. `size_max`; a size out of range
// is told ("width outside valid range 0.1 to %2.3f\n", or the same for the height), 8.0 by 6.25
// is offered and the question is asked again (`ask` is set). When the size just refused is that
// offer and the input has ended, the question would repeat for ever: the dialogue gives up
// through console_give_up.
void ask_plot_size(double& width, double& height, std::int16_t& ask, double size_max);

// Sets dev_aspect_x and dev_aspect_y from dev_width and dev_height: 1.0 on the longer side (x
// when the sides are equal), the ratio of the two sizes on the other.
void set_aspect_longer_side();

// What lies under a picture of the SVG, PDF and PNG devices: white paint over the whole drawing
// area (the default), or nothing (transparent).
enum class picture_background { white, none };

// The background of configuration key "b": `configured` is its value ("white" or "none"; empty
// when the key is not given, which means white). When `ask` is set, asks
// ("\nEnter background, white or none              (default %s): "); an empty answer keeps the
// value shown. Any other value is told ("background %s neither white nor none\n"), white is
// offered and the question asked again; that offer is valid, so an ended input takes it.
picture_background ask_background(const std::string& configured, std::int16_t& ask);

// Puts the device description back to `initial`, the driver's copy of it as linked, all but
// dev_config_file, which the application owns: the reset of a driver for its tests.
void restore_description(const DeviceDescription& initial);
