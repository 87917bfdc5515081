// What the web driver offers beyond the device contract (device/device.h): the key names that
// its page sends, for its tests.
#pragma once

#include <string>
#include <string_view>

// The keyboard bytes of the key that the page names, as keyboard_read_char gives them (app/
// keyboard.h): a character code, or 0 and a PC scan code. Names are the browser's key names
// ("ArrowRight", "Home", "PageUp", "F1", "Enter", ...), "ctrl+" before a letter, "Home", "End",
// "ArrowLeft" or "ArrowRight", or one character, taken as its code when that is 1 to 255. Any
// other well-formed name is a key without a meaning here: 0 and keyboard_unknown_scan, which the
// key commands answer with the bell. False (and `bytes` empty) for a name that is empty, longer
// than 32 bytes, not UTF-8 or holds a control character.
bool web_key_bytes(std::string_view name, std::string& bytes);
