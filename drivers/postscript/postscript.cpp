// PostScript driver: a one-page PostScript file for a US letter sheet (8.5 by 11 inches).
//
// Device unit 1/300 inch. The contract's device points (y down from the top of the drawing area)
// are turned to y up, origin at the BOTTOM LEFT corner of the drawing area, and written in the
// file's own drawing unit of 1/1000 inch: u becomes (u * 10) / 3. The page setup of the file
// translates (and in landscape rotates) the origin to the plot area's lower left corner.
//
// dev_open holds the setup dialogue (orientation, margins, plot size), fixes the drawing area and
// writes the prologue and page setup; the drawing operations write moveto/lineto paths that are
// stroked in batches, and dev_close writes the trailer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/dash_patterns.h"
#include "drivers/shared/output_batch.h"

namespace {

// The driver's one state record: the settings that the configuration file may change, and the
// drawing state that mirrors what the file has been told.
struct PostScriptState {
    // Settings. Each ask flag guards one question of the dialogue.
    std::int16_t ps_ask_margins = 1;
    std::int16_t ps_ask_size = 1;
    std::int16_t ps_ask_orientation = 1;
    std::int16_t ps_ask_file = 0;
    double ps_left_margin = 1.5;   // inches, from the left edge of the page as the plot is viewed
    double ps_top_margin = 1.125;  // inches, from the top edge as the plot is viewed
    double ps_plot_width = 8.0;    // inches
    double ps_plot_height = 6.25;  // inches
    // Independent flags: both clear means either orientation is acceptable.
    std::int16_t ps_portrait = 0;
    std::int16_t ps_landscape = 0;
    std::string ps_output_name;  // output file or device; empty: none configured

    // Drawing state.
    std::FILE* ps_out = stdout;
    // Where the PostScript current point is, in device units with y already turned upward.
    // (0, 0) matches the moveto of the page setup; ps_pen_unknown after a text. Held in 32 bits
    // because marker strokes may lie outside the drawing area, where y turned upward can leave
    // the 16-bit range.
    std::int32_t ps_pen_x = 0;
    std::int32_t ps_pen_y = 0;
    std::int16_t ps_path_count = 0;  // segments drawn since the path was last stroked
    std::int16_t ps_has_output = 0;  // something was drawn since the last trailer
    std::int16_t ps_line_style = 1;  // dash style in force as last sent, 0 solid
    std::int16_t ps_line_width = 3;  // line width in force, device units (the prologue's 10/1000)

