// The keyboard: the controlling terminal (/dev/tty) in its keyboard mode, or a test script, with
// the terminal's escape sequences turned into the PC console's zero byte + scan code pairs.
#include "device/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "device/key_source.h"
#include "device/scan_codes.h"
#include "device/signals.h"

namespace {

// How long the rest of an escape sequence may take to arrive, in milliseconds. After a lone ESC
// the wait is short, so that the ESC key itself answers quickly; once "ESC [" has come, the rest
// of the sequence is on its way and may be slowed by a remote line.
constexpr int escape_wait_ms = 50;
constexpr int sequence_wait_ms = 200;
// Longest escape sequence taken in; a longer one is cut off and counts as unknown. Terminals'
// answers to the device attributes request run to some 30 bytes.
constexpr std::size_t sequence_max = 64;
// Longest application program command taken in as a terminal's answer.
constexpr std::size_t answer_max = 256;

struct KeyboardState {
    bool scripted = false;
    std::string script;
    std::size_t script_next = 0;

    bool terminal_tried = false;  // opening /dev/tty was attempted (once)
    int fd = -1;                  // the controlling terminal, or -1
    bool terminal_gone = false;   // a read met the end of the terminal or an error
    bool keyboard_mode = false;   // the terminal is in the keyboard mode; `saved` holds the old
    termios saved{};

    int pending_scan = -1;       // the second half of a special key's pair, not yet delivered
    std::string answer;          // the terminal's answer of the last pair 0, scan::terminal_answer
    bool mouse_waiting = false;  // `mouse` holds the report of the pair 0, scan::mouse_report
    MouseReport mouse;
};

KeyboardState keyboard;

// Read by the signal handlers: set only while `keyboard.saved` holds the mode to go back to.
volatile std::sig_atomic_t restore_needed = 0;

void restore_terminal() {
    if (keyboard.keyboard_mode) {
        restore_needed = 0;
        tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
        keyboard.keyboard_mode = false;
    }
}

void restore_at_exit() {
    restore_terminal();
}

// Runs inside a signal handler (device/signals.h): only tcsetattr, and only while the mode is on.
void restore_on_signal() {
    if (restore_needed) tcsetattr(keyboard.fd, TCSANOW, &keyboard.saved);
}

void install_restore_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(restore_at_exit);
    dev_restore_on_signal(restore_on_signal);
}

bool open_terminal() {
    if (!keyboard.terminal_tried) {
        keyboard.terminal_tried = true;
        keyboard.fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (keyboard.fd >= 0 && !isatty(keyboard.fd)) {
            close(keyboard.fd);
            keyboard.fd = -1;
        }
    }
    return keyboard.fd >= 0 && !keyboard.terminal_gone;
}

bool in_foreground() {
    return tcgetpgrp(keyboard.fd) == getpgrp();
}

// No echo, no line editing (each key is readable at once), no XON/XOFF (ctrl+S and ctrl+Q are
// keys), carriage return kept as 13 as the PC keyboard gives it, ctrl+Z and ctrl+\ keys rather
// than a suspension and a quit signal (ctrl+\ is code 28, the right arrow's twin); ctrl+C still
// interrupts, and output is processed as before.
void enter_keyboard_mode() {
    if (keyboard.keyboard_mode) return;
    termios mode{};
    if (tcgetattr(keyboard.fd, &mode) != 0) return;
    keyboard.saved = mode;
    install_restore_handlers();
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    restore_needed = 1;
    keyboard.keyboard_mode = true;
    if (tcsetattr(keyboard.fd, TCSANOW, &mode) != 0) {
        restore_needed = 0;
        keyboard.keyboard_mode = false;
    }
}

// Waits up to `wait_ms` (forever when negative) for a byte of the terminal; true when one can be
// read now.
bool terminal_ready(int wait_ms) {
    pollfd p{keyboard.fd, POLLIN, 0};
    for (;;) {
        int n = poll(&p, 1, wait_ms);
        if (n >= 0) return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (errno != EINTR) return false;
    }
}

