// CIE LIPS 10 laser printer, driven by its vector command language.
//
// Unit: the printer dot, 1/300 inch (the setup string selects it with "UNIT D"). Origin: the top
// left corner of the drawing area, y growing downward, exactly as the device contract has it, so
// coordinates are written without turning y and without offsets; the printer's margin commands
// place the drawing area on the page.
//
// The output is a text stream of commands; questions and messages of the setup dialogue go to the
// console (standard output and input).
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/output_batch.h"
#include "drivers/shared/shared.h"

// The inch-to-dot quotient is formed with a 64-bit mantissa, so that 8.0 inches give 2399 dots
// (the unit constant is a little above 1/300); a plain double quotient would give 2400.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the inch-to-dot conversion needs a long double with a 64-bit mantissa");

namespace {

// Inches per dot: the double nearest 1/300, a little above it.
constexpr double lips_unit = 0.0033333333333333335;

// Limits of the page, in inches.
constexpr double lips_margin_max = 10.75;  // left and top margin alike
constexpr double lips_no_room_margin = 8.25;
constexpr double lips_short_side = 8.15;  // size limits: 8.15 or 10.75 less the margin
constexpr double lips_long_side = 10.75;
constexpr double lips_size_min = 0.1;
constexpr double lips_offered_left = 1.5;  // margins offered after a rejected answer
constexpr double lips_offered_top = 1.125;

constexpr std::size_t lips_text_run_max = 79;  // longest text run in one text command
constexpr std::int16_t lips_pen_invalid = -2000;

struct LipsState {
    std::FILE* out = nullptr;
    OutputBatch batch;  // the moves and draws not yet handed to `out`
    std::int16_t output_open = 0;

    // Orientation. The configuration sets each flag on its own; the question makes them opposite.
    std::int16_t portrait = 0;
    std::int16_t landscape = 1;

    // Remembered pen position in dots; lips_pen_invalid marks it unknown (after text).
    std::int16_t pen_x = 0;
    std::int16_t pen_y = 0;

    // Something was drawn or written since the last page command.
    std::int16_t page_has_content = 0;

    // Settings, with the built-in defaults the configuration file may replace (inches).
    double margins[2] = {1.5, 1.125};  // left, top
    double size[2] = {8.0, 6.25};      // width, height
    std::string output_name;           // key "f"; empty when not configured

    // Ask flags: set, the dialogue asks and offers the stored values; clear, it takes them.
    std::int16_t ask_margins = 1;
    std::int16_t ask_size = 1;
    std::int16_t ask_orientation = 1;
    std::int16_t ask_file = 0;
};

LipsState lips;

[[gnu::format(printf, 1, 2)]] void lips_write(const char* format, ...) {
    if (!lips.out) return;
    va_list args;
    va_start(args, format);
    batch_flush(lips.batch);
    std::vfprintf(lips.out, format, args);
    va_end(args);
}

// Writes command, x, ",", y and end, as lips_write with "<command>%d,%d<end>" would. The moves
// and draws are most of the output: formatting their two integers by hand into the batch
// instead of through vfprintf makes a run several times cheaper, byte for byte the same.
void lips_write_point(std::string_view command, int x, int y, std::string_view end) {
    if (lips.out) batch_pair(lips.batch, command, x, y, end);
}

// Inches to dots: the quotient with a 64-bit mantissa, truncated toward zero. The callers pass
// lengths already limited to the page, so the result fits.
std::int16_t lips_dots(double inches) {
    return static_cast<std::int16_t>(static_cast<long double>(inches) /
                                     static_cast<long double>(lips_unit));
}

double lips_round_hundredths(double v) {
    return std::floor(v * 100.0 + 0.5) / 100.0;
}

int lips_abs(int v) {
    return v < 0 ? -v : v;
}

int lips_distance(int x, int y) {
    int dx = lips_abs(lips.pen_x - x), dy = lips_abs(lips.pen_y - y);
    return dx > dy ? dx : dy;
}

// The three checks of a plot size (rounded inches) against the margins (inches), in the order
// of their messages. True when the size is refused; `text` then holds the message.
bool lips_size_rejected(double width, double height, double left, double top, std::string& text) {
    double max_height =
        lips_round_hundredths(lips.landscape ? lips_short_side - top : lips_long_side - top);
    double max_width =
        lips_round_hundredths(lips.portrait ? lips_short_side - left : lips_long_side - left);
    char message[80];
    if (width < lips_size_min || width > max_width) {
        std::snprintf(message, sizeof message, "width outside valid range 0.1 to %2.3f\n",
                      max_width);
    } else if (height < lips_size_min || height > max_height) {
        std::snprintf(message, sizeof message, "height outside valid range 0.1 to %2.3f\n",
                      max_height);
    } else if (width + left > lips_short_side && height + top > lips_short_side) {
        std::snprintf(message, sizeof message, "either width or height must be reduced\n");
    } else {
        return false;
    }
    text = message;
    return true;
}

// Reads the orientation answer: a p (either case) anywhere selects portrait, otherwise an l
// selects landscape, anything else keeps the offered orientation.
void lips_ask_orientation() {
    std::printf("Portrait or landscape orientation? ('p' or 'l', default %c): ",
                lips.portrait ? 'p' : 'l');
    std::string answer;
    console_read_answer(answer);
    if (answer.find_first_of("pP") != std::string::npos) {
        lips.portrait = 1;
    } else if (answer.find_first_of("lL") != std::string::npos) {
        lips.portrait = 0;
    }
    lips.landscape = lips.portrait ? 0 : 1;
}

// Margins in inches, asked until they leave room for a plot. Besides the range and the 8.25-inch
// checks, margins that leave no room for the smallest plot (0.1 by 0.1 inch) under the size
// checks are refused with the same message: the size question could never be answered.
void lips_ask_margins(double& left, double& top) {
    for (;;) {
        if (lips.ask_margins) {
            std::printf("\nEnter left and top margin in inches \n");
            std::printf("                                 (default %5.3f and %5.3f): ", left, top);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) scan_two_reals(answer, left, top);
        }
        std::string unused;
        if (left < 0 || left > lips_margin_max) {
            std::printf("left margin outside valid range 0-10.75\n");
        } else if (top < 0 || top > lips_margin_max) {
            std::printf("top margin outside valid range 0-10.75\n");
        } else if ((lips.portrait && left > lips_no_room_margin) ||
                   (lips.landscape && top > lips_no_room_margin) ||
                   (left > lips_no_room_margin && top > lips_no_room_margin) ||
                   lips_size_rejected(lips_size_min, lips_size_min, left, top, unused)) {
            std::printf("no room left for plot!\n");
        } else {
            return;
        }
        // The offered margins always leave room, so an ended input gets through on them.
        lips.ask_margins = 1;
        left = lips_offered_left;
        top = lips_offered_top;
    }
}

