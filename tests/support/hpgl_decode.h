// Reading HP-GL the way the plotter does, for the driver's tests: the pen-down strokes become a
// Picture on the drawing area, and the pen, line-type and label commands are kept in order.
#pragma once

#include <string>
#include <vector>

#include "tests/support/picture.h"

// The drawing area on the plotter, in plotter units: its lower left corner and its size. The
// defaults are those of a run with every answer empty.
struct HpglArea {
    double x_offset = 1499;
    double y_offset = 999;
    double width = 7999;
    double height = 6200;
};

struct HpglDecoded {
    Picture picture;                           // strokes and labels, normalized to the area
    std::vector<PictureSegment> strokes;       // the same strokes in plotter units
    std::vector<std::string> changes;          // "SP2", "SP", "LT", "LT6,3" in order
    std::vector<std::string> device_controls;  // escape sequences: ".Y", ".R", ".Z"
    std::vector<std::string> commands;         // every mnemonic in order
    std::string error;                         // empty, or the first byte sequence not understood
};

// Decodes a whole HP-GL stream, a DOS text stream (every line feed after a carriage return; a
// bare line feed is an error): PU and PD with absolute coordinate pairs (PA), LB up to the
// terminator that DT defines (ETX until then), SP, LT, and the commands that draw nothing (IN,
// DF, VS, SI, PA); escape sequences ESC "." letter are device control.
HpglDecoded hpgl_decode(const std::string& bytes, const HpglArea& area = {});