// The next byte of the key source, waiting up to `wait_ms` (forever when negative); -1 when none
// comes in time or none can come.
int next_byte(int wait_ms) {
    if (keyboard.scripted) {
        if (keyboard.script_next >= keyboard.script.size()) return -1;
        return static_cast<unsigned char>(keyboard.script[keyboard.script_next++]);
    }
    if (!open_terminal()) return -1;
    enter_keyboard_mode();
    if (wait_ms >= 0 && !terminal_ready(wait_ms)) return -1;
    for (;;) {
        unsigned char byte = 0;
        ssize_t n = read(keyboard.fd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        keyboard.terminal_gone = true;  // hung up or unreadable: no key will come any more
        return -1;
    }
}

// ---- Escape sequences ---------------------------------------------------------------------

enum class Key { none, up, down, left, right, home, end, pg_up, pg_dn, ins, del, function };

// xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl); 1 is no modifier.
constexpr int mod_none = 1, mod_shift = 2, mod_alt = 3, mod_ctrl = 5;

// The PC scan code of `key` (F`number` for function keys) under `modifier`; keys and
// combinations the PC keyboard has no code for in this program give keyboard_unknown_scan.
int pc_scan_code(Key key, int number, int modifier) {
    if (key == Key::function) {
        if (number < 1 || number > 10) return keyboard_unknown_scan;  // F11, F12: not handled
        switch (modifier) {
            case mod_none:
                return scan::f1 - 1 + number;
            case mod_shift:
                return scan::shift_f1 - 1 + number;
            case mod_ctrl:
                return scan::ctrl_f1 - 1 + number;
            case mod_alt:
                return scan::alt_f1 - 1 + number;
            default:
                return keyboard_unknown_scan;
        }
    }
    if (modifier == mod_none) {
        switch (key) {
            case Key::up:
                return scan::up;
            case Key::down:
                return scan::down;
            case Key::left:
                return scan::left;
            case Key::right:
                return scan::right;
            case Key::home:
                return scan::home;
            case Key::end:
                return scan::end;
            case Key::pg_up:
                return scan::page_up;
            case Key::pg_dn:
                return scan::page_down;
            case Key::ins:
                return scan::insert;
            case Key::del:
                return scan::del;
            default:
                return keyboard_unknown_scan;
        }
    }
    if (modifier == mod_ctrl) {
        switch (key) {
            case Key::left:
                return scan::ctrl_left;
            case Key::right:
                return scan::ctrl_right;
            case Key::end:
                return scan::ctrl_end;
            case Key::home:
                return scan::ctrl_home;
            default:
                return keyboard_unknown_scan;
        }
    }
    return keyboard_unknown_scan;
}

// The numeric parameters of a sequence body such as "1;5" (missing ones are 0).
void split_parameters(std::string_view body, int& first, int& second) {
    first = 0;
    second = 0;
    int* target = &first;
    for (char c : body) {
        if (c == ';') {
            if (target == &second) return;  // a third parameter: ignored
            target = &second;
        } else if (c >= '0' && c <= '9') {
            if (*target < 1000) *target = *target * 10 + (c - '0');
        } else {
            first = -1;  // a private marker or the like: not a key sequence
            return;
        }
    }
}

// Decodes a sequence that followed ESC: `introducer` is '[' (CSI) or 'O' (SS3), `body` the
// parameter bytes and `final` the closing byte.
int decode_sequence(char introducer, std::string_view body, char final) {
    int first = 0, second = 0;
    split_parameters(body, first, second);
    if (first < 0) return keyboard_unknown_scan;
    int modifier = second > 0 ? second : mod_none;

    // Cursor keys and the xterm forms of home, end and F1..F4: "[A", "OA", "[1;5C", "O5P".
    // An SS3 sequence may carry the modifier as its only parameter.
    if (introducer == 'O' && second == 0 && first > 0) modifier = first;
    if (introducer == '[' && first > 1) {
        // "[2~" and its kin below; a letter after a parameter other than 1 names nothing.
    } else {
        switch (final) {
            case 'A':
                return pc_scan_code(Key::up, 0, modifier);
            case 'B':
                return pc_scan_code(Key::down, 0, modifier);
            case 'C':
                return pc_scan_code(Key::right, 0, modifier);
            case 'D':
                return pc_scan_code(Key::left, 0, modifier);
            case 'H':
                return pc_scan_code(Key::home, 0, modifier);
            case 'F':
                return pc_scan_code(Key::end, 0, modifier);
            case 'P':
                return pc_scan_code(Key::function, 1, modifier);
            case 'Q':
                return pc_scan_code(Key::function, 2, modifier);
            case 'R':
                return pc_scan_code(Key::function, 3, modifier);
            case 'S':
                return pc_scan_code(Key::function, 4, modifier);
            default:
                break;
        }
        if (introducer == 'O' && body.empty()) {
            // rxvt: ctrl+right and ctrl+left.
            if (final == 'c') return pc_scan_code(Key::right, 0, mod_ctrl);
            if (final == 'd') return pc_scan_code(Key::left, 0, mod_ctrl);
        }
    }
    if (introducer != '[') return keyboard_unknown_scan;

    // VT keys "[n~", with the xterm modifier "[n;m~" or the rxvt endings "^" (ctrl), "$" (shift)
    // and "@" (ctrl+shift).
    if (final == '^')
        modifier = mod_ctrl;
    else if (final == '$')
        modifier = mod_shift;
    else if (final == '@')
        modifier = mod_ctrl + mod_shift - 1;
    else if (final != '~')
        return keyboard_unknown_scan;
    if (final != '~' && second != 0) return keyboard_unknown_scan;
    switch (first) {
        case 1:
        case 7:
            return pc_scan_code(Key::home, 0, modifier);
        case 2:
            return pc_scan_code(Key::ins, 0, modifier);
        case 3:
            return pc_scan_code(Key::del, 0, modifier);
        case 4:
        case 8:
            return pc_scan_code(Key::end, 0, modifier);
        case 5:
            return pc_scan_code(Key::pg_up, 0, modifier);
        case 6:
            return pc_scan_code(Key::pg_dn, 0, modifier);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return pc_scan_code(Key::function, first - 10, modifier);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return pc_scan_code(Key::function, first - 11, modifier);
        default:
            return keyboard_unknown_scan;
    }
}

// The answers of a terminal to the requests that drivers send: the device attributes
// (CSI ? ... c), the largest image (CSI ? 2 ; ... S) and the text area in pixels (CSI 4 ; h ; w t);
// and a mode's state (CSI ? ... $ y), taken where the '$' comes.
bool is_terminal_answer(std::string_view body, char final) {
    if (body.starts_with('?')) return final == 'c' || final == 'S';
    return final == 't' && body.starts_with("4;");
}

// An SGR mouse report "<b;x;y" ending in `final` (M or m): kept for keyboard_take_mouse.
int decode_mouse(std::string_view body, char final) {
    int values[3] = {0, 0, 0};
    int count = 0;
    bool digits = false;
    for (char c : body.substr(1)) {
        if (c == ';') {
            if (!digits || ++count == 3) return keyboard_unknown_scan;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            if (values[count] < 100000) values[count] = values[count] * 10 + (c - '0');
            digits = true;
        } else {
            return keyboard_unknown_scan;
        }
    }
    if (!digits || count != 2) return keyboard_unknown_scan;
    keyboard.mouse = MouseReport{values[0], values[1], values[2], final == 'm'};
    keyboard.mouse_waiting = true;
    return scan::mouse_report;
}

// Reads the rest of an escape sequence after ESC and returns its scan code, or -1 for a lone
// ESC.
int read_escape_sequence(bool alt_prefix) {
    int introducer = next_byte(escape_wait_ms);
    if (introducer < 0) return alt_prefix ? keyboard_unknown_scan : -1;
    if (introducer == 0x1B && !alt_prefix) {
        // ESC ESC seq: some terminals send alt+key so. Only alt+F1..F10 have codes here.
        int inner = read_escape_sequence(true);
        for (int f = 1; f <= 10; ++f) {
            if (inner == pc_scan_code(Key::function, f, mod_none)) {
                return pc_scan_code(Key::function, f, mod_alt);
            }
        }
        return keyboard_unknown_scan;
    }
    if (introducer == '_') {
        // An application program command (a terminal's answer to an image protocol's query):
        // everything up to its ST, ESC \, or until the bytes stop.
        int previous = 0;
        for (std::size_t k = 0; k < answer_max; ++k) {
            const int byte = next_byte(sequence_wait_ms);
            if (byte < 0) break;
            if (previous == 0x1B && byte == '\\') return scan::terminal_answer;
            previous = byte;
        }
        return keyboard_unknown_scan;
    }
    if (introducer != '[' && introducer != 'O') return keyboard_unknown_scan;  // alt+key

    std::string body;
    int byte = next_byte(sequence_wait_ms);
    if (introducer == '[' && byte == '[') {
        // Linux console F1..F5: "[[A" to "[[E".
        int letter = next_byte(sequence_wait_ms);
        if (letter >= 'A' && letter <= 'E') {
            return pc_scan_code(Key::function, letter - 'A' + 1, mod_none);
        }
        return keyboard_unknown_scan;
    }
    // Parameter bytes 0x30..0x3F, then one closing byte.
    while (byte >= 0x30 && byte <= 0x3F && body.size() < sequence_max) {
        body.push_back(static_cast<char>(byte));
        byte = next_byte(sequence_wait_ms);
    }
    if (byte < 0x20 || byte > 0x7E) return keyboard_unknown_scan;  // cut off or broken
    // A report of a mode's state (DECRPM, CSI ? mode ; state $ y), the one answer with an
    // intermediate byte; rxvt's shifted keys end in a '$' of their own but have no '?'.
    if (introducer == '[' && byte == '$' && body.starts_with('?')) {
        if (next_byte(sequence_wait_ms) != 'y') return keyboard_unknown_scan;
        keyboard.answer = "\x1b[" + body + "$y";
        return scan::terminal_answer;
    }
    if (introducer == '[' && body.starts_with('<') && (byte == 'M' || byte == 'm'))
        return decode_mouse(body, static_cast<char>(byte));
    if (introducer == '[' && is_terminal_answer(body, static_cast<char>(byte))) {
        keyboard.answer = "\x1b[" + body + static_cast<char>(byte);
        return scan::terminal_answer;
    }
    return decode_sequence(static_cast<char>(introducer), body, static_cast<char>(byte));
}

}  // namespace

