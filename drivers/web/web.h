// What the web driver offers beyond the device contract (device/device.h), for its tests and
// its fuzz target: the key names that its page sends, and the server's answers without a socket.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/key_source.h"

// The keyboard bytes of the key that the page names, as keyboard_read_char gives them
// (device/keyboard.h): a character code, or 0 and a PC scan code. Names are the browser's key names
// ("ArrowRight", "Home", "PageUp", "F1", "Enter", ...), "ctrl+" before a letter, "Home", "End",
// "ArrowLeft" or "ArrowRight", or one character, taken as its code when that is 1 to 255. Any
// other well-formed name is a key without a meaning here: 0 and keyboard_unknown_scan, which the
// key commands answer with the bell. False (and `bytes` empty) for a name that is empty, longer
// than 32 bytes, not UTF-8 or holds a control character.
bool web_key_bytes(std::string_view name, std::string& bytes);

// The move of the view that the page sends for a drag, a pinch or the wheel: three decimal
// numbers apart by one space, the turn in degrees (-360 to 360), the change of height in height
// steps (-100 to 100) and the zoom factor (1/64 to 64), as ViewMove holds them; for example
// "-12.5 0.75 1". False (and `move` untouched) for any other text.
bool web_move_of(std::string_view text, ViewMove& move);

// The server's handling of requests without a socket, for the fuzz target. web_serve_in_memory
// sets the server up (routes, checks and limits as in a run) with `token` (hexadecimal) as the
// run's token and `port` as its port, and a small picture published as the first; it opens no
// socket and starts no thread. web_answer_in_memory then answers a connection that sends
// `request` and nothing more: it returns every byte written back (at most 16 KiB of an event
// stream), and a key taken waits as a key of the page does until web_take_keys takes the keys
// (each the keyboard bytes of one key, in order; a move is the pair 0, scan::view_move).
void web_serve_in_memory(const std::string& token, int port);
std::string web_answer_in_memory(std::string_view request);
std::vector<std::string> web_take_keys();
