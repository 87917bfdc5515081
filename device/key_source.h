// A key source that a driver supplies in place of the terminal: the keyboard layer
// (device/keyboard.h) hands every key read and every look for a waiting key to it while it is
// installed, so that the key commands and the picture loop work unchanged with keys that arrive
// some other way (from a browser page, for one).
#pragma once

// A move of the view by any amount, as a drag or a pinch gives it: the arrow keys' and the zoom
// keys' commands with the amount in place of their step. The application carries out the three
// parts in this order.
struct ViewMove {
    // Turn of the observer about the z axis in degrees; positive turns as the right arrow does.
    double turn_degrees = 0.0;
    // Change of the observer's height in height steps (one is one up arrow); positive raises.
    double raise_steps = 0.0;
    // Zoom factor, positive: above 1 enlarges (in perspective: moves closer) as pg up does, below
    // 1 shrinks or moves back; 1 leaves the size.
    double zoom = 1.0;
};

struct KeySource {
    // Waits for the next key and returns it as keyboard_read_char does: a character code 1..255,
    // or 0 with the PC scan code on the next call (the source keeps the pair together); -1 when
    // no key can ever come. Never empty.
    int (*read_char)();
    // True when a key (or the scan code of a pair) is waiting; never waits. Never empty.
    bool (*key_waiting)();
    // Optional (may be empty): hands over the move that the pair 0, scan::view_move just read
    // announced (device/scan_codes.h) and returns true; false when there is none. A source that
    // gives that pair must fill it.
    bool (*take_move)(ViewMove* move) = nullptr;
};

// From now on `source` (lent for as long as it is installed) supplies the keys; the terminal and
// any script are left alone until it is taken away again with nullptr.
void keyboard_use_source(const KeySource* source);

// The move that the pair 0, scan::view_move announced, from the installed source: true with
// `move` filled, false (and `move` untouched) when there is no source, it gives no moves or has
// none waiting.
bool keyboard_take_move(ViewMove* move);

// The source installed, or nullptr while the keys come from the terminal or a script.
const KeySource* keyboard_source();
