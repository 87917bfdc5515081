// The terminal: pictures drawn on the controlling terminal, as images on a terminal that shows
// them (by the kitty graphics protocol or as sixel images), else in Unicode braille characters.
//
// Which: the configuration key p ("braille", "sixel", "kitty" or "auto", the default). With
// "auto" the driver asks the terminal at dev_open (drivers/tty/terminal_query.h) and draws kitty
// images when the kitty graphics query is answered OK, else sixel images when the answer to the
// device attributes request names sixel graphics, else braille; a terminal that does not answer
// within query_wait_ms gets braille. Images asked for by name are drawn unless the terminal
// answers without them: it then gets braille, and the message line says why.
//
// Each way of drawing is a room with one table of operations (drivers/tty/mode.h), chosen here
// once at dev_open; the contract operations forward to it:
// - braille (drivers/tty/cells.h): device unit one braille dot. The drawing area is the whole
//   terminal as it is when the device is opened, less its last line, which is left to the
//   program's messages; it stays that size for the run (the view's normalized space is fixed once
//   from the aspect factors). After a resize the canvas is shown again at once, cut to what the
//   terminal then shows.
// - pixels (drivers/tty/pixels.h): device unit 1/300 inch, images sent by a protocol of their own
//   (drivers/tty/sixel_image.h, drivers/tty/kitty_image.h), drawn anew at once after a resize.
// Where the terminal reports the mouse (configuration key n keeps it off), a drag turns and raises
// the view and the wheel zooms it, as moves of the view by any amount (the key source below).
// The terminal itself, its alternate screen and its restoring on every way out are
// drivers/tty/terminal.h. The output goes to the controlling terminal (/dev/tty), so the standard
// output may be redirected. SIGPIPE is ignored: the standard output may be a pipe that closes,
// and its write error is reported at the end instead.
#include "drivers/tty/tty.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "device/config.h"
#include "device/device.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "device/scan_codes.h"
#include "drivers/shared/shared.h"
#include "drivers/tty/cells.h"
#include "drivers/tty/kitty_image.h"
#include "drivers/tty/mode.h"
#include "drivers/tty/pixels.h"
#include "drivers/tty/sixel_image.h"
#include "drivers/tty/terminal.h"
#include "drivers/tty/terminal_query.h"

namespace {

// How long the terminal has to answer at dev_open; it answers at once when it is on this machine,
// and within a few tens of milliseconds over a network. When the configuration asks for
// images the terminal is known to answer, and a slow connection gets longer, so that no answer
// comes after the wait, when it would be read as keys.
constexpr int query_wait_ms = 400;
constexpr int sixel_query_wait_ms = 2000;

// The operations of a closed device: nothing to draw on.
void closed_select_color(std::int16_t) {}
std::int16_t closed_draw_line(dev_coord, dev_coord, dev_coord x2, dev_coord) {
    return x2;
}
void closed_text(const char*) {}
void closed_end_picture(bool) {}
void closed_show() {}
void closed_key_found() {}
bool closed_redraw() {
    return true;
}
bool closed_answer(const std::string&, bool&) {
    return false;
}
void closed_close() {}

const TtyMode closed_mode = {
    .select_color = closed_select_color,
    .draw_line = closed_draw_line,
    .move = cells_move,
    .text = closed_text,
    .end_picture = closed_end_picture,
    .show = closed_show,
    .key_found = closed_key_found,
    .redraw = closed_redraw,
    .answer = closed_answer,
    .close = closed_close,
};

// The driver's one state record: the configuration and the way of drawing.
struct TtyState {
    std::int16_t monochrome = 0;  // configuration key m
    std::string picture_setting;  // configuration key p: "braille", "sixel", "kitty", "auto"
    const TtyMode* mode = &closed_mode;

    bool watch_resize = false;  // a resize is waited for beside the keys
    bool resized = false;       // the size changed and was taken before the next picture
    std::deque<int> queued;     // keys read from the keyboard, not yet given
    int last_given = -1;        // the code the key source gave last
    // The moves of the pairs 0, scan::view_move in `queued`, in order; the first is handed over
    // after its pair has been read.
    std::deque<ViewMove> moves;
    bool move_due = false;  // the pair of the first of `moves` has been read

