/*
 * Checks drawn outlines in two forms: strokes in a rendered image, and bare points against a known
 * circle. The first check derives centre and mean radius from the expected points, looks for ink
 * near each, then samples the inside for white. The second needs no image and takes the circle
 * from its caller.
 */
#include "tests/support/outline.h"

#include <gtest/gtest.h>

#include <cmath>

double expect_outline_painted(const PpmImage& image, const std::vector<OutlinePoint>& outline) {
    // An ASSERT can't be used in a function returning double, so the empty case is reported and
    // left by hand, before the divisions by the size.
    EXPECT_FALSE(outline.empty());
    if (outline.empty()) return 0;
    double cx = 0, cy = 0;
    for (const auto& p : outline) {
        cx += p.x;
        cy += p.y;
    }
    cx /= static_cast<double>(outline.size());
    cy /= static_cast<double>(outline.size());
    double radius = 0;
    for (const auto& p : outline)
        radius += std::hypot(p.x - cx, p.y - cy);
    radius /= static_cast<double>(outline.size());

    for (const auto& p : outline) {
        int px = static_cast<int>(std::lround(p.x));
        int py = static_cast<int>(std::lround(p.y));
        bool found = false;
        // Searches the 5 by 5 pixels round the rounded point, allowing for rounding and stroke
        // position.
        for (int dy = -2; dy <= 2 && !found; ++dy)
            for (int dx = -2; dx <= 2 && !found; ++dx)
                found = image.dark(px + dx, py + dy);
        EXPECT_TRUE(found) << "no stroke near (" << px << ", " << py << ")";
    }
    // Inside the outline the page shows, apart from the few lines that cross it.
    int white = 0, samples = 72;
    // One sample every 5 degrees at 0.6 of the mean radius; 54 of the 72 must be white, so up to
    // 18 may hit crossing lines.
    for (int k = 0; k < samples; ++k) {
        double a = 2 * M_PI * k / samples;
        white += image.white(static_cast<int>(cx + 0.6 * radius * std::cos(a)),
                             static_cast<int>(cy + 0.6 * radius * std::sin(a)));
    }
    EXPECT_GE(white, samples * 3 / 4);
    return radius;
}

void expect_points_round_circle(const std::vector<OutlinePoint>& points, double cx, double cy,
                                double radius, double tolerance, const std::string& what) {
    ASSERT_FALSE(points.empty());
    for (const OutlinePoint& p : points) {
        EXPECT_LE(std::hypot(p.x - cx, p.y - cy), radius + tolerance)
            << what << " " << p.x << "," << p.y << " outside the outline";
    }
    // The bound above would pass points bunched in one place, so each of 36 directions also needs
    // a point within the tolerance.
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double a = degrees * M_PI / 180.0;
        const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        bool near = false;
        for (const OutlinePoint& p : points)
            near = near || std::hypot(p.x - x, p.y - y) <= tolerance;
        EXPECT_TRUE(near) << "no " << what << " of the outline at " << degrees << " degrees";
    }
}
