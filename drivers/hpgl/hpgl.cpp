// Hewlett Packard 7470A pen plotter, driven in HP-GL.
//
// Device unit: 0.001 inch (one plotter unit). The plotter's origin is the lower left corner of
// the paper, which is 8.5 inches high; the drawing area is placed on it by a left and a top
// margin, so every coordinate written is a device coordinate (y turned upward) plus the offsets
// of the area's lower left corner, in plotter units.
//
// The output is a stream of HP-GL commands. Coordinate pairs continue an open PU or PD list
// instead of repeating the command; pen, line type and pen position are remembered so that a
// command is written only when the state changes.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/hpgl/hpgl.h"
#include "drivers/shared/output_batch.h"
#include "drivers/shared/shared.h"

namespace {

constexpr double hpgl_unit = 0.001;        // inches per device unit
constexpr double paper_height = 8.5;       // inches; the top margin is measured from here
constexpr int dev_line_styles = 6;         // style numbers 0 to 5
constexpr int highest_pen = 5;             // pen indices 0 to 5 are pens 1 to 6
constexpr char label_terminator = '\003';  // ETX, defined as such by the DT command
constexpr int default_velocity = 38;       // cm/s, also for any velocity below 1
constexpr int pen_unknown = -2000;         // pen position after text: no segment starts there

constexpr double left_min = 0.2, left_max = 10.0;
constexpr double top_min = 1.3, top_max = 7.2;
// The drawing area's sides are 16-bit device coordinates: 32.76 inches is the largest size in
// hundredths of an inch whose width in plotter units still fits (a larger one would wrap
// dev_width to a negative value).
constexpr double size_max = 32.76;
constexpr double left_offered = 1.5, top_offered = 1.3;

constexpr int char_width_min = 30, char_width_max = 5300;
constexpr int char_height_min = 40, char_height_max = 7100;

// The driver's one state record. Positions are in device units after the y flip (y up) and
// without the offsets; they are wider than 16 bits because a turned y of a marker stroke outside
// the area can exceed that range.
struct HpglState {
    std::FILE* out = nullptr;
    OutputBatch batch;  // the commands not yet handed to `out`
    std::int16_t output_open = 0;
    int line_type = 1;  // 0 solid, else the style number 1..5 last sent
    int pen = 0;        // 0: no pen selected yet, else 1..6
    // pen_x and pen_y choose the nearer end of the next segment. They start at the area's lower
    // left corner, but the plotter's pen is not there then, so the first segment or move is
    // written with its start point, as after text.
    int pen_x = 0, pen_y = 0;
    bool pen_known = false;
    std::int16_t pd_open = 0;
    std::int16_t pu_open = 0;
    int x_offset = 0, y_offset = 0;  // plotter units of the area's lower left corner
    int char_width = 100, char_height = 167;

