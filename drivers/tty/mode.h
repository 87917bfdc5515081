// One way of drawing on the terminal (braille cells, pixel images): the table of its operations,
// chosen once at dev_open (drivers/tty/tty.cpp), which forwards the contract operations to it.
#pragma once

#include <cstdint>
#include <string>

#include "device/device.h"

struct TtyMode {
    // dev_select_color, dev_draw_line, dev_move and dev_text of the contract (device/device.h).
    void (*select_color)(std::int16_t color);
    std::int16_t (*draw_line)(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2);
    void (*move)(dev_coord x, dev_coord y);
    void (*text)(const char* s);
    // dev_end_picture, with the terminal's size read again: `resized` when it changed.
    void (*end_picture)(bool resized);
    // The program waits for a key: what is drawn is whole (unless a key was found waiting).
    void (*show)();
    // A key was found waiting while the program draws: the picture is cut short.
    void (*key_found)();
    // The terminal's size has changed (and been taken) while the program waits for a key: the
    // mode shows what it can at the new size. True when the screen is whole again, false when
    // the program must draw a new picture.
    bool (*redraw)();
    // An answer of the terminal (`bytes`, a control sequence) came among the keys: true when the
    // mode asked for it, with `redraw` set when the program must draw anew.
    bool (*answer)(const std::string& bytes, bool& redraw);
    // The mode's part of dev_close, before the normal screen comes back; also of tty_reset,
    // where nothing may be written.
    void (*close)();
};
