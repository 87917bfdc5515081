// Pixel pictures: the cairo surface, the key source that cuts a picture, sending the image.
#include "drivers/tty/pixels.h"

#include <sys/ioctl.h>

#include <algorithm>

#include <cairo.h>

#include "device/output.h"
#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/palette.h"
#include "drivers/tty/cells.h"
#include "drivers/tty/terminal.h"

namespace {

// A terminal that does not tell its pixel size is taken to have cells of this many pixels; a side
// of the image is at most image_side_max pixels (64 MB of image).
constexpr int default_cell_width = 10;
constexpr int default_cell_height = 20;
constexpr int image_side_max = 4096;
constexpr double pixels_per_unit = 96.0 / 300.0;
constexpr std::int16_t pixel_pen_width = 3;  // 1/100 inch, as on orbel-png

// The room's one state record.
struct PixelPicture {
    const ImageProtocol* protocol = nullptr;  // nullptr while pixel pictures are not drawn
    bool monochrome = false;
    int cell_width = default_cell_width, cell_height = default_cell_height;  // pixels
    int image_width = 0, image_height = 0;  // the image in memory, pixels
    int image_width_max = image_side_max, image_height_max = image_side_max;  // the terminal's
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool picture_open = false;     // drawn into memory since the last new frame, not yet sent
    bool picture_cut = false;      // a key was found waiting while it was drawn
    int segments = 0;              // segments of the open picture
    int pixel_color = 0;           // palette colour in force
    std::uint16_t colors = 0;      // palette colours of the open picture, bit c for colour c
    bool screen_to_clear = false;  // the screen shows what the next image would not cover
    bool text_shown = false;       // the screen shows a picture of text alone
    bool message_stale = false;    // the message line tells of a cut picture never shown
    bool largest_told = false;     // the terminal told the largest image it shows at the start
    int answers_expected = 0;      // answers of the terminal asked for after a resize, to come
};

PixelPicture pix;

// The text area in pixels, message line included: the stand-in's, else TIOCGWINSZ's pixel fields,
// else `answered` (the answer to the size request, when there was one), else the cells times the
// cell size. `lines` and `columns` are the terminal's size in cells.
void read_area_pixels(int columns, int lines, const TerminalAnswers& answered, int& width,
                      int& height) {
    width = columns * pix.cell_width;
    height = lines * pix.cell_height;
    if (terminal.stand_in_fd >= 0) {
        if (terminal.stand_in_pixel_width > 0 && terminal.stand_in_pixel_height > 0) {
            width = terminal.stand_in_pixel_width;
            height = terminal.stand_in_pixel_height;
        }
        return;
    }
    winsize size{};
    if (::ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
        width = size.ws_xpixel;
        height = size.ws_ypixel;
    } else if (answered.area_width > 0 && answered.area_height > 0) {
        width = answered.area_width;
        height = answered.area_height;
    }
}

// The image for a text area of `area_width` by `area_height` pixels and `columns` by `lines`
// cells: the whole cells above the message line (a terminal may count a border in its pixels),
// no larger than the terminal shows.
void image_size_of(int area_width, int area_height, int columns, int lines, int& width,
                   int& height) {
    const int cell_width = area_width / std::max(columns, 1);
    const int cell_height = area_height / std::max(lines, 1);
    width = std::clamp(cell_width * columns, 1, pix.image_width_max);
    height = std::clamp(cell_height * (lines - 1), 1, pix.image_height_max);
}

void release_surface() {
    if (pix.cr) cairo_destroy(pix.cr);
    if (pix.surface) cairo_surface_destroy(pix.surface);
    pix.cr = nullptr;
    pix.surface = nullptr;
}

// An image of `width` by `height` pixels to draw the next pictures into.
void make_surface(int width, int height) {
    release_surface();
    pix.image_width = width;
    pix.image_height = height;
    pix.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    pix.cr = cairo_create(pix.surface);
    cairo_set_antialias(pix.cr, CAIRO_ANTIALIAS_FAST);
    if (cairo_status(pix.cr) != CAIRO_STATUS_SUCCESS) {
        terminal_end_hint_line();
        dev_fail_allocation();
    }
}

// A new picture in memory: white, the drawing area scaled to fit the image (at pixels_open it
// fills the image at pixels_per_unit; after a resize its sides keep their ratio).
void begin_pixel_picture() {
    const double scale = std::min(pix.image_width / static_cast<double>(device.dev_width),
                                  pix.image_height / static_cast<double>(device.dev_height));
    cpic_begin(pix.cr, device.dev_width, device.dev_height, scale, picture_background::white);
    pix.picture_open = true;
    pix.picture_cut = false;
    pix.segments = 0;
    pix.colors = static_cast<std::uint16_t>(1u << pix.pixel_color);
}

// Appends the protocol's deleting of the images shown, ahead of an erasing of the screen.
void append_erase_images() {
    if (pix.protocol->erase != nullptr) terminal.out += pix.protocol->erase;
}

// Sends the picture drawn into memory, when it is whole: as an image at the top left of the
// screen, or, for a picture of text alone, as text.
void show_picture() {
    if (!pix.picture_open) return;
    cpic_end_picture();
    pix.picture_open = false;
    if (pix.picture_cut) pix.message_stale = true;
    if (pix.picture_cut || terminal.fd < 0) return;
    pix.text_shown = pix.segments == 0;
    if (pix.text_shown) {
        append_erase_images();
        cells_show_all();  // the message line is erased with the screen
        pix.screen_to_clear = true;
        pix.message_stale = false;
        return;
    }
    cairo_surface_flush(pix.surface);
    if (pix.screen_to_clear) {
        append_erase_images();
        terminal.out += "\x1b[0m\x1b[2J";
    }
    pix.screen_to_clear = false;
    // While the image is written the scrolling region is the whole screen, so that the cursor,
    // which the terminal leaves below the image, stays on the screen and nothing scrolls.
    terminal.out += "\x1b[r\x1b[1;1H";
    if (!pix.protocol->append_image(cairo_image_surface_get_data(pix.surface), pix.image_width,
                                    pix.image_height, cairo_image_surface_get_stride(pix.surface),
                                    pix.colors, terminal.out)) {
        terminal.out.clear();
        terminal_end_hint_line();
        dev_fail_allocation();
    }
    terminal_append_scrolling_region();
    if (pix.message_stale) {
        terminal_append_clear_message_line();
        pix.message_stale = false;
    } else {
        terminal_append_park_cursor();
    }
    terminal_send();
}

void pixel_key_found() {
    if (pix.picture_open) pix.picture_cut = true;
}

// A picture of text alone is written again at once; an image is drawn anew at the new size. A
// terminal that told the largest image it shows is asked again: xterm's answer follows its
// window's size.
bool pixel_redraw() {
    if (pix.largest_told) {
        terminal.out += terminal_sixel_requests;
        terminal_send();
        pix.answers_expected += 2;  // the largest image, the device attributes
    }
    if (!pix.text_shown) return false;
    append_erase_images();
    cells_show_all();
    pix.screen_to_clear = true;
    return true;
}

// --- the mode's operations ----------------------------------------------------------------------

void pixel_select_color(std::int16_t color) {
    cells_select_color(color);
    pix.pixel_color = pix.monochrome ? 0 : std::clamp<int>(color, 0, palette_color_count - 1);
    pix.colors = static_cast<std::uint16_t>(pix.colors | (1u << pix.pixel_color));
    cpic_select_color(static_cast<std::int16_t>(pix.pixel_color));
}

std::int16_t pixel_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (!pix.picture_open) return x2;
    ++pix.segments;
    return cpic_draw_line(x1, y1, x2, y2);
}