// The size offered after a rejected one (inches), from the first rule that applies.
void lips_offered_size(double left, double top, double& width, double& height) {
    if (!lips.portrait && top < 7.375) {
        height = 8.5 - top - 1.125;
        width = left < 9.5 ? 11.0 - left - 1.5 : 11.0 - left;
    } else if (!lips.landscape && left < 7.375) {
        width = 7.375 - left;
        height = top < 9.5 ? 11.0 - top - 1.5 : 11.0 - top;
    } else if (!lips.portrait && top < lips_short_side) {
        height = lips_short_side - top;
        width = lips_long_side - left;
    } else {
        height = lips_long_side - top;
        width = lips_short_side - left;
    }
}

// Plot size in inches (rounded to hundredths), asked until it fits beside the margins.
void lips_ask_size(double left, double top, double& width, double& height) {
    for (;;) {
        if (lips.ask_size) {
            std::printf("\nEnter width and height of plot area in inches \n");
            if (!lips.portrait) {
                std::printf("maximum for landscape orientation, %5.3f by %5.3f\n",
                            lips_long_side - left, lips_short_side - top);
            }
            if (!lips.landscape) {
                std::printf("maximum for portrait orientation,  %5.3f by %5.3f\n",
                            lips_short_side - left, lips_long_side - top);
            }
            std::printf("                                 (default, %5.3f by %5.3f): ", width,
                        height);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) {
                scan_two_reals(answer, width, height);
            }
        }
        width = lips_round_hundredths(width);
        height = lips_round_hundredths(height);
        std::string message;
        if (!lips_size_rejected(width, height, left, top, message)) return;
        std::fputs(message.c_str(), stdout);

        double offered_width = width, offered_height = height;
        lips_offered_size(left, top, offered_width, offered_height);
        // The offer depends on the margins alone; once it has been refused too, an ended input
        // would only repeat the refusal.
        if (console_input_ended() && lips_round_hundredths(offered_width) == width &&
            lips_round_hundredths(offered_height) == height) {
            console_give_up();
        }
        lips.ask_size = 1;
        width = offered_width;
        height = offered_height;
    }
}

// Writes a text run: bytes outside 32..126 become blanks.
void lips_text_run(std::string run) {
    for (char& c : run) {
        if (c < 32 || c > 126) c = ' ';
    }
    lips.page_has_content = 1;
    lips_write("TEXT '%s', E;\n", run.c_str());
}

}  // namespace

