// A picture decoded from a driver's output, for comparing what different drivers drew.
//
// Each driver's test decoder turns the device's commands into segments and text placements in
// normalized drawing-area coordinates: x from 0 at the left edge to 1 at the right edge, y from 0
// at the BOTTOM edge to 1 at the top edge (whatever the device's own orientation), so that the
// same scene drawn by two drivers gives nearly the same picture.
#pragma once

#include <string>
#include <vector>

struct PictureSegment {
    double x0, y0, x1, y1;
};

struct PictureText {
    double x, y;
    std::string text;
};

struct Picture {
    std::vector<PictureSegment> segments;
    std::vector<PictureText> texts;
};

// Scales device segments of a drawing area `width` x `height` units into normalized
// coordinates; `y_down` tells that the device's y grows downward.
PictureSegment normalize_segment(double x0, double y0, double x1, double y1, double width,
                                 double height, bool y_down);

// True when every point along the segments of each picture lies within `tolerance` (in
// normalized units) of some segment of the other. On a mismatch `why` (if given) tells the first
// point that has no counterpart.
bool pictures_match(const Picture& a, const Picture& b, double tolerance, std::string* why);

// True when the pictures hold the same labels in the same order, each placed within `tolerance`
// (in normalized units) of its counterpart. On a mismatch `why` (if given) tells the first
// difference.
bool picture_texts_match(const Picture& a, const Picture& b, double tolerance, std::string* why);