    // The drawing commands not yet handed to ps_out. It always writes to the stream in force:
    // it is flushed before the stream changes, and while the stream is the standard output
    // (before dev_open and after dev_close, when no later end of the picture may come) each
    // operation hands its commands on at once.
    OutputBatch ps_batch = {stdout, 0, {}};
};

PostScriptState state;

// A pen position no segment can start at: the next segment begins with an explicit moveto.
constexpr std::int32_t ps_pen_unknown = -2000;

// Page geometry, inches.
constexpr double ps_sheet_short = 8.5;
constexpr double ps_sheet_long = 11.0;
constexpr double ps_printable_long = 10.75;
constexpr double ps_printable_short = 8.15;
constexpr double ps_margin_limit = 8.25;  // largest margin that leaves room across the short side
constexpr double ps_min_side = 0.1;
constexpr double ps_default_left = 1.5;
constexpr double ps_default_top = 1.125;
// The device unit as the division constant; it lies slightly above 1/300, so whole multiples of
// 1/300 inch come out one unit short (8.0 inches give 2399 units).
constexpr double ps_unit = 0.0033333333333333335;
constexpr double ps_cm_per_inch = 2.54;

// Drawing units (1/1000 inch) of a device coordinate.
long ps_coord(std::int32_t u) {
    return static_cast<long>(u * 10 / 3);
}

// A device y turned upward.
std::int32_t ps_flip(std::int32_t y) {
    return device.dev_height - 1 - y;
}

// Inches to device units: a quotient with a 64-bit mantissa, truncated toward zero.
std::int16_t ps_units(double inches) {
    long double units = static_cast<long double>(inches) / static_cast<long double>(ps_unit);
    return static_cast<std::int16_t>(std::clamp(units, 1.0L, 32767.0L));
}

// Makes the batch write to `out` from now on, after handing it what was written before.
void ps_set_stream(std::FILE* out) {
    batch_flush(state.ps_batch);
    state.ps_out = out;
    state.ps_batch.out = out;
}

// The end of a drawing operation: on the standard output nothing may end the picture later, so
// the commands go on at once.
void ps_operation_done() {
    if (state.ps_out == stdout) batch_flush(state.ps_batch);
}

template <std::size_t N>
void ps_put(const char (&text)[N]) {
    batch_put(state.ps_batch, text, N - 1);
}

// The command "X Y m \n" (op 'm') or "X Y l \n" (op 'l') for a point in device units, y upward.
void ps_put_point(std::int32_t x, std::int32_t y, char op) {
    char* p = batch_room(state.ps_batch, 2 * 20 + 5);
    p = batch_digits(p, ps_coord(x));
    *p++ = ' ';
    p = batch_digits(p, ps_coord(y));
    *p++ = ' ';
    *p++ = op;
    *p++ = ' ';
    *p++ = '\n';
    batch_commit(state.ps_batch, p);
}

// An integer followed by `after`.
void ps_put_int(int value, const char* after) {
    char* p = batch_room(state.ps_batch, 20);
    batch_commit(state.ps_batch, batch_digits(p, value));
    batch_put(state.ps_batch, after);
}

double ps_round_hundredths(double x) {
    return std::floor(x * 100 + 0.5) / 100;
}

// Reads the configuration file into the settings.
void ps_read_config() {
    // The reader stores the two values of "o" and "s" into consecutive elements.
    double margins[2] = {state.ps_left_margin, state.ps_top_margin};
    double size[2] = {state.ps_plot_width, state.ps_plot_height};
    const cfg_param ps_params[] = {
        cfg_value('o', &state.ps_ask_margins, margins),
        cfg_ask_only('r', &state.ps_ask_margins),
        cfg_ask_only('d', &state.ps_ask_margins),
        cfg_value('s', &state.ps_ask_size, size),
        cfg_ask_only('w', &state.ps_ask_size),
        cfg_ask_only('h', &state.ps_ask_size),
        cfg_yes_no('p', &state.ps_ask_orientation, state.ps_portrait),
        cfg_yes_no('l', &state.ps_ask_orientation, state.ps_landscape),
        cfg_value('f', &state.ps_ask_file, state.ps_output_name),
    };
    // The name read stays in the description, the default one too.
    device.dev_config_file = cfg_read_device_file(device.dev_config_file, ps_params, "VECTOPS.CFG");
    state.ps_left_margin = margins[0];
    state.ps_top_margin = margins[1];
    state.ps_plot_width = size[0];
    state.ps_plot_height = size[1];
}

// Chooses, announces and creates the output file; ends the run when it cannot be created.
void ps_open_output() {
    std::string name = state.ps_output_name;
    if (name.empty()) {
        // An empty PLOT_PORT names nothing that could be opened: it counts as not set.
        const char* port = std::getenv("PLOT_PORT");
        if (port && *port) name = port;
    }
    if (!name.empty()) {
        state.ps_ask_file = 0;
    } else {
        name = default_output_name.substr(0, 76);
        name = name.substr(0, name.find('.')) + ".ps";
    }
    if (state.ps_ask_file) {
        std::printf("Enter output file (default %s): ", name.c_str());
        std::string answer;
        if (console_read_answer(answer) && !answer.empty()) name = answer;
    } else {
        std::printf("\noutput written to %s\n", name.c_str());
    }
    std::FILE* out = dev_create_output(name);
    if (!out) {
        std::printf("can't open output file %s", name.c_str());
        std::exit(1);
    }
    ps_set_stream(out);
}

void ps_orientation_dialogue() {
    if (!state.ps_ask_orientation) return;
    std::printf("Portrait or landscape orientation? ('p' or 'l', default %c): ",
                state.ps_portrait ? 'p' : 'l');
    std::string answer;
    console_read_answer(answer);
    if (answer.find_first_of("pP") != std::string::npos) {
        state.ps_portrait = 1;
    } else if (answer.find_first_of("lL") != std::string::npos) {
        state.ps_portrait = 0;
    }
    state.ps_landscape = !state.ps_portrait;
}

// The largest plot for the margins, inches, rounded to hundredths.
void ps_size_limits(double left, double top, double& max_width, double& max_height) {
    max_width = (state.ps_portrait ? ps_printable_short : ps_printable_long) - left;
    max_height = (state.ps_landscape ? ps_printable_short : ps_printable_long) - top;
    max_height = ps_round_hundredths(max_height);
    max_width = ps_round_hundredths(max_width);
}

// Rounds the size to hundredths and checks it against the page; writes the message and returns
// false when it does not fit. `quiet` only checks.
bool ps_size_fits(double left, double top, double& width, double& height, bool quiet) {
    double max_width, max_height;
    ps_size_limits(left, top, max_width, max_height);
    height = ps_round_hundredths(height);
    width = ps_round_hundredths(width);
    if (width < ps_min_side || width > max_width) {
        if (!quiet) std::printf("width outside valid range 0.1 to %2.3f\n", max_width);
        return false;
    }
    if (height < ps_min_side || height > max_height) {
        if (!quiet) std::printf("height outside valid range 0.1 to %2.3f\n", max_height);
        return false;
    }
    if (width + left > ps_printable_short && height + top > ps_printable_short) {
        if (!quiet) std::fputs("either width or height must be reduced\n", stdout);
        return false;
    }
    return true;
}

// The margins message, or null when the margins are acceptable. Margins that leave no room for
// the smallest plot (0.1 by 0.1 inch) are refused here too: no answer to the size question
// could ever be accepted with them.
const char* ps_margins_message(double left, double top) {
    const bool portrait = state.ps_portrait, landscape = state.ps_landscape;
    if (left < 0 || left > ps_printable_long) return "left margin outside valid range 0-10.75\n";
    if (top < 0 || top > ps_printable_long) return "top margin outside valid range 0-10.75\n";
    if ((portrait && left > ps_margin_limit) || (landscape && top > ps_margin_limit) ||
        (left > ps_margin_limit && top > ps_margin_limit)) {
        return "no room left for plot!\n";
    }
    double width = ps_min_side, height = ps_min_side;
    if (!ps_size_fits(left, top, width, height, /*quiet=*/true)) return "no room left for plot!\n";
    return nullptr;
}

// Asks for the margins until they are acceptable; a refused answer brings back the built-in
// margins, which are always acceptable, so the loop ends once the input has ended.
void ps_margins_dialogue(double& left, double& top) {
    for (;;) {
        if (state.ps_ask_margins) {
            std::fputs("\nEnter left and top margin in inches \n", stdout);
            std::printf("                      (default %5.3f and %5.3f): ", left, top);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) {
                scan_two_reals(answer, left, top);
            }
        }
        const char* message = ps_margins_message(left, top);
        if (!message) return;
        std::fputs(message, stdout);
        state.ps_ask_margins = 1;
        left = ps_default_left;
        top = ps_default_top;
    }
}