int keyboard_read_char() {
    if (const KeySource* source = keyboard_source()) return source->read_char();
    if (keyboard.pending_scan >= 0) {
        int scan = keyboard.pending_scan;
        keyboard.pending_scan = -1;
        return scan;
    }
    int byte = next_byte(-1);
    if (byte == 0) {
        keyboard.pending_scan = 0x03;  // the PC's ctrl+2
        return 0;
    }
    if (byte == 0x7F) return 0x08;  // Backspace: the terminal sends DEL where the PC gives 8
    if (byte != 0x1B) return byte;
    int scan = read_escape_sequence(false);
    if (scan < 0) return 0x1B;
    keyboard.pending_scan = scan;
    return 0;
}

std::string keyboard_take_answer() {
    return std::exchange(keyboard.answer, std::string());
}

bool keyboard_take_mouse(MouseReport* report) {
    if (!keyboard.mouse_waiting) return false;
    keyboard.mouse_waiting = false;
    *report = keyboard.mouse;
    return true;
}

bool keyboard_key_waiting() {
    if (const KeySource* source = keyboard_source()) return source->key_waiting();
    if (keyboard.pending_scan >= 0) return true;
    if (keyboard.scripted) return keyboard.script_next < keyboard.script.size();
    if (!open_terminal() || !in_foreground()) return false;
    enter_keyboard_mode();
    return terminal_ready(0);
}

void keyboard_use_script(std::string_view bytes) {
    restore_terminal();
    keyboard.scripted = true;
    keyboard.script.assign(bytes);
    keyboard.script_next = 0;
    keyboard.pending_scan = -1;
}

void keyboard_use_terminal() {
    restore_terminal();
    if (keyboard.fd >= 0) close(keyboard.fd);
    keyboard = KeyboardState{};
}
