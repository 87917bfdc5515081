// Where the web driver's main thread (the drawing and the key commands) and the server's threads
// meet: one record, every field of it read and written under its lock only. Nothing else is
// shared between them but what is set before the server starts (the token, the port).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

struct WebShared {
    std::mutex lock;
    std::condition_variable changed;  // keys came, a picture was published, the run ended

    // The rest under `lock` only.
    std::deque<std::string> keys;  // each the bytes of one key, first byte next
    std::string picture;           // the last published document
    std::string view;              // the view line under it
    long picture_number = 0;       // 0 before the first picture
    bool status_screen = false;    // the published picture is the status screen
    bool ended = false;
    std::string end_text;  // the end report's view line, once ended
    int streams = 0;       // event streams open
    bool server_failed = false;
};

// The one record of the run (drivers/web/web.cpp).
extern WebShared web_shared;