// A new size to offer after a refused one.
void ps_propose_size(double left, double top, double& width, double& height) {
    const bool portrait = state.ps_portrait, landscape = state.ps_landscape;
    if (!portrait && top < 7.375) {
        height = ps_sheet_short - top - 1.125;
        width = left < 9.5 ? ps_sheet_long - left - 1.5 : ps_sheet_long - left;
    } else if (!landscape && left < 7.375) {
        width = 7.375 - left;
        height = top < 9.5 ? ps_sheet_long - top - 1.5 : ps_sheet_long - top;
    } else if (!portrait && top < ps_printable_short) {
        height = ps_printable_short - top;
        width = ps_printable_long - left;
    } else {
        height = ps_printable_long - top;
        width = ps_printable_short - left;
    }
}

// Asks for the plot size until it fits. When the input has ended and the size just refused was
// our own proposal, the next question would offer the same proposal again and get no answer:
// the dialogue gives up.
void ps_size_dialogue(double left, double top, double& width, double& height) {
    for (;;) {
        if (state.ps_ask_size) {
            std::fputs("\nEnter width and height of plot area in inches \n", stdout);
            if (!state.ps_portrait) {
                std::printf("maximum for landscape orientation, %5.3f by %5.3f\n",
                            ps_printable_long - left, ps_printable_short - top);
            }
            if (!state.ps_landscape) {
                std::printf("maximum for portrait orientation,  %5.3f by %5.3f\n",
                            ps_printable_short - left, ps_printable_long - top);
            }
            std::printf("                         (default, %5.3f by %5.3f): ", width, height);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) {
                scan_two_reals(answer, width, height);
            }
        }
        if (ps_size_fits(left, top, width, height, /*quiet=*/false)) return;
        double proposed_width = width, proposed_height = height;
        ps_propose_size(left, top, proposed_width, proposed_height);
        if (console_input_ended() && ps_round_hundredths(proposed_width) == width &&
            ps_round_hundredths(proposed_height) == height) {
            console_give_up();
        }
        width = proposed_width;
        height = proposed_height;
        state.ps_ask_size = 1;
    }
}

