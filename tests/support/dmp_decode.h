// Reads a Houston Instruments DMP command stream the way the plotter would, for the tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/picture.h"

// A stroke drawn with the pen down, in plotter units relative to the origin set by the last
// origin command (x right, y up).
struct DmpStroke {
    int x0, y0, x1, y1;
    int pen;         // 0 when none was selected
    char line_type;  // '0' solid, '1'..'9' and ':' dashed
};

struct DmpLabel {
    int x, y;          // where the pen stood
    std::string size;  // the two-character size code
    std::string text;  // up to the terminator
};

struct DmpDecoded {
    std::vector<DmpStroke> strokes;
    std::vector<DmpLabel> labels;
    std::vector<int> velocities;               // every "V" command, in order
    std::vector<std::pair<int, int>> origins;  // every origin command, in order
    bool ended = false;                        // "@" after the last command
    std::string error;                         // empty, or what could not be read
};

// Decodes `bytes`, a DOS text stream (every line feed after a carriage return; a bare line feed
// is an error). The text terminator is "_" unless an "ET" command sets another.
DmpDecoded dmp_decode(const std::string& bytes);

// The strokes of a drawing area `width` x `height` units, normalized (texts at their points).
Picture dmp_picture(const DmpDecoded& decoded, double width, double height);
