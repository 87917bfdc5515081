// The recording test device (see recording_device.h).
#include "tests/support/recording_device.h"

#include <utility>

namespace {

// One record for the whole program, so a test has to reset or clear it to be free of earlier
// calls.
std::vector<RecordedCall> calls;
// Position of the latest dev_move, kept because the text call carries only a string.
int move_x = 0;
int move_y = 0;

// Arguments a call does not have stay 0 or empty, so whole RecordedCall values can be compared
// with ==.
void record(RecordedKind kind, int a = 0, int b = 0, int c = 0, int d = 0, std::string s = {}) {
    calls.push_back(RecordedCall{kind, a, b, c, d, std::move(s)});
}

std::int16_t recording_draw_line(dev_coord x0, dev_coord y0, dev_coord x1, dev_coord y1) {
    record(RecordedKind::draw_line, x0, y0, x1, y1);
    return x1;
}

void recording_text(const char* s) {
    // After dev_move(3, 4), the string "abc" is recorded as text at 3, 4; with no move since the
    // reset it stands at 0, 0.
    record(RecordedKind::text, move_x, move_y, 0, 0, s);
}
void recording_line_style(std::int16_t style) {
    record(RecordedKind::line_style, style);
}
void recording_line_width(std::int16_t width) {
    record(RecordedKind::line_width, width);
}

}  // namespace

// Filled by position, so the values must follow the member order of DeviceDescription. Size,
// aspect and pen width equal the RecordingSetup defaults.
DeviceDescription device{"recording device",
                         "0.0",
                         std::nullopt,
                         1,
                         1001,
                         501,
                         1.0,
                         0.5,
                         3,
                         recording_draw_line,
                         recording_text,
                         recording_line_style,
                         recording_line_width};

void dev_open(std::int16_t mode) {
    record(RecordedKind::open, mode);
}
void dev_close() {
    record(RecordedKind::close);
}
void dev_end_picture() {
    record(RecordedKind::end_picture);
}
void dev_select_color(std::int16_t color) {
    record(RecordedKind::select_color, color);
}

void dev_move(dev_coord x, dev_coord y) {
    move_x = x;
    move_y = y;
    record(RecordedKind::move, x, y);
}

void recording_device_reset(const RecordingSetup& setup) {
    calls.clear();
    move_x = move_y = 0;
    device.dev_single_picture = setup.single_picture;
    device.dev_width = setup.width;
    device.dev_height = setup.height;
    device.dev_aspect_x = setup.aspect_x;
    device.dev_aspect_y = setup.aspect_y;
    device.dev_pen_width = setup.pen_width;
    // The two function slots are set again as well, so a replacement made by one test does not
    // last into the next.
    device.dev_draw_line = recording_draw_line;
    device.dev_text = recording_text;
    // A null slot stands for a device without that operation.
    device.dev_line_style = setup.has_line_style ? recording_line_style : nullptr;
    device.dev_line_width = setup.has_line_width ? recording_line_width : nullptr;
}

// Refers to the live record, not a snapshot: later device calls appear in it and may invalidate
// iterators, and a reset empties it.
const std::vector<RecordedCall>& recorded_calls() {
    return calls;
}

// The remembered move position survives, so text drawn after a clear can still carry the point of
// a move that is no longer in the record.
void recorded_clear() {
    calls.clear();
}

std::vector<RecordedSegment> recorded_segments() {
    std::vector<RecordedSegment> out;
    for (const RecordedCall& c : calls) {
        if (c.kind == RecordedKind::draw_line) out.push_back({c.a, c.b, c.c, c.d});
    }
    return out;
}

std::string describe(const RecordedCall& c) {
    const char* name = "?";
    // How many of a to d the kind uses; the rest are left out of the line. A move to 3, 4 prints
    // as "move 3 4", without two trailing zeros.
    int numbers = 0;
    switch (c.kind) {
        case RecordedKind::open:
            name = "open", numbers = 1;
            break;
        case RecordedKind::close:
            name = "close";
            break;
        case RecordedKind::end_picture:
            name = "end_picture";
            break;
        case RecordedKind::select_color:
            name = "color", numbers = 1;
            break;
        case RecordedKind::move:
            name = "move", numbers = 2;
            break;
        case RecordedKind::text:
            name = "text", numbers = 2;
            break;
        case RecordedKind::draw_line:
            name = "line", numbers = 4;
            break;
        case RecordedKind::line_style:
            name = "style", numbers = 1;
            break;
        case RecordedKind::line_width:
            name = "width", numbers = 1;
            break;
    }
    std::string out = name;
    const int values[] = {c.a, c.b, c.c, c.d};
    for (int i = 0; i < numbers; ++i) {
        out += ' ';
        out += std::to_string(values[i]);
    }
    // The string comes last, so spaces inside it cannot be confused with the numbers before it.
    if (c.kind == RecordedKind::text) {
        out += ' ';
        out += c.text;
    }
    return out;
}

std::vector<std::string> recorded_lines() {
    std::vector<std::string> out;
    for (const RecordedCall& c : calls)
        out.push_back(describe(c));
    return out;
}

// GoogleTest prints values through this operator, so a failed comparison shows (0, 5)-(10, 5)
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const RecordedSegment& s) {
    return out << "(" << s.x0 << ", " << s.y0 << ")-(" << s.x1 << ", " << s.y1 << ")";
}

std::ostream& operator<<(std::ostream& out, const RecordedCall& c) {
    return out << describe(c);
}
