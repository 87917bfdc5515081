// Where the web driver's main thread (the drawing and the key commands) and the server's threads
// meet: one record, every field of it read and written under its lock only. Nothing else is
// shared between them but what is set before the server starts (the token, the port).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "device/key_source.h"
#include "drivers/web/web_files.h"

// One key of the page as the keyboard reads it, or a move of the view: the pair 0,
// scan::view_move, whose amount the key source hands over once the pair has been read.
struct WebKey {
    std::string bytes;  // the bytes not yet read, first byte next
    bool is_move = false;
    ViewMove move;  // when is_move
};

struct WebShared {
    std::mutex lock;
    std::condition_variable changed;  // keys came, a picture was published, the run ended

    // The rest under `lock` only.
    std::deque<WebKey> keys;     // in the order sent
    std::string picture;         // the last published document, in the page's compact form
    std::string saved;           // the last data picture as orbel-svg writes it; empty: none
    WebDrawing saved_drawing;    // its drawing operations, for the PNG and PDF files
    std::string saved_stem;      // the data file's stem, which names the files
    std::string view;            // the view line under it
    long picture_number = 0;     // 0 before the first picture
    bool status_screen = false;  // the published picture is the status screen
    bool ended = false;
    std::string end_text;  // the end report's view line, once ended
    int streams = 0;       // event streams open
    bool server_failed = false;
};

// The one record of the run (drivers/web/web.cpp).
extern WebShared web_shared;
