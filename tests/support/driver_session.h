// Calling a driver's operations in-process, as the viewing library calls them, for the unit tests
// of a file driver: the test links one driver library, whose `device` these helpers use.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "device/device.h"
#include "tests/support/process.h"

// Draws the segment from (x1, y1) to (x2, y2), in device units.
inline void draw_line(int x1, int y1, int x2, int y2) {
    device.dev_draw_line(static_cast<dev_coord>(x1), static_cast<dev_coord>(y1),
                         static_cast<dev_coord>(x2), static_cast<dev_coord>(y2));
}

// Opens the device with the configuration `config` (its lines, written to test.cfg in `dir`) and
// `answers` as the whole standard input, and returns what the setup dialogue printed.
inline std::string open_configured(const TempDir& dir, const std::string& config,
                                   const std::string& answers = "") {
    device.dev_config_file = dir.write("test.cfg", config).string();
    const std::string input = dir.write("answers.txt", answers).string();
    EXPECT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    dev_open(0);
    return testing::internal::GetCapturedStdout();
}

// After a driver's reset: the description's size and aspect are the placeholders it was linked
// with, and dev_config_file is `config_file`, as the application (or the driver's dev_open)
// left it.
inline void expect_linked_description(dev_coord width, dev_coord height, double aspect_x,
                                      double aspect_y,
                                      const std::optional<std::string>& config_file) {
    EXPECT_EQ(device.dev_width, width);
    EXPECT_EQ(device.dev_height, height);
    EXPECT_EQ(device.dev_aspect_x, aspect_x);
    EXPECT_EQ(device.dev_aspect_y, aspect_y);
    EXPECT_EQ(device.dev_config_file, config_file);
}