    std::int16_t no_mouse = 0;   // configuration key n: the mouse is not reported
    bool dragging = false;       // the first button is held since drag_x, drag_y
    int drag_x = 0, drag_y = 0;  // the pointer's cell (or pixel) as last reported
    // The terminal reports the pointer in pixels (mode 1016, turned on once it said it knows
    // the mode), its cells being cell_width by cell_height pixels as last known.
    bool mouse_in_pixels = false;
    int cell_width = 1, cell_height = 1;
    bool late_answer_told = false;  // the message on a late answer of the terminal was given
};

TtyState tty;

// --- the key source ----------------------------------------------------------------------------

// The driver's key source (device/key_source.h), in front of the keyboard while the device is
// open: it tells the way of drawing when the program waits for a key (a pixel picture is sent
// then) and when a key is found waiting while it draws, and it waits for a change of the
// terminal's size beside the keys. After a resize the mode shows what it can; when the program
// must draw anew the source gives a move of the view by nothing, which the program carries out
// by drawing the view again.
int tty_read_char();
bool tty_key_waiting();
bool tty_take_move(ViewMove* move);
const KeySource tty_keys = {tty_read_char, tty_key_waiting, tty_take_move};

bool keyboard_waiting() {
    keyboard_use_source(nullptr);
    const bool waiting = keyboard_key_waiting();
    keyboard_use_source(&tty_keys);
    return waiting;
}

int keyboard_read() {
    keyboard_use_source(nullptr);
    const int c = keyboard_read_char();
    keyboard_use_source(&tty_keys);
    return c;
}

// True when the last keys queued are the pair of a move not yet read.
bool move_queued_last() {
    const std::size_t n = tty.queued.size();
    return n >= 2 && tty.queued[n - 2] == 0 && tty.queued[n - 1] == scan::view_move &&
           !tty.moves.empty() && !(n == 2 && tty.move_due);
}

// Queues the pair 0, scan::view_move for `move`; a move that follows one not yet read joins it,
// so that a drag faster than the pictures gives one picture for all its reports.
void announce_move(const ViewMove& move) {
    if (move_queued_last()) {
        ViewMove& last = tty.moves.back();
        last.turn_degrees += move.turn_degrees;
        last.raise_steps += move.raise_steps;
        last.zoom *= move.zoom;
        return;
    }
    tty.moves.push_back(move);
    tty.queued.push_back(0);
    tty.queued.push_back(scan::view_move);
}

// The move of the view that a mouse report makes, if any. A drag with the first button turns
// and raises the view as the picture follows the pointer (to the right turns the observer to the
// left, down raises it): a drag across the drawing area's width turns by drag_turn_degrees, one
// down its height raises by drag_raise_steps height steps. A notch of the wheel away from the
// user enlarges by wheel_zoom, towards the user shrinks.
bool mouse_move(const MouseReport& report, ViewMove& move) {
    constexpr double drag_turn_degrees = 360.0;
    constexpr double drag_raise_steps = 12.0;
    constexpr double wheel_zoom = 1.25;
    if ((report.buttons & 64) != 0) {
        if (report.release || (report.buttons & 3) > 1) return false;
        move.zoom = (report.buttons & 3) == 0 ? wheel_zoom : 1.0 / wheel_zoom;
        return true;
    }
    if ((report.buttons & 3) != 0) return false;  // the other buttons do nothing
    const bool moved = (report.buttons & 32) != 0;
    if (report.release || !moved || !tty.dragging) {
        tty.dragging = !report.release;
        tty.drag_x = report.x;
        tty.drag_y = report.y;
        return false;
    }
    const int dx = report.x - tty.drag_x, dy = report.y - tty.drag_y;
    tty.drag_x = report.x;
    tty.drag_y = report.y;
    if (dx == 0 && dy == 0) return false;
    int across = std::max(cells.columns, 1), down = std::max(cells.rows, 1);
    if (tty.mouse_in_pixels) {
        terminal_cell_pixels(tty.cell_width, tty.cell_height);
        across *= tty.cell_width;
        down *= tty.cell_height;
    }
    move.turn_degrees = -dx * drag_turn_degrees / across;
    move.raise_steps = dy * drag_raise_steps / down;
    return true;
}

// The terminal's answer whether it knows the mouse reports in pixels (CSI ? 1016 ; state $ y,
// state 1 or 3 set, 2 reset, 4 permanently reset, 0 unknown): where it does and the size of
// its cells in pixels is known, the reports come in pixels from now on. True when `answer` is
// that answer.
bool take_pixel_report_answer(const std::string& answer) {
    constexpr std::string_view prefix = "\x1b[?1016;";
    if (!answer.starts_with(prefix) || answer.size() != prefix.size() + 3) return false;
    const char state = answer[prefix.size()];
    if ((state == '1' || state == '2' || state == '3') &&
        terminal_cell_pixels(tty.cell_width, tty.cell_height)) {
        if (state == '2') {
            terminal_report_mouse_in_pixels();
            terminal_send();
        }
        tty.mouse_in_pixels = true;
        tty.dragging = false;  // a press reported in cells is no start in pixels
    }
    return true;
}

// Reads the next key of the keyboard into the queue: a character, a pair, or for a mouse report
// the pair of its move; a report that moves nothing (a press, a release) and a late answer of the
// terminal queue nothing.
void queue_next_key() {
    const int c = keyboard_read();
    if (c != 0) {
        tty.queued.push_back(c);
        return;
    }
    const int scan = keyboard_read();
    if (scan == scan::terminal_answer) {
        const std::string answer = keyboard_take_answer();
        if (take_pixel_report_answer(answer)) return;
        bool redraw = false;
        if (tty.mode->answer(answer, redraw)) {
            if (redraw) {
                tty.resized = true;
                announce_move(ViewMove{});
            }
            return;
        }
        // The terminal answered the questions of dev_open after the wait: no key.
        if (!std::exchange(tty.late_answer_told, true)) {
            std::fputs(
                "the terminal answered too late and is drawn on as it was chosen then; on a "
                "slow connection put -p sixel or -p kitty in VECTOTY.CFG\n",
                stderr);
        }
        return;
    }
    MouseReport report;
    if (scan != scan::mouse_report || !keyboard_take_mouse(&report)) {
        tty.queued.push_back(0);
        tty.queued.push_back(scan);
        return;
    }
    ViewMove move;
    if (mouse_move(report, move)) announce_move(move);
}

int tty_read_char() {
    tty.mode->show();
    while (tty.queued.empty()) {
        if (tty.watch_resize && !keyboard_waiting() && terminal_resized_before_input()) {
            if (!terminal_take_size()) continue;
            cells_fit_screen();
            tty.resized = true;
            if (!tty.mode->redraw()) announce_move(ViewMove{});
            continue;
        }
        queue_next_key();
    }
    const int c = tty.queued.front();
    tty.queued.pop_front();
    // The pair's second half read: its move is due.
    if (c == scan::view_move && tty.last_given == 0 && !tty.moves.empty()) tty.move_due = true;
    tty.last_given = c;
    return c;
}

// The mouse's reports are taken in here: one that moves nothing is no key, and moves join into
// one, which does not cut the picture short but follows it, so that a drag shows a picture for
// each the drawing keeps up with. Any other key cuts it.
bool tty_key_waiting() {
    while (keyboard_waiting() && (tty.queued.empty() || move_queued_last()))
        queue_next_key();
    const bool waiting = !tty.queued.empty() && !(tty.queued.size() == 2 && move_queued_last());
    if (waiting) tty.mode->key_found();
    return waiting;
}

bool tty_take_move(ViewMove* move) {
    if (!std::exchange(tty.move_due, false) || tty.moves.empty()) return false;
    *move = tty.moves.front();
    tty.moves.pop_front();
    return true;
}

enum class PictureSetting { braille, sixel, kitty, automatic };

// Reads the configuration file; the value of p must be one of its four words.
PictureSetting read_configuration() {
    const cfg_param table[] = {
        cfg_yes_no('m', nullptr, tty.monochrome),
        cfg_value('p', nullptr, tty.picture_setting),
        cfg_yes_no('n', nullptr, tty.no_mouse),
    };
    std::string name = cfg_read_device_file(device.dev_config_file, table, "VECTOTY.CFG");
    const std::string& value = tty.picture_setting;
    if (value.empty() || value == "auto") return PictureSetting::automatic;
    if (value == "braille") return PictureSetting::braille;
    if (value == "sixel") return PictureSetting::sixel;
    if (value == "kitty") return PictureSetting::kitty;
    cfg_illegal(value, name);
}

// The terminal's answers, unless braille is wanted; a stand-in answers as it was told to.
TerminalAnswers ask_terminal(PictureSetting setting) {
    TerminalAnswers answers;
    if (setting == PictureSetting::braille) return answers;
    if (terminal.stand_in_fd >= 0) {
        answers.answered = true;
        answers.sixel = terminal.stand_in_pixel_width > 0 && terminal.stand_in_pixel_height > 0;
        return answers;
    }
    const bool wanted = setting != PictureSetting::automatic;
    return terminal_query(terminal.fd, wanted ? sixel_query_wait_ms : query_wait_ms, wanted);
}

// The device description as the program starts, for tty_reset.
extern const DeviceDescription initial_description;

}  // namespace

