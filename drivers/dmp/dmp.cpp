// Houston Instruments DMP-29 / DMP-7 pen plotter driver (orbel-hi).
//
// Unit: 0.005 inch (the setup string selects it with "EC5"). dev_open sets the plotter's origin
// with an origin command at the displacement the user gives; every coordinate written is relative
// to that origin: x from 0 to dev_width - 1, y from 0 at the BOTTOM edge of the picture to
// dev_height - 1 at its top edge (the contract's y, which grows downward, is turned).
//
// The pen state is modal: "D" lowers the pen and "U" raises it until the other is sent, and a
// coordinate pair moves the pen in whatever state it is. Pen and line-type commands leave it
// alone. The output is written through one stream; commands are separated by blanks.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/dmp/dmp.h"
#include "drivers/shared/output_batch.h"
#include "drivers/shared/shared.h"

// Inches become device units by a quotient with a 64-bit mantissa, truncated: 1.5 inches are 299
// units, not the 300 that a double quotient (or decimal arithmetic) gives.
static_assert(LDBL_MANT_DIG >= 64, "the inch conversion needs a long double of 64-bit mantissa");

namespace {

constexpr double dmp_unit = 0.005;      // inches per device unit
constexpr int dmp_pen_invalid = -2000;  // pen position after text: no segment starts there
constexpr int dmp_highest_pen = 7;      // pens 1 to 8
constexpr int dmp_line_types = 11;      // styles 1 .. 11, sent as "0" .. "9" and ":"
constexpr char dmp_terminator = '_';    // ends the text of a text command

// Character sizes: the square cell in device units and the code of the text command.
constexpr int dmp_char_sizes = 9;
constexpr int dmp_char_cell[dmp_char_sizes] = {14, 21, 28, 42, 56, 84, 112, 168, 224};
constexpr const char* dmp_char_code[dmp_char_sizes] = {"1 ", "1+", "2 ", "2+", "3 ",
                                                       "3+", "4 ", "4+", "5 "};

struct DmpState {
    std::FILE* out = nullptr;
    OutputBatch batch;  // the coordinate pairs not yet handed to `out`
    std::int16_t output_open = 0;

    std::int16_t line_style = 1;  // 1 .. 11; 1 is the plotter's solid line "0"
    std::int16_t pen = 0;         // 0: none selected yet, else 1 .. 8
    std::int16_t char_size = 2;   // index into dmp_char_cell
    // Where the pen rests, in device units after the y flip. Wider than 16 bits: marker strokes
    // arrive unclipped, and their turned y may leave the 16-bit range.
    int pen_x = 0;
    int pen_y = 0;
    std::int16_t pen_down = 0;  // "D" was the last of "D" and "U" written
    std::int16_t model = 0;     // 7 or 29 once chosen

