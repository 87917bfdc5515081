// The PC scan codes that follow a zero key byte (device/keyboard.h): the one table of them for
// the keyboard's escape-sequence decoder, the key commands and the drivers that deliver keys of
// their own (a browser page's key names).
#pragma once

namespace scan {

inline constexpr int up = 0x48;
inline constexpr int down = 0x50;
inline constexpr int left = 0x4B;
inline constexpr int right = 0x4D;
inline constexpr int home = 0x47;
inline constexpr int end = 0x4F;
inline constexpr int page_up = 0x49;
inline constexpr int page_down = 0x51;
inline constexpr int insert = 0x52;
inline constexpr int del = 0x53;
inline constexpr int ctrl_left = 0x73;
inline constexpr int ctrl_right = 0x74;
inline constexpr int ctrl_end = 0x75;
inline constexpr int ctrl_home = 0x77;

// F1..F10 are consecutive from f1; so are shift, ctrl and alt with them.
inline constexpr int f1 = 0x3B;
inline constexpr int shift_f1 = 0x54;
inline constexpr int ctrl_f1 = 0x5E;
inline constexpr int alt_f1 = 0x68;

// Not a PC key: the pair 0, view_move says that a move of the view by any amount is waiting
// (keyboard_take_move, device/key_source.h). Only a key source gives it.
inline constexpr int view_move = 0xFE;

// Not a PC key: the pair 0, mouse_report says that the terminal reported the mouse
// (keyboard_take_mouse, device/keyboard.h). Only a terminal whose mouse reporting a driver has
// turned on gives it.
inline constexpr int mouse_report = 0xFD;

// Not a PC key: the pair 0, terminal_answer stands for an answer of the terminal to a request
// (device attributes, a size, an image protocol's query) that came after the asker stopped
// waiting; the answer itself is dropped.
inline constexpr int terminal_answer = 0xFC;

}  // namespace scan
