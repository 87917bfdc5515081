// Reading the PostScript files of orbel-ps the way a printer would, and handing them to
// ghostscript, for the tests of every area.
//
// ps_decode interprets the drawing section (from "%StartGraph" to the end of the file) with the
// abbreviations that the file's own prologue defines ("/m /moveto load def" and the like). It
// keeps a current point, a path, the dash pattern and the line width, and paints each path
// segment when a stroke comes, with the state in force at that stroke, as a printer does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture.h"

// One painted item or state change of the drawing section, in the order a printer meets it.
// Coordinates are in the file's drawing units: 1/1000 inch, origin at the bottom left corner of
// the drawing area, y up.
struct PsOperation {
    enum class Kind { segment, text, dash, width };
    Kind kind = Kind::segment;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // segment: its ends; text: (x0, y0) is where it starts
    std::string text;                       // text: the string shown, escapes resolved
    std::vector<double> dash;  // segment and dash: dash array in force (empty: solid), 1/1000 inch
    double width = 0;          // segment and width: line width in force, 1/1000 inch
};

struct PsDocument {
    // Empty when the file was read without a fault; otherwise the first fault (an unknown name,
    // a stack underflow, a lineto without a current point, a missing section, ...).
    std::string error;
    bool portrait = false;  // the geometry block says "% portrait orientation"
    // Drawing area in device units (1/300 inch): the "pixels" of the geometry block.
    int area_width = 0;
    int area_height = 0;
    // Page position of the drawing area's origin: the two values of the setorigin translation,
    // in inches (landscape: the distance from the page's left edge, then from its bottom edge).
    double origin_x = 0, origin_y = 0;
    bool page_shown = false;  // a showpage was met
    // The segments and texts, normalized to the drawing area: 0..1 across it, y up.
    Picture picture;
    std::vector<PsOperation> operations;
};

// Decodes the text of a file written by orbel-ps.
PsDocument ps_decode(const std::string& file_text);

// Reads and decodes the file; error tells when it cannot be read.
PsDocument ps_decode_file(const std::filesystem::path& file);

struct GsResult {
    bool ok = false;       // ghostscript ran, ended with status 0 and reported no error
    std::string messages;  // everything it wrote (standard output and error stream)
};

// Renders the file with "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox"; the bounding box that
// the bbox device reports is part of the messages.
GsResult gs_render(const std::filesystem::path& file);