    // Settings: built-in defaults, then the configuration file, then the dialogue.
    double origin[2] = {1.5, 1.125};  // displacement of the plot origin, inches
    double size[2] = {8.0, 6.25};     // plot width and height, inches
    std::string file_name;            // empty: not configured
    std::string plotter_name;         // empty: not configured
    double velocity = 8.0;            // inches per second
    std::int16_t ask_origin = 1;
    std::int16_t ask_size = 1;
    std::int16_t ask_plotter = 1;
    std::int16_t ask_velocity = 1;
    std::int16_t ask_file = 0;
};

DmpState dmp;

// The description as linked (defined after it, at the end of the file), which the reset restores.
extern const DeviceDescription initial_description;

// Writes one command (or part of one) to the output; nothing once the output is closed.
[[gnu::format(printf, 1, 2)]] void dmp_put(const char* format, ...) {
    if (!dmp.output_open) return;
    std::va_list args;
    va_start(args, format);
    batch_flush(dmp.batch);
    std::vfprintf(dmp.out, format, args);
    va_end(args);
}

// Writes `before`, "x,y" and then `after`, as dmp_put with "<before>%d,%d<after>" would. The pen
// commands and coordinate pairs are most of the output: formatting them by hand into the batch
// instead of through vfprintf makes a run much cheaper, byte for byte the same.
void dmp_put_pair(std::string_view before, int x, int y, std::string_view after) {
    if (dmp.output_open) batch_pair(dmp.batch, before, x, y, after);
}

// Writes a command without numbers, as dmp_put would.
void dmp_put_text(std::string_view text) {
    if (dmp.output_open) batch_put(dmp.batch, text);
}

// Inches to device units; callers pass only checked values, well inside the 16-bit range.
std::int16_t dmp_units(double inches) {
    long double units = static_cast<long double>(inches) / static_cast<long double>(dmp_unit);
    return static_cast<std::int16_t>(units);
}

// A configured real truncated toward zero, limited to the range of int first.
int dmp_truncate(double value) {
    if (!(value > static_cast<double>(INT_MIN))) return INT_MIN;  // NaN too
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

int dmp_clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// The next answer line; empty when the user just pressed return or the input has ended.
std::string dmp_answer() {
    std::string answer;
    console_read_answer(answer);
    return answer;
}

void dmp_read_configuration() {
    const cfg_param table[] = {
        cfg_value('o', &dmp.ask_origin, dmp.origin),
        cfg_ask_only('r', &dmp.ask_origin),
        cfg_value('s', &dmp.ask_size, dmp.size),
        cfg_ask_only('w', &dmp.ask_size),
        cfg_ask_only('h', &dmp.ask_size),
        cfg_value('f', &dmp.ask_file, dmp.file_name),
        cfg_value('n', &dmp.ask_plotter, dmp.plotter_name),
        cfg_value('v', &dmp.ask_velocity, dmp.velocity),
    };
    // The name read stays in the description, the default one too.
    device.dev_config_file = cfg_read_device_file(device.dev_config_file, table, "VECTOHI.CFG");
}

// The configured name is taken without asking; an unrecognised one leads to the question, which
// always offers DMP-29. With the input ended the answer is empty and that default stands, so the
// loop cannot go on asking.
void dmp_choose_plotter() {
    std::string name = dmp.plotter_name;
    if (!name.empty()) {
        dmp.ask_plotter = 0;
    } else if (const char* env = std::getenv("PLOTTER")) {
        name = env;
    }
    for (;;) {
        if (dmp.ask_plotter) {
            name = "DMP-29";
            std::printf("Enter plotter name:  DMP-29 or DMP-7  (default %s): ", name.c_str());
            std::string answer = dmp_answer();
            if (!answer.empty()) name = answer;
        }
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "DMP-7" || name == "7") {
            dmp.model = 7;
            return;
        }
        if (name == "DMP-29" || name == "29") {
            dmp.model = 29;
            return;
        }
        dmp.ask_plotter = 1;
    }
}

void dmp_write_setup() {
    const char* env = std::getenv("PLOT_SETUP");
    // The built-in string selects, among others, units of 0.005 inch ("EC5").
    std::string setup = env ? env : "\n\n\n;: EC5 V8 A 0,40 O @";
    expand_setup_escapes(setup);
    dmp_put("%s", setup.c_str());
}

void dmp_prepare_plotter() {
    std::printf("Please...\n");
    std::printf("    Position paper.\n");
    std::printf("    Take tip protectors off the pens to be used and turn them over.\n");
    std::printf("To put origin at top left of plot surface:\n");
    std::printf("    Press \"LOCAL\" on plotter.\n");
    std::printf("    Press \"small chart\".\n");
    std::printf("    Press \"REMOTE\".\n");
    std::printf("(type <return> when finished.)\n");
    dmp_answer();  // the whole line, so that its line end is not taken for the next answer
}

// The plotter takes 1, 2, 4, 8 or 16 inches per second: the velocity is rounded down to one.
void dmp_set_velocity() {
    int v = dmp_truncate(dmp.velocity);
    if (dmp.ask_velocity) {
        std::printf("\nEnter pen velocity     (power of 2, default %2d in/sec): ", v);
        std::string answer = dmp_answer();
        if (!answer.empty()) scan_int(answer, v);
    }
    if (v <= 0) {
        v = 8;
    } else {
        int power = 16;
        while (power > v)
            power /= 2;
        v = power;
    }
    dmp_put(";: V%d ", v);
}

// A rejected displacement is replaced by 1.5, 0.0, which is in range, so an empty answer (or an
// ended input) ends the loop.
void dmp_set_origin() {
    double x = dmp.origin[0];
    double y = dmp.origin[1];
    for (;;) {
        if (dmp.ask_origin) {
            std::printf(
                "\nEnter x and y displacement of plot origin in inches\n"
                "                               (default %4.2f and %4.2f): ",
                x, y);
            std::string answer = dmp_answer();
            if (!answer.empty()) scan_two_reals(answer, x, y);
        }
        if (x < -4.0 || x > 16.0) {
            std::printf("x displacement outside valid range -4...16\n");
        } else if (y < -4.0 || y > 16.0) {
            std::printf("y displacement outside valid range -4...16\n");
        } else {
            break;
        }
        dmp.ask_origin = 1;
        x = 1.5;
        y = 0.0;
    }
    // 1. the origin at the displacement 2. the text terminator, as a hex code
    dmp_put("%d,%d O ET%02x ", dmp_units(x), dmp_units(y), static_cast<unsigned>(dmp_terminator));
}

// The plot size, asked as by the other plotter drivers; the plotter takes up to 17 inches a side.
void dmp_set_size() {
    constexpr double largest = 17.0;
    double width = dmp.size[0];
    double height = dmp.size[1];
    ask_plot_size(width, height, dmp.ask_size, largest);
    device.dev_width = dmp_units(width);
    device.dev_height = dmp_units(height);
    set_aspect_longer_side();
}

void dmp_select_first_pen() {
    if (dmp.pen == 0) dev_select_color(0);
}

}  // namespace