void dev_open(std::int16_t) {
    lips = LipsState{};  // every opening starts from the built-in settings

    const cfg_param table[] = {
        cfg_value('o', &lips.ask_margins, lips.margins),
        cfg_ask_only('r', &lips.ask_margins),
        cfg_ask_only('d', &lips.ask_margins),
        cfg_value('s', &lips.ask_size, lips.size),
        cfg_ask_only('w', &lips.ask_size),
        cfg_ask_only('h', &lips.ask_size),
        cfg_yes_no('p', &lips.ask_orientation, lips.portrait),
        cfg_yes_no('l', &lips.ask_orientation, lips.landscape),
        cfg_value('f', &lips.ask_file, lips.output_name),
    };
    // The name read stays in the description, the default one too.
    device.dev_config_file = cfg_read_device_file(device.dev_config_file, table, "VECTOLI.CFG");

    std::optional<std::string> configured;
    if (!lips.output_name.empty()) configured = lips.output_name;
    lips.out = select_output(".li", configured, lips.ask_file, dev_line_ends::cr_lf);
    lips.batch.out = lips.out;
    lips.output_open = 1;

    const char* environment_setup = std::getenv("PLOT_SETUP");
    std::string setup = environment_setup ? environment_setup : "DAF; DAM; UNIT D; SCF; FONT 2;";
    expand_setup_escapes(setup);
    lips_write("(O] %s\n", setup.c_str());

    if (lips.ask_orientation) lips_ask_orientation();

    double left = lips.margins[0], top = lips.margins[1];
    lips_ask_margins(left, top);
    // 1. left margin 2. top margin, both in dots
    lips_write("SLM %f; STM %f;\n", left / lips_unit, top / lips_unit);

    double width = lips.size[0], height = lips.size[1];
    lips_ask_size(left, top, width, height);

    if (height < lips_size_min) height = lips_size_min;
    if (width < lips_size_min) {
        width = lips_size_min;
    } else if (width + left > lips_long_side) {
        width = lips_long_side - left;
    }
    if (lips.landscape) {
        // 1. landscape page orientation 2. select font 3
        lips_write("SPO L; FONT 3;");
        if (height + top > lips_no_room_margin) height = lips_no_room_margin - top;
    } else if (height + top > lips_long_side) {
        height = lips_long_side - top;
    }

    device.dev_width = lips_dots(width);
    device.dev_height = lips_dots(height);
    set_aspect_longer_side();
}

// Colour is not available on this printer.
void dev_select_color(std::int16_t) {}

// Every call writes the width, also an unchanged one.
static void lips_line_width(std::int16_t w) {
    int dots = 3 * w;
    if (dots < 3) dots = 3;
    if (dots > 64) dots = 64;
    lips_write("SPD %d;\n", dots);
}

// Starts from the end nearer to the pen (a tie keeps the given order), so that connected lines
// become one MAP and a chain of DAPs. Marker strokes may lie outside the area: coordinates are
// written as they come, neither turned nor clamped.
static std::int16_t lips_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    int d1 = lips_distance(x1, y1);
    int d2 = lips_distance(x2, y2);
    if (d2 < d1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(d1, d2);
    }
    lips.page_has_content = 1;
    if (d1 != 0) lips_write_point("MAP ", x1, y1, ";");
    lips_write_point("DAP ", x2, y2, ";\n");
    lips.pen_x = x2;
    lips.pen_y = y2;
    return x2;
}

// Only the move is clamped into the drawing area; the printer's y grows downward as ours does.
void dev_move(dev_coord x, dev_coord y) {
    if (x < 0) x = 0;
    if (x > device.dev_width - 1) x = static_cast<dev_coord>(device.dev_width - 1);
    if (y < 0) y = 0;
    if (y > device.dev_height - 1) y = static_cast<dev_coord>(device.dev_height - 1);
    if (x == lips.pen_x && y == lips.pen_y) return;
    lips.page_has_content = 1;
    lips_write_point("MAP ", x, y, ";");
    lips.pen_x = x;
    lips.pen_y = y;
}

// The string is lent: it is read, never changed. Apostrophes and line feeds need commands of
// their own, since the text command quotes its run in apostrophes.
static void lips_text(const char* s) {
    std::string run;
    for (const char* p = s; *p; ++p) {
        char c = static_cast<char>(static_cast<unsigned char>(*p) & 0x7f);
        if (c == '\'' || c == '\n') {
            if (!run.empty()) lips_text_run(run);
            run.clear();
            if (c == '\'') {
                // The apostrophe is printed, so the page has content.
                lips.page_has_content = 1;
                lips_write("TEXT \"'\", E;");  // the apostrophe quoted in double quotes
            } else {
                lips_write("TEXT '', N;");  // an empty run, then a new line
            }
            continue;
        }
        // A byte whose low seven bits are 0 starts a run of its own (as a blank).
        if ((c == 0 && !run.empty()) || run.size() == lips_text_run_max) {
            lips_text_run(run);
            run.clear();
        }
        run.push_back(c);
    }
    if (!run.empty()) lips_text_run(run);
    lips.pen_x = lips_pen_invalid;
    lips.pen_y = lips_pen_invalid;
}

void dev_end_picture() {
    if (lips.page_has_content) lips_write("PAGE;\n");
    lips.page_has_content = 0;
}

void dev_close() {
    if (!lips.output_open) return;
    dev_end_picture();
    // Hands the printer back as it was: portrait page, inch units, then RPF and EXIT end the
    // vector session.
    lips_write("SPO P; UNIT I; RPF; EXIT;");
    batch_close_output(lips.batch, lips.out);
    lips.output_open = 0;
}

DeviceDescription device = {
    .dev_name = "CIE LIPS 10",
    .dev_version = "1.31",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 3060,
    .dev_height = 792,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = lips_draw_line,
    .dev_text = lips_text,
    .dev_line_style = nullptr,
    .dev_line_width = lips_line_width,
};