void pixel_move(dev_coord x, dev_coord y) {
    cells_move(x, y);
    cpic_move(x, y);
}

// The text is drawn into the image and kept in the cells, for a picture of text alone. Its cell
// is the current point's, the drawing area's units spread over the cells in proportion.
void pixel_text(const char* s) {
    if (!pix.picture_open) return;
    cpic_text(s);
    const int column =
        static_cast<int>(static_cast<long>(cells.move_x) * cells.columns / device.dev_width);
    const int row =
        static_cast<int>(static_cast<long>(cells.move_y) * cells.rows / device.dev_height);
    cells_place_text(column, row, s);
}

// A new pixel picture. The screen keeps the last picture sent until the next one replaces it;
// after a resize the image takes the terminal's new size (in cells times the cell size when the
// terminal tells no pixels).
void pixel_end_picture(bool resized) {
    if (pix.picture_open) cpic_end_picture();
    cells_empty();
    if (resized) {
        int area_width = 0, area_height = 0, width = 0, height = 0;
        read_area_pixels(terminal.screen_columns, terminal.screen_lines, TerminalAnswers{},
                         area_width, area_height);
        image_size_of(area_width, area_height, terminal.screen_columns, terminal.screen_lines,
                      width, height);
        if (width != pix.image_width || height != pix.image_height) make_surface(width, height);
        // The old picture may stand outside the new one, and the message line has moved.
        pix.screen_to_clear = true;
        append_erase_images();
        terminal.out += "\x1b[0m\x1b[2J";
        terminal_append_scrolling_region();
        terminal_append_park_cursor();
        terminal_send();
    }
    begin_pixel_picture();
}