// Writes the file from its first line to the end of the page setup.
void ps_write_prologue(double left, double top, double width, double height) {
    std::FILE* out = state.ps_out;
    const bool portrait = state.ps_portrait;
    std::fputs(
        "%!PS-Adobe-2.0\n"
        "%%Creator: ORBEL PostScript driver\n"
        "%%Title:   VECTO PostScript Output\n"
        "%%BoundingBox: 0 0 612 792\n"
        "%%Pages: 1\n"
        "%%EndComments\n"
        "%\n"
        "% VECTO PostScript driver version 1.46\n"
        "%\n"
        "% This file is a printout from VECTO intended for a PostScript printer. \n"
        "% It was written by the PostScript driver of ORBEL, which plots three-\n"
        "% dimensional vector data together with a sphere. The drawing below is\n"
        "% made of moveto and lineto paths and labels in a coordinate system of\n"
        "% 1/1000 inch whose origin is the lower left corner of the plot area,\n"
        "% using the one-letter abbreviations that the prologue defines.\n"
        "%\n"
        "% The file includes the structure comments that a label-adding tool\n"
        "% requires, so such a tool can be used to add labels to the plot.\n"
        "%\n"
        "% ------------------------ Prologue  -------------------------------\n"
        "%   A tool that converts typeset documents to PostScript can find the\n"
        "%   part of this plot to incorporate into a document by the structure\n"
        "%   comment that follows; the plot extends from it to the matching end\n"
        "%   comment after the drawing.\n"
        "%begin(plot)\n"
        "\n"
        "%Abbreviations\n"
        "/cpt  /currentpoint   load   def\n"
        "/l    /lineto         load   def\n"
        "/m    /moveto         load   def\n"
        "/sd   /setdash        load   def\n"
        "/sf   /setfont        load   def\n"
        "/sg   /setgray        load   def\n"
        "/st   /stroke         load   def\n"
        "\n"
        "/inch { 72 mul } def\n"
        "/linethick 10 def     %default line thickness\n"
        "\n",
        out);

    // Geometry block. Landscape turns the page: the plot's left margin is then measured from the
    // bottom edge of the sheet and its top margin from the left edge.
    const double w_in = device.dev_width * ps_unit, h_in = device.dev_height * ps_unit;
    double right, bottom;
    if (portrait) {
        std::fprintf(out, "/setorigin { %3.3f inch %3.3f inch translate \n", left,
                     ps_sheet_long - height - top);
        right = ps_sheet_short - width - left;
        bottom = ps_sheet_long - height - top;
    } else {
        std::fprintf(out, "/setorigin { %3.3f inch %3.3f inch translate \n", top + height, left);
        std::fputs("             90 rotate \n", out);
        right = ps_sheet_long - width - left;
        bottom = ps_sheet_short - height - top;
    }
    std::fputs("             0 0 m  } def \n\n", out);
    std::fprintf(out, portrait ? "%% portrait orientation\n\n" : "%% landscape orientation\n\n");
    std::fprintf(out, "%%   left margin: %4.3f in = %5.2f cm\n", left, left * ps_cm_per_inch);
    std::fprintf(out, "%%    plot width: %4.3f in = %5.2f cm = %5d pixels\n", w_in,
                 w_in * ps_cm_per_inch, device.dev_width);
    std::fprintf(out, "%%  right margin: %4.3f in = %5.2f cm\n\n", right, right * ps_cm_per_inch);
    std::fprintf(out, "%%    top margin: %4.3f in = %5.2f cm\n", top, top * ps_cm_per_inch);
    std::fprintf(out, "%%   plot height: %4.3f in = %5.2f cm = %5d pixels\n", h_in,
                 h_in * ps_cm_per_inch, device.dev_height);
    std::fprintf(out, "%% bottom margin: %4.3f in = %5.2f cm\n", bottom, bottom * ps_cm_per_inch);

    // Setup block: 1. font 2. page state saved 3. origin, 1/1000-inch scale and default width
    // 4. solid black lines.
    std::fputs(
        "\n"
        "%FontDefinitions\n"
        "/font0 /Helvetica-Bold findfont 181 scalefont def\n"
        "%EndFonts\n"
        "%%EndProlog\n"
        "%%BeginSetup\n"
        "gsave\n"
        "statusdict /jobname (VECTO) put\n"
        "statusdict /waittimeout 30 put\n"
        "newpath\n"
        "setorigin\n"
        "0.072 0.072 scale                % set scale to 1/1000 inch\n"
        "linethick setlinewidth\n"
        "%%EndSetup\n"
        "%StartLabels\n"
        "%EndLabels\n"
        "\n"
        "%StartGraph\n"
        "[] 0 sd \n"
        "0 sg \n",
        out);
    std::fprintf(out, "%% initialization complete\n");
}