void dev_set_char_size(std::int16_t, std::int16_t h) {
    int height = dmp_clamp(h, dmp_char_cell[0], dmp_char_cell[dmp_char_sizes - 1]);
    int i = 0;
    while (i + 1 < dmp_char_sizes && dmp_char_cell[i + 1] < height)
        ++i;
    if (i + 1 < dmp_char_sizes && dmp_char_cell[i + 1] - height < height - dmp_char_cell[i]) ++i;
    dmp.char_size = static_cast<std::int16_t>(i);
}

std::int16_t dmp_plotter_model() {
    return dmp.model;
}

void dmp_reset() {
    if (dmp.output_open) {
        batch_flush(dmp.batch);
        dev_abandon_output(dmp.out);
    }
    dmp = DmpState{};
    restore_description(initial_description);
}

void dev_open(std::int16_t) {
    dmp_read_configuration();
    dmp_choose_plotter();
    const std::optional<std::string> configured_name =
        dmp.file_name.empty() ? std::nullopt : std::optional<std::string>(dmp.file_name);
    dmp.out = select_output(".hi", configured_name, dmp.ask_file, dev_line_ends::cr_lf);
    dmp.batch.out = dmp.out;
    dmp.output_open = 1;
    dmp_write_setup();
    dmp_prepare_plotter();
    dmp_set_velocity();
    dmp_set_origin();
    dmp_set_size();
    dev_set_char_size(28, 28);
}

void dev_select_color(std::int16_t color) {
    std::int16_t pen = static_cast<std::int16_t>(dmp_clamp(color, 0, dmp_highest_pen) + 1);
    if (pen == dmp.pen) return;
    dmp.pen = pen;
    dmp_put("P%d ", pen);
}

namespace {

void dmp_line_style(std::int16_t style) {
    std::int16_t s = static_cast<std::int16_t>(dmp_clamp(style, 1, dmp_line_types));
    if (s == dmp.line_style) return;
    dmp.line_style = s;
    dmp_put("L%c ", " 0123456789:"[s]);
}

// Solid segments start from the end nearer to the pen; a dashed one keeps its direction so that
// its pattern runs the way the caller drew it.
std::int16_t dmp_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    dmp_select_first_pen();
    int ax = x1, ay = device.dev_height - 1 - y1;
    int bx = x2, by = device.dev_height - 1 - y2;
    int d1 = std::max(std::abs(dmp.pen_x - ax), std::abs(dmp.pen_y - ay));
    int d2 = std::max(std::abs(dmp.pen_x - bx), std::abs(dmp.pen_y - by));
    std::int16_t rest_x = x2;
    if (dmp.line_style == 1 && d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
        rest_x = x1;
    }
    if (d1 != 0) {
        dmp_put_pair(dmp.pen_down ? "U " : "", ax, ay, " D ");
        dmp.pen_down = 1;
    } else if (!dmp.pen_down) {
        dmp_put_text("D ");
        dmp.pen_down = 1;
    }
    dmp_put_pair("", bx, by, " ");
    dmp.pen_x = bx;
    dmp.pen_y = by;
    return rest_x;
}

// The text command takes the bytes up to its terminator; control codes, DEL and the terminator
// itself (judged by their low seven bits) would upset it and become blanks.
void dmp_text(const char* s) {
    dmp_select_first_pen();
    std::string text = s;
    for (char& c : text) {
        unsigned low = static_cast<unsigned char>(c) & 0x7fU;
        if (low < 32 || low == 127 || low == static_cast<unsigned>(dmp_terminator)) c = ' ';
    }
    // 1. "S1" text in the size of the code 2. the text and its terminator 3. pen up
    dmp_put("S1%s%s%c U ", dmp_char_code[dmp.char_size], text.c_str(), dmp_terminator);
    dmp.pen_down = 0;
    dmp.pen_x = dmp_pen_invalid;
    dmp.pen_y = dmp_pen_invalid;
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    int mx = dmp_clamp(x, 0, device.dev_width - 1);
    int my = dmp_clamp(device.dev_height - 1 - y, 0, device.dev_height - 1);
    if (mx == dmp.pen_x && my == dmp.pen_y) return;
    dmp_put_pair(dmp.pen_down ? "U " : "", mx, my, " ");
    dmp.pen_down = 0;
    dmp.pen_x = mx;
    dmp.pen_y = my;
}

// Reached only for an interactive device; this one takes a single picture per run.
void dev_end_picture() {
    dmp_put("H");
    dmp.pen_down = 0;
    std::printf("please replace paper (press <return> when finished)\n");
    dmp_answer();
}

void dev_close() {
    if (!dmp.output_open) return;
    dmp_put("P0@");
    batch_close_output(dmp.batch, dmp.out);
    dmp.output_open = 0;
    std::printf("Please put caps back on pens.\n");
}

DeviceDescription device = {
    .dev_name = "Houstin Instruments DMP-29",
    .dev_version = "1.31",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 320,
    .dev_height = 200,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.648,
    .dev_pen_width = 3,
    .dev_draw_line = dmp_draw_line,
    .dev_text = dmp_text,
    .dev_line_style = dmp_line_style,
    .dev_line_width = nullptr,
};

namespace {
const DeviceDescription initial_description = device;
}  // namespace
