// What the terminal tells about itself when asked: whether it shows images by the kitty graphics
// protocol or as sixel images, and the size of its text area in pixels.
//
// Three requests go out together: the text-area size in pixels (CSI 14 t, answered by xterm and
// most terminals that show images as CSI 4 ; height ; width t), the kitty graphics protocol's
// query (APC G i=31,s=1,v=1,a=q,t=d,f=24;AAAA ST: a one-pixel image that is only checked, never
// kept, answered by kitty and Konsole as APC G i=31;OK ST and passed over by the others) and the
// primary device attributes (CSI c, answered by practically every terminal as
// CSI ? p1 ; p2 ; ... c, where a parameter 4 means sixel graphics). Terminals answer in the order
// asked, so the attributes answer ends the wait: the other answers, if any, have come before it. To
// a terminal that shows sixel images a second pair goes: the largest image it shows (xterm's
// graphics attributes request, CSI ? 2 ; 1 ; 0 S, answered as CSI ? 2 ; 0 ; width ; height S; xterm
// shows nothing of a larger image), again followed by the device attributes. It is sent only then,
// since a terminal that reads no private parameters might take it for a scroll.
#pragma once

#include <string_view>

struct TerminalAnswers {
    bool answered = false;  // the device attributes answer has come
    bool sixel = false;     // ... and it holds the parameter 4
    bool kitty = false;     // the kitty graphics query was answered OK
    // The text area in pixels as the size answer gave it; 0 when not told.
    int area_width = 0;
    int area_height = 0;
    // The largest sixel image the terminal shows, in pixels; 0 when not told.
    int image_width_max = 0;
    int image_height_max = 0;
};

// The requests as they are sent: first to every terminal, then to one that shows sixel images.
inline constexpr std::string_view terminal_requests =
    "\x1b[14t\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
inline constexpr std::string_view terminal_sixel_requests = "\x1b[?2;1;0S\x1b[c";

// Reads the answers in `bytes` (everything received so far, in order) into `answers`; bytes that
// belong to no answer (keys typed meanwhile) are passed over. Returns true once the device
// attributes answer is complete.
bool terminal_read_answers(std::string_view bytes, TerminalAnswers& answers);

// Sends the requests on `fd` (a terminal open for reading and writing) and reads the answers for
// at most `wait_ms` milliseconds in all, with the terminal's echo and line editing off meanwhile
// (put back as they were afterwards, also if a signal ends the program). The second pair goes when
// the terminal has answered with sixel graphics, or has answered at all and `sixel_wanted` holds
// (the configuration asks for images). Nothing is asked when `fd` is no terminal: the
// answers then stay unknown.
TerminalAnswers terminal_query(int fd, int wait_ms, bool sixel_wanted = false);
