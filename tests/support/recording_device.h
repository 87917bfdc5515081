// A device for tests: defines the device description `device` and the five dev_ operations, and
// records every call the common code makes, in order. Link orbel_test_recording_device in place
// of a driver.
//
//     recording_device_reset({.width = 1001, .height = 501, .has_line_width = false});
//     ... drive the viewing library ...
//     EXPECT_EQ(recorded_segments(), (std::vector<RecordedSegment>{{0, 5, 10, 5}}));
//
// Values are in device units as the driver receives them (y down from the top edge).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "device/device.h"

// What a test device looks like. recording_device_reset puts these values into `device` at once
// (dev_open changes nothing), so they hold whether or not the device has been opened.
struct RecordingSetup {
    std::int16_t width = 1001;   // dev_width
    std::int16_t height = 501;   // dev_height
    double aspect_x = 1.0;       // dev_aspect_x
    double aspect_y = 0.5;       // dev_aspect_y
    std::int16_t pen_width = 3;  // dev_pen_width
    std::int16_t single_picture = 1;
    bool has_line_style = true;  // whether the optional slots are filled
    bool has_line_width = true;
};

enum class RecordedKind {
    open,  // a = mode
    close,
    end_picture,
    select_color,  // a = colour
    move,          // a, b = point
    text,          // a, b = the point of the dev_move before it; text = the string
    draw_line,     // a, b, c, d = x0, y0, x1, y1
    line_style,    // a = style
    line_width,    // a = width
};

struct RecordedCall {
    RecordedKind kind;
    int a = 0, b = 0, c = 0, d = 0;
    std::string text;
    bool operator==(const RecordedCall&) const = default;
};

struct RecordedSegment {
    int x0, y0, x1, y1;
    bool operator==(const RecordedSegment&) const = default;
};

// Clears the record and describes the device anew.
void recording_device_reset(const RecordingSetup& setup = {});

// Every call since the last reset or clear, in order.
const std::vector<RecordedCall>& recorded_calls();

// Forgets the calls recorded so far; the device keeps its description.
void recorded_clear();

// The draw_line calls only, in order.
std::vector<RecordedSegment> recorded_segments();

// The calls as short lines ("open 0", "width 3", "style 2", "line 0 5 10 5", "move 3 4",
// "text 3 4 abc", "color 2", "close", "end_picture") for readable comparisons.
std::vector<std::string> recorded_lines();
std::string describe(const RecordedCall& call);

std::ostream& operator<<(std::ostream& out, const RecordedSegment& s);
std::ostream& operator<<(std::ostream& out, const RecordedCall& c);
