/*
 * Compares two drawings by where their lines run, not by how each was cut into segments. Points
 * sampled along one picture's segments are measured against the other's segments, then the roles
 * are swapped, so a line drawn whole matches the same line drawn in pieces. Labels are paired by
 * their place in the list instead. Both comparisons stop at the first difference and describe it.
 */
#include "tests/support/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

PictureSegment normalize_segment(double x0, double y0, double x1, double y1, double width,
                                 double height, bool y_down) {
    auto nx = [&](double x) { return x / width; };
    // With y growing downward on a height of 500, y = 125 becomes 1 - 0.25 = 0.75.
    auto ny = [&](double y) { return y_down ? 1.0 - y / height : y / height; };
    return {nx(x0), ny(y0), nx(x1), ny(y1)};
}

namespace {

double distance_to_segment(double px, double py, const PictureSegment& s) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double len2 = dx * dx + dy * dy;
    // Where the perpendicular from the point meets the line, 0 at the start and 1 at the end. A
    // zero-length segment takes 0, so nothing is divided by zero and the distance is to its single
    // point.
    double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double cx = s.x0 + t * dx - px, cy = s.y0 + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// Every sample point of `from` lies near some segment of `to`.
bool covered(const Picture& from, const Picture& to, double tolerance, const char* side,
             std::string* why) {
    for (const auto& s : from.segments) {
        double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        // Keeps samples at most half the tolerance apart: length 0.11 at tolerance 0.04 gives 1 +
        // 5 = 6 steps. The added 1 also keeps the divisor below above 0 for a dot. The tolerance
        // must be positive.
        int samples = 1 + static_cast<int>(len / (tolerance / 2));
        for (int i = 0; i <= samples; ++i) {
            double t = static_cast<double>(i) / samples;
            double px = s.x0 + t * (s.x1 - s.x0), py = s.y0 + t * (s.y1 - s.y0);
            bool near = std::any_of(to.segments.begin(), to.segments.end(), [&](const auto& o) {
                return distance_to_segment(px, py, o) <= tolerance;
            });
            if (!near) {
                if (why) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "point (%.4f, %.4f) of %s picture has no counterpart", px, py,
                                  side);
                    *why = text;
                }
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Both directions are needed, since a picture lacking a line is still wholly covered by the
// complete one.
bool pictures_match(const Picture& a, const Picture& b, double tolerance, std::string* why) {
    return covered(a, b, tolerance, "the first", why) &&
           covered(b, a, tolerance, "the second", why);
}

bool picture_texts_match(const Picture& a, const Picture& b, double tolerance, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (a.texts.size() != b.texts.size())
        return fail(std::to_string(a.texts.size()) + " labels in the first picture, " +
                    std::to_string(b.texts.size()) + " in the second");
    for (std::size_t i = 0; i < a.texts.size(); ++i) {
        const PictureText &s = a.texts[i], &t = b.texts[i];
        if (s.text != t.text) return fail("label " + s.text + " stands as " + t.text);
        if (std::fabs(s.x - t.x) > tolerance || std::fabs(s.y - t.y) > tolerance) {
            char text[160];
            std::snprintf(text, sizeof text, " at (%.4f, %.4f) against (%.4f, %.4f)", s.x, s.y, t.x,
                          t.y);
            return fail("label " + s.text + text);
        }
    }
    return true;
}
