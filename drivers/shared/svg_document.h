// The SVG 1.1 document writer of the SVG devices: orbel-svg writes one document to its output
// file, an interactive device may write one document per picture to a stream of its own.
//
// Device unit: 1/300 inch. The origin is the top left corner of the drawing area with y growing
// downward, as in the device contract, so device points are written unchanged: the document's
// viewBox is the drawing area in device units and its width and height give the same area in
// inches, so that one unit prints as 1/300 inch.
//
// Connected segments drawn with the same colour, width and dash pattern form one path element;
// a path ends when an attribute changes, the pen has to move, or anything else is written. The
// elements of a picture sit in one group that carries the line caps, joins and the font; a dashed
// path has butt caps of its own, so that its dashes and gaps are as long as the PostScript
// build's.
//
// Call order: svg_doc_begin -> { svg_doc_select_color | svg_doc_line_style | svg_doc_line_width
// | svg_doc_draw_line | svg_doc_move + svg_doc_text }* -> svg_doc_end_picture -> svg_doc_end.
// Every drawing call does nothing while no document is open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/shared/shared.h"

// Inches per device unit: the double just above 1/300, so whole multiples of 1/300 inch come out
// one unit short (8.0 inches give 2399 units), as on the PostScript build.
inline constexpr double svg_unit = 0.0033333333333333335;
inline constexpr int svg_units_per_inch = 300;

// The stroke width in device units of a line width of `width` steps: 3 units a step, 3 to 64
// (0 and below count as 1).
int svg_stroke_width(std::int16_t width);

// The line style number as the devices keep it: 0 (solid) for 0 and below, at most 9.
int svg_line_style_number(std::int16_t style);

// The dash and gap lengths in device units, dashes first, of line style `style` (as
// svg_line_style_number gives it) at a stroke width of `stroke_width` units: the PostScript
// build's patterns in steps of 15/1000 inch (4.5 units), a dash or gap of e steps drawn
// (stroke_width / 3 + e - 1) steps long. Empty for the solid style 0.
std::vector<double> svg_dash_lengths(int style, int stroke_width);

// True when `text` holds nothing but blanks (space, tab, line feed, vertical tab, form feed,
// carriage return), so that a label has nothing to draw.
bool svg_blank_text(const char* text);

// Inches to device units: the quotient by svg_unit is formed with a 64-bit mantissa and
// truncated toward zero, limited into the range of int (NaN gives 0).
int svg_inches_to_units(double inches);

// The document's title: the stem of default_output_name (the first data file's name up to its
// first "."), "standard input" for data read from the console, "ORBEL picture" for an empty stem.
std::string svg_title();

// Appends `text`, valid UTF-8 taken as UTF-8 and anything else byte by byte as Latin-1, to `xml`
// as UTF-8 character data that can stand in element content and in a quoted attribute: markup
// characters become references and the control bytes that XML does not allow become blanks.
void svg_append_xml_text(std::string& xml, const char* text);

// Starts a document on `out` (lent; the caller opens and closes it) for a drawing area of
// `width` by `height` device units: the XML declaration, the svg element, the title and the
// background (a white rectangle over the area, or nothing), then the group of the first picture.
// The pen position is unknown; the attributes in force (colour, style, width) stay as they were
// set.
void svg_doc_begin(std::FILE* out, int width, int height, const std::string& title,
                   picture_background background = picture_background::white);

// Attributes. Colour numbers are limited into the palette; style 0 or less is solid, above 9 is
// 9; the stroke width is 3 units per width step, 3 to 64 units.
void svg_doc_select_color(std::int16_t color);
void svg_doc_line_style(std::int16_t style);
void svg_doc_line_width(std::int16_t width);

// One segment in device units; the end nearer the pen is drawn first, so that a run of segments
// joins into one path. Returns the x of the point the pen ends on. It has the form of the
// device description's dev_draw_line slot, as svg_doc_text has that of dev_text, so that an
// SVG device can bind both directly.
std::int16_t svg_doc_draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// Moves the pen (limited into the drawing area) for the next text.
void svg_doc_move(int x, int y);

// A label at the pen, the start of its baseline there, in the colour in force; blank text draws
// nothing. Afterwards the pen position is unknown.
void svg_doc_text(const char* text);

// Ends the open path and the picture's group. The elements of a picture are collected in a batch
// and reach the stream here at the latest, so the stream holds the whole picture after this call
// and the caller writes nothing to it between svg_doc_begin and this call.
void svg_doc_end_picture();

// Ends the picture and the document ("</svg>"); the stream is the caller's to close.
void svg_doc_end();

// Forgets any document (without writing) and puts every attribute back to its initial value.
void svg_doc_reset();
