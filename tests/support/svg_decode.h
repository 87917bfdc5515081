// Reading the SVG documents of orbel-svg the way a browser lays them out, for the tests of every
// area.
//
// svg_decode walks the elements of the document (it is no validating parser: xmllint checks
// well-formedness), collects the drawing area from the root's viewBox, the title, every path
// with its stroke attributes and its points, and every text with its position, colour and
// character data (references resolved, UTF-8 kept).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture.h"

struct SvgPoint {
    int x = 0, y = 0;  // device units, y down
};

struct SvgPath {
    std::string stroke;        // "#rrggbb"
    std::string stroke_width;  // as written
    std::string dash_array;    // as written; empty when the attribute is missing
    std::vector<SvgPoint> points;
};

struct SvgText {
    int x = 0, y = 0;
    std::string fill;
    std::string text;  // UTF-8
};

struct SvgDocument {
    // Empty when the document was read without a fault; otherwise the first fault (a tag left
    // open, an unknown reference, path data other than M and L with integers, ...).
    std::string error;
    std::vector<std::string> elements;    // names of all elements, in document order
    std::string width, height;            // the root's width and height attributes, as written
    int area_width = 0, area_height = 0;  // from the viewBox "0 0 W H"
    std::string title;
    std::vector<SvgPath> paths;
    std::vector<SvgText> texts;
    // The paths' segments and the texts, normalized to the drawing area: 0..1 across it, y up.
    Picture picture;
};

// With `subpaths`, a path element may hold several subpaths ("M ... M ..."), as orbel-web's
// pictures do; each becomes a path of its own with the element's attributes.
SvgDocument svg_decode(const std::string& file_text, bool subpaths = false);

// Reads and decodes the file; error tells when it cannot be read.
SvgDocument svg_decode_file(const std::filesystem::path& file);
