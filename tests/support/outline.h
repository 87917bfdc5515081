// Checks of the sphere's outline as a consumer shows it (a renderer's pixels, a terminal's
// dots), shared by the tests of the drivers that draw the same round outline.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ppm.h"

struct OutlinePoint {
    double x, y;  // pixels (or dots), x right and y down from the top left corner
};

// Expects ink within 2 pixels of every point of `outline` (the sphere's outline as the decoded
// document puts it, in the image's pixels), and the page blank at three quarters at least of 72
// samples on the circle at 0.6 of the outline's mean radius round its mean point, since paths
// are not filled. Returns that mean radius, for a test to check the outline's size.
double expect_outline_painted(const PpmImage& image, const std::vector<OutlinePoint>& outline);

// Expects every one of `points` on or within `tolerance` of the circle round (cx, cy) of
// `radius`, and some point within `tolerance` of the circle every 10 degrees; `what` names a
// point in the failure messages ("dot").
void expect_points_round_circle(const std::vector<OutlinePoint>& points, double cx, double cy,
                                double radius, double tolerance, const std::string& what);
