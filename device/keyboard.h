// The keyboard as the application sees it: the controlling terminal, read one key at a time
// without echo, in the manner of the PC console.
//
// Keys come out as the PC console gives them: an ordinary key as its character code (1..255), a
// special key as a zero byte followed, on the next read, by its PC scan code (0x48 up arrow,
// 0x3B F1, ...). The terminal's escape sequences (xterm, VT and Linux console forms, with the
// xterm modifier parameters for ctrl and alt) are turned into those pairs here; a sequence that
// names no PC key gives the scan code keyboard_unknown_scan. A mouse report and a terminal's answer
// to a request give pairs of their own (device/scan_codes.h). A lone ESC (no further byte within a
// short wait) is the character 27; a zero byte typed as such (ctrl+space) is the PC's ctrl+2, the
// pair 0, 3. A lone DEL (127), which the terminal's Backspace sends, is the PC's Backspace, 8.
//
// The terminal is put into its keyboard mode (no echo, no line editing, no flow control; ctrl+Z
// and ctrl+\ are keys, 26 and 28; ctrl+C still interrupts; output processing unchanged) the first
// time a key is read or looked for, and stays in it until the program ends. Its previous mode is
// restored on every way out: a normal end or std::exit (atexit), and every signal whose default
// action ends the program (device/signals.h), after which the signal takes its usual course.
#pragma once

#include <string>
#include <string_view>

// The scan code given for an escape sequence that names no PC key; no PC key has it.
inline constexpr int keyboard_unknown_scan = 0xFF;

// A report of the mouse in xterm's SGR form (CSI < b ; x ; y M, or m at a release), which the
// terminal sends once a driver has turned mouse reporting on; the keyboard gives it as the pair
// 0, scan::mouse_report (device/scan_codes.h).
struct MouseReport {
    int buttons = 0;       // b: 0..2 a button, +32 while it moves held, 64 / 65 the wheel, ...
    int x = 0, y = 0;      // the 1-based cell (or pixel, in xterm's mode 1016) of the pointer
    bool release = false;  // the button was let go (final m)
};

// The report that the pair 0, scan::mouse_report just read announced: true with `report` filled,
// false (and `report` untouched) when there is none.
bool keyboard_take_mouse(MouseReport* report);

// The answer of the terminal that the pair 0, scan::terminal_answer just read stood for, as the
// terminal sent it (a control sequence; empty for an application program command, or when there
// is none).
std::string keyboard_take_answer();

// Reads one character without echo, waiting for a key: the character code 1..255, or 0 with the
// scan code of a special key following on the next call. Returns -1 when no key can ever come:
// there is no controlling terminal, the terminal has gone, or the script has run out.
int keyboard_read_char();

// True when a key has been pressed and is waiting to be read; the key is left unread. Looks only
// at the controlling terminal: redirected standard input is never taken for a key, and without a
// terminal no key is ever waiting. A process outside the terminal's foreground never sees a key
// waiting (it leaves the terminal's mode alone).
bool keyboard_key_waiting();

// The test and scripting source: from now on the keys are `bytes`, taken as the terminal would
// have sent them (escape sequences included) and decoded the same way; the terminal is no longer
// touched. Each call replaces what was left of the previous script; an empty script is a keyboard
// on which no key will ever come. All bytes count as having arrived at once, so a script ESC
// followed by another byte starts a sequence.
void keyboard_use_script(std::string_view bytes);

// Makes the controlling terminal the key source again (the default), dropping a script and any
// terminal opened before: the next read or look opens /dev/tty afresh. For tests that change the
// process's controlling terminal.
void keyboard_use_terminal();
