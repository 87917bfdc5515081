// The view on the page as the files that orbel-png and orbel-pdf write for it: the drawing
// operations of a picture, recorded as the web driver draws it, played again on the shared cairo
// renderer (drivers/shared/cairo_picture.h) at those drivers' defaults (8 by 6.25 inches, white,
// 150 pixels per inch for PNG). Safe to call from any thread: one picture is made at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One drawing operation of the device contract, with its arguments.
struct WebOp {
    enum Kind : std::uint8_t { color, style, width, line, move, text } kind;
    std::int16_t a = 0, b = 0, c = 0, d = 0;  // the colour, style or width; a segment; a point
    std::string label;                        // the text of `text`
};

// The whole picture: the attributes in force at its start, then its operations in order.
using WebDrawing = std::vector<WebOp>;

// The PNG file of `drawing` on the web driver's drawing area (8 by 6.25 inches in units of 1/300
// inch, as svg_inches_to_units gives them), with `title` as its title; empty when it could not
// be made (memory).
std::string web_png_file(const WebDrawing& drawing, const std::string& title);

// The PDF file of `drawing` likewise, one page; empty when it could not be made.
std::string web_pdf_file(const WebDrawing& drawing, const std::string& title);
