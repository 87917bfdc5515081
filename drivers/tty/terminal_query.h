// What the terminal tells about itself when asked: whether it shows sixel images, and the size of
// its text area in pixels.
//
// Two requests go out together: the text-area size in pixels (CSI 14 t, answered by xterm and
// most terminals that show images as CSI 4 ; height ; width t) and the primary device attributes
// (CSI c, answered by practically every terminal as CSI ? p1 ; p2 ; ... c, where a parameter 4
// means sixel graphics). Terminals answer in the order asked, so the attributes answer ends the
// wait: the size answer, if any, has come before it.
#pragma once

#include <string_view>

struct TerminalAnswers {
    bool answered = false;  // the device attributes answer has come
    bool sixel = false;     // ... and it holds the parameter 4
    // The text area in pixels as the size answer gave it; 0 when not told.
    int area_width = 0;
    int area_height = 0;
};

// The two requests as they are sent.
inline constexpr std::string_view terminal_requests = "\x1b[14t\x1b[c";

// Reads the answers in `bytes` (everything received so far, in order) into `answers`; bytes that
// belong to no answer (keys typed meanwhile) are passed over. Returns true once the device
// attributes answer is complete.
bool terminal_read_answers(std::string_view bytes, TerminalAnswers& answers);

// Sends the requests on `fd` (a terminal open for reading and writing) and reads the answers for
// at most `wait_ms` milliseconds, with the terminal's echo and line editing off meanwhile (put back
// as they were afterwards, also if a signal ends the program). Nothing is asked when `fd` is no
// terminal: the answers then stay unknown.
TerminalAnswers terminal_query(int fd, int wait_ms);
