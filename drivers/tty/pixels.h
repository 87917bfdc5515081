// Pixel pictures: drawn by the shared cairo renderer (drivers/shared/cairo_picture.h) into an
// image in memory, as it draws orbel-png's, and sent to the terminal by an image protocol when
// the picture is whole.
//
// Device unit: 1/300 inch on a screen of 96 pixels per inch (0.32 pixel), the unit of the
// renderer, which draws the picture with its anti-aliased lines, palette colours and labels; the
// lines are dashed and widened there, so the device offers its line style and width and a pen
// width of 3 units, set by pixels_open before the viewing library reads them. The image fills the
// text area but its last line: its size in pixels is the terminal's (the pixel fields of
// TIOCGWINSZ, else the answer to the text-area-size request, else default_cell_width by
// default_cell_height pixels a cell).
//
// The image is sent only when the picture is whole: when the program waits for the next key. A
// picture cut short by a key is never sent, so the screen keeps the last whole one (the driver's
// key source, drivers/tty/tty.cpp, tells the room when the program waits and when a key was
// found waiting). A picture of
// text alone, the status screen, is shown as the terminal's text (drivers/tty/cells.h). After a
// resize the next picture is drawn into an image of the new size, the drawing area scaled to fit
// it.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/tty/mode.h"
#include "drivers/tty/terminal_query.h"

// One way of sending an image to the terminal: a table per protocol.
struct ImageProtocol {
    // Appends the image, its top left corner at the cursor, of the `width` by `height` pixels at
    // `pixels`: rows of `stride` bytes, each pixel a native-endian 32-bit word 0x??RRGGBB, as in
    // a cairo image surface of format RGB24. `colors` has bit c set for each palette colour c
    // drawn. Returns false, `out` as it was, when out of memory.
    bool (*append_image)(const unsigned char* pixels, int width, int height, int stride,
                         std::uint16_t colors, std::string& out);
    // Releases what the protocol keeps between pictures.
    void (*release)();
    // Optional (may be empty): the bytes that delete the images shown, where erasing the screen
    // leaves them; written before the screen is erased and on every way out.
    const char* erase;
};

// Pixel pictures, through the protocol given to pixels_open.
extern const TtyMode pixel_mode;

// Pixel pictures from now on, for a terminal of `columns` by `lines` cells that answered the
// requests as `answered` tells, sent by `protocol` (kept); `monochrome`: every line in black.
// Sets the device description's size, pen width, line style and width.
void pixels_open(int columns, int lines, const TerminalAnswers& answered,
                 const ImageProtocol* protocol, bool monochrome);

// Back to the initial state, nothing written.
void pixels_reset();
