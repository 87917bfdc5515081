// Reading the command stream of orbel-li the way the LIPS 10 printer would, for the tests.
//
// The stream is the setup line "(O] <setup string>" and then commands ended by ";": MAP x,y (move),
// DAP x,y (draw from the current point), SPD n (line width in dots), TEXT '<run>', E and
// TEXT "'", E (text at the current point), TEXT '', N (new line), PAGE, and the page and unit
// commands of the opening and the closing. Coordinates are dots (1/300 inch) from the top left
// corner of the drawing area, y down.
#pragma once

#include <string>
#include <vector>

#include "tests/support/picture.h"

struct LipsDocument {
    // Empty when the stream was read without a fault; otherwise the first fault (an unknown
    // command, a malformed number, a draw without a current point, bytes after EXIT, ...).
    std::string error;
    std::string setup;                         // the setup string of the first line
    double left_margin = -1, top_margin = -1;  // SLM and STM, in dots
    bool landscape = false;                    // an SPO L came before the drawing
    std::vector<int> widths;                   // every SPD value, in order
    bool page_ended = false;                   // a PAGE command was met
    bool closed = false;                       // the stream ends with the closing sequence
    // The segments and texts, normalized to a drawing area of the given size (y up). The texts
    // of consecutive TEXT commands at one point are joined; a new line adds "\n".
    Picture picture;
};

// Decodes `stream`, a DOS text stream (every line feed after a carriage return; a bare line feed
// is an error), normalizing by a drawing area of `width` x `height` dots.
LipsDocument lips_decode(const std::string& stream, double width, double height);