void tty_use_output(int fd, int columns, int rows, int pixel_width, int pixel_height) {
    terminal_use_stand_in(fd, columns, rows, pixel_width, pixel_height);
}

void tty_reset() {
    tty.mode->close();
    if (keyboard_source() == &tty_keys) keyboard_use_source(nullptr);
    pixels_reset();
    cells_reset();
    terminal_reset();
    tty = TtyState{};
    std::optional<std::string> config_file = std::move(device.dev_config_file);
    device = initial_description;
    device.dev_config_file = std::move(config_file);
}

bool tty_draws_pixels() {
    return tty.mode == &pixel_mode;
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    // The picture is on the terminal, but a closed pipe on the standard output would otherwise
    // end the program by SIGPIPE; ignored, the failed write is seen and reported at the end.
    std::signal(SIGPIPE, SIG_IGN);
    const PictureSetting setting = read_configuration();

    terminal_open();
    int columns = 0, lines = 0;
    terminal_read_size(columns, lines);
    cells_open(columns, lines - 1, tty.monochrome != 0);
    terminal_take_size();
    cells_fit_screen();

    const TerminalAnswers answers = ask_terminal(setting);
    // Images of the kind the terminal says it shows, or that is asked for when the terminal says
    // nothing; asked for on a terminal that answers without them, braille (the image's text
    // would fill the screen of one that does not decode it).
    const char* refused = nullptr;
    const ImageProtocol* protocol = nullptr;
    if (setting == PictureSetting::automatic) {
        protocol = answers.kitty ? &kitty_protocol : answers.sixel ? &sixel_protocol : nullptr;
    } else if (setting == PictureSetting::sixel) {
        protocol = &sixel_protocol;
        if (answers.answered && !answers.sixel) refused = "sixel";
    } else if (setting == PictureSetting::kitty) {
        protocol = &kitty_protocol;
        if (answers.answered && !answers.kitty) refused = "kitty";
    }
    if (refused != nullptr) protocol = nullptr;
    if (protocol != nullptr) {
        tty.mode = &pixel_mode;
        pixels_open(columns, lines, answers, protocol, tty.monochrome != 0);
    } else {
        tty.mode = &braille_mode;
        device.dev_width = static_cast<std::int16_t>(cells.columns * dots_across);
        device.dev_height = static_cast<std::int16_t>(cells.rows * dots_down);
    }
    set_aspect_longer_side();

    // The empty screen, the scrolling region and the cursor on the message line.
    terminal_enter_screen();
    cells_clear_all(true);
    terminal_send();
    tty.watch_resize = terminal_watch_resize();
    // The mouse on the controlling terminal only (a stand-in plays no mouse).
    if (tty.watch_resize && !tty.no_mouse) {
        terminal_report_mouse();
        terminal_send();
    }
    keyboard_use_source(&tty_keys);
    // What the program has written (the hint on the keys) shows on the message line now rather
    // than in front of the end report on the normal screen.
    terminal_end_hint_line();
    if (refused != nullptr) {
        std::fprintf(stderr,
                     "the terminal does not show %s images: the picture is drawn in braille\n",
                     refused);
    }
}