// The answers to the requests of pixel_redraw: a new largest image makes a new picture.
bool pixel_answer(const std::string& bytes, bool& redraw) {
    if (pix.answers_expected == 0) return false;
    --pix.answers_expected;
    TerminalAnswers answers;
    terminal_read_answers(bytes, answers);
    if (answers.image_width_max > 0 && answers.image_height_max > 0) {
        const int width = std::min(answers.image_width_max, image_side_max);
        const int height = std::min(answers.image_height_max, image_side_max);
        redraw = width != pix.image_width_max || height != pix.image_height_max;
        pix.image_width_max = width;
        pix.image_height_max = height;
    }
    return true;
}

// The text of a pixel picture is not for the screen.
void pixel_close() {
    if (pix.protocol == nullptr) return;
    cpic_finish();
    release_surface();
    pix.protocol->release();
    pix.picture_open = false;
    pix.protocol = nullptr;
    cells_drop_changes();
}

}  // namespace

const TtyMode pixel_mode = {
    .select_color = pixel_select_color,
    .draw_line = pixel_draw_line,
    .move = pixel_move,
    .text = pixel_text,
    .end_picture = pixel_end_picture,
    .show = show_picture,
    .key_found = pixel_key_found,
    .redraw = pixel_redraw,
    .answer = pixel_answer,
    .close = pixel_close,
};

void pixels_open(int columns, int lines, const TerminalAnswers& answered,
                 const ImageProtocol* protocol, bool monochrome) {
    pix.protocol = protocol;
    pix.monochrome = monochrome;
    terminal_set_leave_prefix(protocol->erase);
    int area_width = 0, area_height = 0;
    read_area_pixels(columns, lines, answered, area_width, area_height);
    pix.cell_width = std::max(area_width / std::max(columns, 1), 1);
    pix.cell_height = std::max(area_height / std::max(lines, 1), 1);
    if (answered.image_width_max > 0 && answered.image_height_max > 0) {
        pix.largest_told = true;
        pix.image_width_max = std::min(answered.image_width_max, image_side_max);
        pix.image_height_max = std::min(answered.image_height_max, image_side_max);
    }
    int width = 0, height = 0;
    image_size_of(area_width, area_height, columns, lines, width, height);
    device.dev_width = static_cast<std::int16_t>(std::max(width / pixels_per_unit, 1.0));
    device.dev_height = static_cast<std::int16_t>(std::max(height / pixels_per_unit, 1.0));
    device.dev_pen_width = pixel_pen_width;
    device.dev_line_style = cpic_line_style;
    device.dev_line_width = cpic_line_width;
    make_surface(width, height);
    begin_pixel_picture();
}

void pixels_reset() {
    pixel_close();
    pix = PixelPicture{};
}
