// A key source that a driver supplies in place of the terminal: the keyboard layer
// (device/keyboard.h) hands every key read and every look for a waiting key to it while it is
// installed, so that the key commands and the picture loop work unchanged with keys that arrive
// some other way (from a browser page, for one).
#pragma once

struct KeySource {
    // Waits for the next key and returns it as keyboard_read_char does: a character code 1..255,
    // or 0 with the PC scan code on the next call (the source keeps the pair together); -1 when
    // no key can ever come. Never empty.
    int (*read_char)();
    // True when a key (or the scan code of a pair) is waiting; never waits. Never empty.
    bool (*key_waiting)();
};

// From now on `source` (lent for as long as it is installed) supplies the keys; the terminal and
// any script are left alone until it is taken away again with nullptr.
void keyboard_use_source(const KeySource* source);

// The source installed, or nullptr while the keys come from the terminal or a script.
const KeySource* keyboard_source();