    // Configured defaults of the setup dialogue (inches, cm/s) and their ask flags.
    double margins[2] = {1.5, 1.3};  // left, top
    double size[2] = {8.0, 6.2};     // width, height
    std::string file_name;           // empty: none configured
    double velocity = 38.0;
    std::int16_t ask_margins = 1, ask_size = 1, ask_velocity = 1, ask_file = 0;
};

HpglState hp;

// The description as linked (defined after it, at the end of the file), which the reset restores.
extern const DeviceDescription initial_description;

// --- helpers -----------------------------------------------------------------------------------

// Truncates toward zero after limiting into the range of int (a configured or computed value
// may be far outside it).
int truncate_to_int(long double value) {
    if (std::isnan(value)) return 0;
    value = std::clamp(value, static_cast<long double>(INT_MIN), static_cast<long double>(INT_MAX));
    return static_cast<int>(value);
}

// Inches to plotter units: the quotient by the unit constant is formed with a 64-bit mantissa
// and truncated, so 8.0 inches give 7999 units, not 8000.
int inches_to_units(long double inches) {
    return truncate_to_int(inches / static_cast<long double>(hpgl_unit));
}

// Any command other than a coordinate pair ends the open PU or PD list.
void close_coordinate_list() {
    hp.pd_open = 0;
    hp.pu_open = 0;
}

// Writes one coordinate pair (device units, y already turned) in plotter units, as "%d,%d,"
// would. The pairs are most of the output: formatting them by hand instead of through fprintf
// makes a run much cheaper, byte for byte the same.
void write_pair(int x, int y) {
    batch_pair(hp.batch, "", x + hp.x_offset, y + hp.y_offset, ",");
}

// The pair of the point the pen goes to, which becomes the pen's known position.
void write_pen_position(int x, int y) {
    write_pair(x, y);
    hp.pen_x = x;
    hp.pen_y = y;
    hp.pen_known = true;
}

// Opens a pen-down coordinate list: the pairs that follow are drawn to.
void open_pen_down_list() {
    batch_put(hp.batch, "\nPD");
    hp.pd_open = 1;
    hp.pu_open = 0;
}

void select_first_pen() {
    if (hp.pen == 0) dev_select_color(0);
}

void dev_set_char_size(int w, int h) {
    hp.char_height = std::clamp(h, char_height_min, char_height_max);
    hp.char_width = std::clamp(w, char_width_min, char_width_max);
    // HP-GL character width and height in centimetres (0.00254 cm per plotter unit): two thirds
    // of the cell's width and half its height.
    batch_flush(hp.batch);
    std::fprintf(hp.out, "SI%4.3f,%4.3f;\n", hp.char_width * 0.00254 * 0.67,
                 hp.char_height * 0.00254 * 0.5);
    close_coordinate_list();
}

void read_configuration() {
    const cfg_param table[] = {
        cfg_value('o', &hp.ask_margins, hp.margins),
        cfg_ask_only('r', &hp.ask_margins),
        cfg_ask_only('d', &hp.ask_margins),
        cfg_value('s', &hp.ask_size, hp.size),
        cfg_ask_only('w', &hp.ask_size),
        cfg_ask_only('h', &hp.ask_size),
        cfg_value('f', &hp.ask_file, hp.file_name),
        cfg_value('v', &hp.ask_velocity, hp.velocity),
    };
    cfg_read_device_file(device.dev_config_file, table, "VECTOHP.CFG");
}

int ask_velocity() {
    int v = truncate_to_int(hp.velocity);
    if (hp.ask_velocity) {
        std::printf("\nEnter pen velocity                 (default %d cm/sec): ", v);
        std::string answer;
        if (console_read_answer(answer) && !answer.empty()) scan_int(answer, v);
    }
    return v < 1 ? default_velocity : v;
}

// An answer that is rejected brings the built-in values back as the offered answer, and they
// are valid: when the input has ended the empty answer takes them, so the loop ends.
void ask_margins(double& left, double& top) {
    left = hp.margins[0];
    top = hp.margins[1];
    for (;;) {
        if (hp.ask_margins) {
            std::printf("\nEnter left and top margin in inches \n");
            std::printf("                             (default %5.2f and %5.2f): ", left, top);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) scan_two_reals(answer, left, top);
        }
        bool rejected = false;
        if (left < left_min || left > left_max) {
            std::printf("left margin outside valid range .2 - 10.\n");
            rejected = true;
        }
        if (top < top_min || top > top_max) {
            std::printf("top margin outside valid range 1.3 - 7.2\n");
            rejected = true;
        }
        if (!rejected) return;
        left = left_offered;
        top = top_offered;
        hp.ask_margins = 1;
    }
}

void ask_size(double& width, double& height) {
    width = hp.size[0];
    height = hp.size[1];
    ask_plot_size(width, height, hp.ask_size, size_max);
}

}  // namespace

void hpgl_reset() {
    if (hp.out) {
        batch_flush(hp.batch);
        dev_abandon_output(hp.out);
    }
    hp = HpglState{};
    restore_description(initial_description);
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    read_configuration();

    std::optional<std::string> configured;
    if (!hp.file_name.empty()) configured = hp.file_name;
    hp.out = select_output(".hp", configured, hp.ask_file, dev_line_ends::cr_lf);
    hp.batch.out = hp.out;
    hp.output_open = 1;

    std::string setup = " DF; \033.R ";  // default settings, then reset the handshake
    if (const char* env = std::getenv("PLOT_SETUP")) setup = env;
    expand_setup_escapes(setup);
    // 1. switch the plotter on 2. make ETX the label terminator 3. the setup string
    batch_flush(hp.batch);
    std::fprintf(hp.out, "\033.Y DT%c; %s\n", label_terminator, setup.c_str());

    batch_flush(hp.batch);
    std::fprintf(hp.out, "VS%d;", ask_velocity());

    double left = 0, top = 0, width = 0, height = 0;
    ask_margins(left, top);
    ask_size(width, height);

    hp.x_offset = inches_to_units(left);
    hp.y_offset = inches_to_units(static_cast<long double>(paper_height) - top - height);
    device.dev_width = static_cast<std::int16_t>(inches_to_units(width));
    device.dev_height = static_cast<std::int16_t>(inches_to_units(height));

    set_aspect_longer_side();

    dev_set_char_size(hp.char_width, hp.char_height);
}