// Contract operations reached through the device description.

std::int16_t ps_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    std::int32_t ax = x1, ay = ps_flip(y1), bx = x2, by = ps_flip(y2);
    std::int32_t d1 = std::max(std::abs(state.ps_pen_x - ax), std::abs(state.ps_pen_y - ay));
    std::int32_t d2 = std::max(std::abs(state.ps_pen_x - bx), std::abs(state.ps_pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(x1, x2);
        d1 = d2;
    }
    state.ps_has_output = 1;
    ++state.ps_path_count;
    if (d1 != 0) {
        if (state.ps_path_count > 100) {
            ps_put("st \n");
            state.ps_path_count = 0;
        }
        ps_put_point(ax, ay, 'm');
    } else if (state.ps_path_count > 100) {
        // stroke and keep the current point, so the path continues from it
        ps_put("cpt st m\n");
        state.ps_path_count = 0;
    }
    ps_put_point(bx, by, 'l');
    state.ps_pen_x = bx;
    state.ps_pen_y = by;
    ps_operation_done();
    return x2;
}

void ps_text(const char* s) {
    if (s[std::strspn(s, " \t\n\v\f\r")] == '\0') return;
    state.ps_has_output = 1;
    // 1. stroke the path so far, keeping the current point 2. select the font 3. show the string
    ps_put("cpt st m\nfont0 sf (");
    for (const char* p = s; *p; ++p) {
        char* out = batch_room(state.ps_batch, 2);
        if (*p == '\\' || *p == '(' || *p == ')') *out++ = '\\';
        *out++ = *p;
        batch_commit(state.ps_batch, out);
    }
    ps_put(") show \n");
    ps_operation_done();
    // The text has moved the current point by an amount only the printer knows.
    state.ps_pen_x = ps_pen_unknown;
    state.ps_pen_y = ps_pen_unknown;
}

