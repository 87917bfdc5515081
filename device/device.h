// The device driver contract: what every output driver implements and what the common code
// (application and viewing library) may rely on.
//
// Each executable is linked with exactly one driver. The driver defines the five operations
// below by name (dev_open, dev_close, dev_end_picture, dev_select_color, dev_move) and the one
// object `device`, the device description, which holds the driver's static values and its five
// operation slots (dev_draw_line and dev_text always filled; dev_line_style, dev_line_width and
// dev_show_view may be empty). A missing or doubled driver therefore fails at link time.
//
// Call order, as a driver sees it:
//
//     dev_open -> { dev_select_color | dev_line_style | dev_line_width | dev_show_view
//                   | dev_draw_line | dev_move + dev_text }*
//              -> [ dev_end_picture -> drawing again ]* -> dev_close
//
// The viewing library makes every call but two: the application calls dev_select_color and
// dev_show_view itself.
//
// dev_open and dev_close run at most once each (the viewing library keeps a device-open flag).
//
// Device coordinates: signed 16-bit integers in the device's own unit (see each driver's banner).
// x runs from 0 at the left edge of the drawing area to dev_width - 1 at the right edge; y runs
// from 0 at the TOP edge to dev_height - 1 at the bottom edge. A driver whose device has its
// origin at the bottom left turns y into dev_height - 1 - y before output.
//
// Where the pieces live: this contract, the configuration-file reader (device/config.h) and what
// the platform gives (console, device/console.h; keyboard and key sources, device/keyboard.h and
// device/key_source.h; output files, device/output.h; signals, device/signals.h) are in device/.
// A driver includes only device/, drivers/shared/ and its own folder, never the application.
//
// Strings are zero-terminated byte strings in the program's single-byte character set. They are
// lent for the duration of a call: a driver copies what it wants to keep or change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

using dev_coord = std::int16_t;

// A routine that takes a segment (x0, y0, x1, y1) in device units: the device's own line drawing
// and every stage of the viewing library's line pipeline have this shape.
using dev_segment_fn = std::int16_t (*)(dev_coord x0, dev_coord y0, dev_coord x1, dev_coord y1);

struct DeviceDescription {
    // Shown in the banner: "ORBEL   version 1.03, interface <dev_version> for <dev_name> ".
    // Static, written by the driver.
    const char* dev_name;
    const char* dev_version;

    // Name of the configuration file. Empty (no value) means the driver's default name. Written
    // by the application from a command-line argument "&name" before the device is opened; read
    // by dev_open. A value that is the empty string names no file at all.
    std::optional<std::string> dev_config_file;

    // Set: one picture per run; the application closes the device after the first picture.
    // Clear: an interactive device that takes key commands between pictures. Static.
    std::int16_t dev_single_picture;

    // Size of the drawing area in device units. Placeholders until dev_open sets them; positive
    // afterwards.
    std::int16_t dev_width;
    std::int16_t dev_height;

    // Normalized width and height of the drawing area; after dev_open their ratio equals
    // dev_height / dev_width and one of them is exactly 1.0. The static initial values matter:
    // the application reads dev_aspect_y before the device is opened to fix the picture's scale.
    double dev_aspect_x;
    double dev_aspect_y;

    // Device units per line-width step: the spacing of the parallel strokes of a wide line drawn
    // in software, and the unit of dash lengths and marker sizes. Static, or fixed by dev_open
    // (the viewing library reads it, and the two optional line slots below, only after dev_open).
    std::int16_t dev_pen_width;

    // Draws the segment (x0, y0) - (x1, y1), in either direction (drivers start from the end
    // nearer to the pen). Line segments arrive clipped to the viewport; marker strokes do not,
    // so points up to a marker's size outside the drawing area must be accepted. Returns the x
    // coordinate where the pen rests; no caller uses it. Never empty.
    dev_segment_fn dev_draw_line;

    // Writes the string at the current point (set by dev_move just before) in the device's own
    // font and size. The string is never empty or all white space. Afterwards the current point
    // is unknown to the driver. Never empty.
    void (*dev_text)(const char* s);

    // Optional (may be empty): device dashing. style 0 solid, 1..9 dashed; the driver clamps to
    // its repertoire and emits nothing when the style is already in force. When empty the viewing
    // library dashes in software.
    void (*dev_line_style)(std::int16_t style);

    // Optional (may be empty): device line width in line-width steps, 1..25; 0 arrives once
    // (before the first picture) and means 1. When empty the viewing library draws wide lines as
    // parallel strokes dev_pen_width units apart.
    void (*dev_line_width)(std::int16_t width);

    // Optional (may be empty): the view of the picture about to be drawn, for a device that
    // shows it beside the picture. The application calls it before each picture of the data
    // (so after every change of the view) with the observer's position in world coordinates and
    // the scale factor, the values the end report gives. When empty nothing happens.
    void (*dev_show_view)(double x, double y, double z, double scale_factor) = nullptr;
};

// The one device description of the program, defined by the linked driver.
extern DeviceDescription device;

// The one value of the application that the drivers read, in dev_open: the first data file's
// name cut at its first "." with ".f" appended, or empty for console input. A driver takes it up
// to its first "." and appends its own extension to form the default output name.
extern std::string default_output_name;

// Reads the configuration file (dev_config_file, else the driver's default), holds the setup
// dialogue on the console, opens the output, writes the device's initialisation and sets
// dev_width, dev_height, dev_aspect_x and dev_aspect_y. `mode` is not used. Ends the program
// with "can't open output file %s" and status 1 when the output cannot be opened.
void dev_open(std::int16_t mode);

// Finishes the last picture where the device needs it, sends the closing commands and closes the
// output.
void dev_close();

// Ends the current picture so that the next output starts on a fresh page, sheet or screen.
void dev_end_picture();

// Selects colour 0..15 (pen colour + 1 on the pen plotters, clamped to their pens); devices
// without colour ignore it. Called by the application directly, as dev_show_view is.
void dev_select_color(std::int16_t color);

// Moves the current point to (x, y) without drawing, clamped into the drawing area; emits nothing
// when the clamped point is already current. Called only just before dev_text.
void dev_move(dev_coord x, dev_coord y);