void dev_select_color(std::int16_t color) {
    if (!hp.output_open) return;
    int pen = std::clamp<int>(color, 0, highest_pen) + 1;
    if (pen == hp.pen) return;
    hp.pen = pen;
    batch_flush(hp.batch);
    std::fprintf(hp.out, "SP%d;", pen);
    close_coordinate_list();
}

namespace {

void hpgl_line_style(std::int16_t style) {
    if (!hp.output_open) return;
    if (style <= 0) {
        if (hp.line_type == 0) return;
        batch_put(hp.batch, "LT;");
        hp.line_type = 0;
    } else {
        int s = std::min<int>(style, dev_line_styles - 1);
        if (s == hp.line_type) return;
        // HP-GL line types 2..6, pattern length 3 % of the plotting area's diagonal
        batch_flush(hp.batch);
        std::fprintf(hp.out, "LT%d,3;", s + 1);
        hp.line_type = s;
    }
    close_coordinate_list();
}

std::int16_t hpgl_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (!hp.output_open) return x2;
    select_first_pen();
    int ax = x1, ay = device.dev_height - 1 - y1;
    int bx = x2, by = device.dev_height - 1 - y2;
    // Distances from the pen's last position, whether known or not, so the choice of the first
    // end does not depend on what came before the text.
    int d1 = std::max(std::abs(hp.pen_x - ax), std::abs(hp.pen_y - ay));
    int d2 = std::max(std::abs(hp.pen_x - bx), std::abs(hp.pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
    }
    if (d1 != 0 || !hp.pen_known) {
        if (!hp.pu_open) batch_put(hp.batch, "\nPU");
        write_pair(ax, ay);
        open_pen_down_list();
    } else if (!hp.pd_open) {
        open_pen_down_list();
    }
    write_pen_position(bx, by);
    return static_cast<std::int16_t>(bx);
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    if (!hp.output_open) return;
    int mx = std::clamp<int>(x, 0, device.dev_width - 1);
    int my = std::clamp<int>(device.dev_height - 1 - y, 0, device.dev_height - 1);
    if (hp.pen_known && mx == hp.pen_x && my == hp.pen_y) return;
    if (!hp.pu_open) {
        batch_put(hp.batch, "PU");
        hp.pd_open = 0;
        hp.pu_open = 1;
    }
    write_pen_position(mx, my);
}

namespace {

// The string is lent for the call: the bytes the plotter cannot print are replaced in a copy.
void hpgl_text(const char* s) {
    if (!hp.output_open) return;
    select_first_pen();
    std::string label = s;
    for (char& c : label) {
        int low = static_cast<unsigned char>(c) & 0x7f;
        if (low < 32 || low > 126) c = ' ';
    }
    batch_flush(hp.batch);
    std::fprintf(hp.out, "LB%s%c\n", label.c_str(), label_terminator);
    close_coordinate_list();
    hp.pen_x = pen_unknown;
    hp.pen_y = pen_unknown;
    hp.pen_known = false;
}

}  // namespace

void dev_end_picture() {
    if (!hp.output_open) return;
    batch_put(hp.batch, "PU");
    close_coordinate_list();
    std::printf("please replace paper (press spacebar when finished)\n");
    std::fflush(stdout);
    std::getchar();
}

void dev_close() {
    if (!hp.output_open) return;
    // 1. lift the pen at the top left 2. put the pen away 3. switch the plotter off
    batch_put(hp.batch, "PU0,7200; SP; \033.Z \n");
    batch_close_output(hp.batch, hp.out);
    hp.output_open = 0;
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "Hewlett Packard 7470A",
    .dev_version = "1.21",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 10000,
    .dev_height = 7200,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 12,
    .dev_draw_line = hpgl_draw_line,
    .dev_text = hpgl_text,
    .dev_line_style = hpgl_line_style,
    .dev_line_width = nullptr,
};

namespace {
const DeviceDescription initial_description = device;
}  // namespace