void ps_line_style(std::int16_t style) {
    if (style <= 0) {
        if (state.ps_line_style == 0) return;
        state.ps_has_output = 1;
        ps_put("cpt st m\n[] 0 sd  % solid line\n");
        state.ps_line_style = 0;
        ps_operation_done();
        return;
    }
    style = std::min<std::int16_t>(style, dash_style_count);
    if (style == state.ps_line_style) return;
    state.ps_has_output = 1;
    ps_put("cpt st m\n[");
    // Each dash and gap is lengthened by the line width in force, in 15/1000-inch steps.
    for (int steps : dash_pattern_steps(style, state.ps_line_width))
        ps_put_int(steps * 15, " ");
    ps_put("] 0 sd\n");
    state.ps_line_style = style;
    ps_operation_done();
}

void ps_line_width(std::int16_t width) {
    int units = std::clamp(3 * static_cast<int>(width), 3, 64);
    if (units == state.ps_line_width) return;
    ps_put("cpt st m\n");
    ps_put_int(units * 10 / 3, " setlinewidth\n");
    state.ps_line_width = static_cast<std::int16_t>(units);
    ps_operation_done();
}

}  // namespace

// Contract operations called by name, in call order.

void dev_open(std::int16_t) {
    ps_read_config();
    ps_open_output();
    ps_orientation_dialogue();

    // The margins and size decided here belong to this run only.
    double left = state.ps_left_margin, top = state.ps_top_margin;
    ps_margins_dialogue(left, top);
    double width = state.ps_plot_width, height = state.ps_plot_height;
    ps_size_dialogue(left, top, width, height);

    // Keep the plot on the sheet.
    if (width + left > ps_sheet_long) width = ps_sheet_long - left;
    if (state.ps_landscape && height + top > ps_printable_short) {
        height = ps_printable_short - top;
    } else if (!state.ps_landscape && height + top > ps_sheet_long) {
        height = ps_sheet_long - top;
    }

    device.dev_width = ps_units(width);
    device.dev_height = ps_units(height);
    if (state.ps_portrait) {
        device.dev_aspect_x = static_cast<double>(device.dev_width) / device.dev_height;
        device.dev_aspect_y = 1.0;
    } else {
        device.dev_aspect_x = 1.0;
        device.dev_aspect_y = static_cast<double>(device.dev_height) / device.dev_width;
    }
    ps_write_prologue(left, top, width, height);
}

void dev_select_color(std::int16_t) {}

void dev_move(dev_coord x, dev_coord y) {
    std::int32_t px = std::clamp<std::int32_t>(x, 0, device.dev_width - 1);
    std::int32_t py = std::clamp<std::int32_t>(ps_flip(y), 0, device.dev_height - 1);
    if (px == state.ps_pen_x && py == state.ps_pen_y) return;
    state.ps_has_output = 1;
    ps_put_point(px, py, 'm');
    state.ps_pen_x = px;
    state.ps_pen_y = py;
    ps_operation_done();
}

void dev_end_picture() {
    batch_flush(state.ps_batch);
    if (state.ps_has_output) {
        // 1. stroke the last path 2. end markers of the graph and the plot 3. print the page and
        // restore the state saved by the page setup 4. end of document.
        std::fprintf(state.ps_out,
                     "stroke \n%%EndGraph\n%%end(plot)\n showpage grestore\n%%%%Trailer\n");
    }
    state.ps_has_output = 0;
}

void dev_close() {
    batch_flush(state.ps_batch);
    if (state.ps_out != stdout) {
        dev_end_picture();
        dev_close_output(state.ps_out);
    }
    ps_set_stream(stdout);
}

DeviceDescription device = {
    .dev_name = "PostScript",
    .dev_version = "1.46",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = ps_draw_line,
    .dev_text = ps_text,
    .dev_line_style = ps_line_style,
    .dev_line_width = ps_line_width,
};
