// The cairo renderer of the raster and page devices: draws a picture given in device units on a
// cairo context that the device owns, whatever its surface (an image surface for orbel-png and
// the terminal's pixel pictures, a PDF surface for orbel-pdf).
//
// Device unit: 1/300 inch, as on the SVG writer (drivers/shared/svg_document.h), so that the same
// data give the same picture. The origin is the top left corner of the drawing area with y growing
// downward, as in the device contract and in cairo, so device points are only scaled: the caller
// says how many of the surface's own units (pixels on an image surface, points on a PDF surface)
// one device unit is, and the renderer applies that scale on top of the context's matrix. A
// surface of any pixel size works: a picture of W by H device units fills W × scale by H × scale
// surface units from the context's origin.
//
// What it draws: segments with the same colour, width and dash pattern as one cairo path (a
// segment that does not start at the pen starts a new piece of it, so that the strokes of a run
// of markers are one path), stroked when an attribute changes, a label is drawn or the picture
// ends (and every path_segments_max segments or path_pieces_max pieces, so that a path stays
// short); solid lines with round caps and joins, dashed ones with butt caps (round caps would add
// half a width to both ends of every dash and close the gaps at wide lines), so each dash and gap
// is as long as the PostScript build's. Colours are the palette's (drivers/shared/palette.h).
// Labels are set with Pango in a bold sans-serif with Helvetica's metrics (fontconfig's Helvetica,
// else Nimbus Sans or Liberation Sans), 54.3 units (181/1000 inch) high, the start of the baseline
// at the pen, with fallback to any font of the machine that has a character the first lacks
// (Chinese, Japanese, ...). Glyph hinting and rounding of glyph positions are off, so a label has
// the same shapes and advances at every scale and on every surface.
//
// Ownership: the context and its surface are the caller's; the renderer keeps the context it was
// given (lent) from cpic_begin to cpic_finish and a Pango layout of its own for it. The caller
// makes the surface (an image surface: ARGB32 for a picture that may be transparent), calls
// cpic_begin for each picture, shows the page or writes the image after cpic_end_picture, and
// destroys the context only after cpic_finish.
//
// Call order: cpic_begin -> { cpic_select_color | cpic_line_style | cpic_line_width
// | cpic_draw_line | cpic_move + cpic_text }* -> cpic_end_picture -> [cpic_begin ...]
// -> cpic_finish. Every drawing call does nothing while no picture is open.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "drivers/shared/shared.h"

// Makes Pango's font map, which starts reading the machine's font configuration in a thread of
// its own: a device calls it as early as it can (at the start of dev_open), so that the reading
// overlaps the dialogue and the surface's making; cpic_begin calls it otherwise. Any number of
// calls make one map, which lives for the program's lifetime. The first call also routes GLib's
// fatal errors about a thread or memory it cannot have to dev_fail_allocation ("can't allocate
// buffer", status 1) instead of GLib's trap.
void cpic_prepare_fonts();

// Lays out a letter in the labels' font at `scale` surface units to a device unit, on a surface of
// one pixel, so that Pango chooses and sorts the fonts for that size (in a thread of its own, which
// a failed allocation would end with a crash) while memory is still free: a device that is about
// to make a large surface calls it first with the scale it will give cpic_begin.
void cpic_load_fonts(double scale);

// Starts a picture on `cr` (lent) of `width` by `height` device units, `scale` surface units per
// device unit: saves the context's state, paints the background (white over the whole surface, as
// far as the context's clip reaches; none clears an image surface to transparent and leaves a page
// surface as it is) and sets the scale. The pen position is unknown; the attributes in force
// (colour, style, width) stay as they were set.
void cpic_begin(cairo_t* cr, int width, int height, double scale, picture_background background);

// Attributes. Colour numbers are limited into the palette; style 0 or less is solid, above 9 is
// 9; the stroke width is 3 units per width step, 3 to 64 units. The dash lengths are those of the
// style at the stroke width in force when the style is set (a later width change alone keeps
// them), as on the PostScript build.
void cpic_select_color(std::int16_t color);
void cpic_line_style(std::int16_t style);
void cpic_line_width(std::int16_t width);

// One segment in device units; the end nearer the pen is drawn first, so that a run of segments
// joins into one path. Returns the x of the point the pen ends on. It has the form of the device
// description's dev_draw_line slot, as cpic_text has that of dev_text, so that a device can bind
// both directly.
std::int16_t cpic_draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// Moves the pen (limited into the drawing area) for the next text.
void cpic_move(int x, int y);

// A label at the pen, the start of its baseline there, in the colour in force; the bytes are read
// as UTF-8, else Latin-1 (drivers/shared/label_text.h), control characters drawn as blanks; blank
// text draws nothing. Afterwards the pen position is unknown. The first label of the run with a
// character that no font of the machine draws (it shows as a box, or as hex digits in a PDF's
// text) is told on the standard error stream, as UTF-8:
// "no installed font draws every character of the label \"%s\"\n"; the label is drawn all the
// same, and later ones are not told.
void cpic_text(const char* text);

// Strokes the open path and restores the context's state of cpic_begin: the picture is whole on
// the surface after this call.
void cpic_end_picture();

// The context's status: CAIRO_STATUS_SUCCESS while everything could be drawn (no memory fault).
cairo_status_t cpic_status();

// Ends any open picture, releases the layout and forgets the context; the attributes go back to
// their initial values.
void cpic_finish();