void dev_select_color(std::int16_t color) {
    tty.mode->select_color(color);
}

namespace {

std::int16_t tty_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    return tty.mode->draw_line(x1, y1, x2, y2);
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    tty.mode->move(x, y);
}

namespace {

void tty_text(const char* s) {
    tty.mode->text(s);
}

}  // namespace

void dev_end_picture() {
    if (tty.mode == &closed_mode) return;
    const bool taken = std::exchange(tty.resized, false);
    const bool resized = terminal_take_size() || taken;
    cells_fit_screen();
    tty.mode->end_picture(resized);
}

void dev_close() {
    if (terminal.fd < 0) return;
    if (keyboard_source() == &tty_keys) keyboard_use_source(nullptr);
    tty.mode->close();
    tty.mode = &closed_mode;
    tty.queued.clear();
    tty.moves.clear();
    tty.move_due = false;
    tty.last_given = -1;
    tty.dragging = false;
    tty.mouse_in_pixels = false;
    tty.resized = false;
    cells_flush();
    terminal_leave_screen();
    terminal_close();
    cells_close();
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "terminal",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 0,  // interactive: key commands between pictures
    .dev_width = dots_across * terminal_fallback_columns,  // placeholders until dev_open
    .dev_height = dots_down * (terminal_fallback_lines - 1),
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 1,  // one dot; 3 (1/100 inch) for pixel pictures
    .dev_draw_line = tty_draw_line,
    .dev_text = tty_text,
    .dev_line_style = nullptr,  // braille: dashed by the viewing library; else cpic_line_style
    .dev_line_width = nullptr,  // braille: widened by the viewing library; else cpic_line_width
};

namespace {
const DeviceDescription initial_description = device;
}  // namespace
