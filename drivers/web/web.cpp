// A browser page on this machine: each picture is an SVG document (the shared SVG writer,
// drivers/shared/svg_document.h), served over HTTP on 127.0.0.1 to a page that shows it at the
// window's size and sends the key commands back.
//
// Device unit: 1/300 inch, the origin at the top left with y down, as in the SVG documents. The
// drawing area is 8 by 6.25 inches (2400 by 1875 units, minus one unit each, as orbel-svg's);
// the page scales it to the browser window.
//
// Threads: the drawing and the key commands stay on the main thread; the HTTP server
// (drivers/web/web_server.h) accepts on a thread of its own, holds the connections at a door
// until their requests' heads have come, and serves each on another thread. They meet in one
// record under one lock (drivers/web/web_shared.h): the keys and moves that the page sent and
// the last finished picture. The driver supplies the keyboard layer's keys (device/
// key_source.h): a key read when none is waiting publishes the picture just drawn, then waits
// for the page. A picture cut short by a waiting key is never published, so a burst of keys
// gives one picture at the end; a waiting move (a drag, a pinch, the wheel) cuts nothing short,
// and the moves that wait are joined into one, so the page is at most one picture behind.
//
// The files of the view: the last data picture is kept as its document (orbel-svg's bytes) and
// as its drawing operations, which drivers/web/web_files.h plays again for the PNG and PDF
// files.
//
// Security: the server listens on 127.0.0.1 only. Every request must carry a Host header that
// names 127.0.0.1 or localhost with the server's port, and every request but those of the page
// and its script (which hold nothing of the run) the run's token (256 bits from getrandom) as
// the "token" query parameter; otherwise it is refused with 403, so that neither another user
// of the machine nor another site's page in the same browser (DNS rebinding included) can read
// the pictures or send keys. A key whose Origin or Sec-Fetch-Site header names another origin
// is refused as well. The page, its script, the picture, the files and the event stream are GET
// only, the keys and moves POST only; a request body is 64 bytes at most, and at most four keys
// wait: a key beyond them is dropped (429), as a full type-ahead buffer drops it. A request must
// arrive whole within a short time and size, so that slow connections can hold up nothing.
//
// SIGPIPE is ignored from dev_open on: a browser that closes a connection must not end the run.
#include "drivers/web/web.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "device/config.h"
#include "device/device.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "device/scan_codes.h"
#include "drivers/shared/shared.h"
#include "drivers/shared/svg_document.h"
#include "drivers/web/web_server.h"
#include "drivers/web/web_shared.h"

namespace {

constexpr int area_width = 2399;   // 8 inches, as svg_inches_to_units gives them
constexpr int area_height = 1874;  // 6.25 inches

constexpr std::size_t key_name_max = 32;
constexpr auto end_wait = std::chrono::seconds(1);  // for the pages to hear that the run ended

// The main thread's state record; what it shares with the server's threads is web_shared.
struct WebState {
    std::string port_setting[1];  // configuration key p; empty: any free port
    bool open = false;
    double view_x = 0.0, view_y = 0.0, view_z = 0.0;  // the observer of the picture being drawn
    double view_scale = 1.0;                          // and its scale factor (dev_show_view)
    bool drawing_view = false;  // dev_show_view came for the picture being drawn: not the status
    ViewMove move;              // the amount of the move whose pair was read last
    bool move_read = false;     // and not yet handed over

    // The operations of the picture being drawn, for the files of the view (web_files.h), and
    // the attributes in force, which a picture takes over from the one before.
    WebDrawing drawing;
    std::int16_t color = 0, style = 0, style_width = 0, width = 0;
    bool color_set = false, style_set = false, style_width_set = false, width_set = false;

    std::FILE* picture_out = nullptr;  // the document being drawn, or null
    char* picture_buffer = nullptr;    // its memory stream's buffer
    std::size_t picture_size = 0;
};

WebState web;

extern const DeviceDescription initial_device;  // below the device description

// --- key names ---------------------------------------------------------------------------------

struct NamedKey {
    const char* name;
    int code;  // >= 0x100: 0 followed by (code - 0x100), the PC scan code
};

constexpr int scan_pair(int code) {
    return 0x100 + code;
}

constexpr NamedKey named_keys[] = {
    {"ArrowUp", scan_pair(scan::up)},
    {"ArrowDown", scan_pair(scan::down)},
    {"ArrowLeft", scan_pair(scan::left)},
    {"ArrowRight", scan_pair(scan::right)},
    {"Home", scan_pair(scan::home)},
    {"End", scan_pair(scan::end)},
    {"PageUp", scan_pair(scan::page_up)},
    {"PageDown", scan_pair(scan::page_down)},
    {"Insert", scan_pair(scan::insert)},
    {"Delete", scan_pair(scan::del)},
    {"ctrl+Home", scan_pair(scan::ctrl_home)},
    {"ctrl+End", scan_pair(scan::ctrl_end)},
    {"ctrl+ArrowRight", scan_pair(scan::ctrl_right)},
    {"ctrl+ArrowLeft", scan_pair(scan::ctrl_left)},
    {"F1", scan_pair(scan::f1)},
    {"F2", scan_pair(scan::f1 + 1)},
    {"F3", scan_pair(scan::f1 + 2)},
    {"F4", scan_pair(scan::f1 + 3)},
    {"F5", scan_pair(scan::f1 + 4)},
    {"F6", scan_pair(scan::f1 + 5)},
    {"F7", scan_pair(scan::f1 + 6)},
    {"F8", scan_pair(scan::f1 + 7)},
    {"F9", scan_pair(scan::f1 + 8)},
    {"F10", scan_pair(scan::f1 + 9)},
    {"Enter", 13},
    {"Escape", 27},
    {"Tab", 9},
    {"Backspace", 8},
};

// The one code point of `text` when it is exactly one UTF-8 character, else -1; -2 when the text
// is no UTF-8 at all (overlong forms and surrogates included).
long single_code_point(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    constexpr long least[] = {0, 0x80, 0x800, 0x10000};
    long code = -1;
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++count) {
        const unsigned char b = p[i];
        std::size_t follow = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            follow = 3;
        } else if (b >= 0x80) {
            return -2;
        }
        if (size - i <= follow) return -2;
        long c = follow == 0 ? b : b & (0x3F >> follow);
        for (std::size_t k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return -2;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < least[follow] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -2;
        code = c;
        i += follow + 1;
    }
    return count == 1 ? code : -1;
}

// --- the published picture and the keys (main thread) -----------------------------------------

// The device's dev_show_view: the view line under the picture tells these values.
void web_show_view(double x, double y, double z, double scale_factor) {
    web.view_x = x;
    web.view_y = y;
    web.view_z = z;
    web.view_scale = scale_factor;
    web.drawing_view = true;
}

std::string view_line(const char* lead) {
    char line[512];
    std::snprintf(line, sizeof line, "%s (%f, %f, %f), scale factor %f", lead, web.view_x,
                  web.view_y, web.view_z, web.view_scale);
    return line;
}

// Ends the document being drawn and takes its text; empty when none is open.
std::string finish_document() {
    if (!web.picture_out) return {};
    svg_doc_end();
    std::fclose(web.picture_out);
    std::string text(web.picture_buffer, web.picture_size);
    std::free(web.picture_buffer);
    web.picture_out = nullptr;
    web.picture_buffer = nullptr;
    web.picture_size = 0;
    return text;
}

// The document in the page's own, more compact form: a run of path elements with the same
// attributes becomes one path whose pieces are subpaths, each starting with its own M. The
// browser draws the same picture (a dash pattern starts again with each subpath, as with each
// path), but it builds and draws a few elements in place of one per marker stroke, which for
// thousands of markers is most of its time.
std::string joined_paths(const std::string& doc) {
    static constexpr std::string_view path_start = "<path ";
    static constexpr std::string_view data_start = " d=\"";
    static constexpr std::string_view path_end = "\"/>\n";
    std::string out;
    out.reserve(doc.size());
    std::string_view last_head;  // the head (up to the path data) of the path `out` ends with
    std::size_t pos = 0;
    while (pos < doc.size()) {
        const std::size_t start = doc.find(path_start, pos);
        const std::size_t data = doc.find(data_start, start);
        const std::size_t end = doc.find(path_end, data);
        if (start == std::string::npos || data == std::string::npos || end == std::string::npos) {
            out.append(doc, pos);
            break;
        }
        if (start != pos) {
            out.append(doc, pos, start - pos);
            last_head = {};
        }
        const std::string_view head(doc.data() + start, data + data_start.size() - start);
        if (head == last_head) {
            out.resize(out.size() - path_end.size());
            out += '\n';
        } else {
            out.append(head);
            last_head = head;
        }
        const std::size_t body = data + data_start.size();
        out.append(doc, body, end + path_end.size() - body);
        pos = end + path_end.size();
    }
    return out;
}

void record(WebOp::Kind kind, std::int16_t a = 0, std::int16_t b = 0, std::int16_t c = 0,
            std::int16_t d = 0, const char* label = "") {
    web.drawing.push_back({kind, a, b, c, d, label});
}

// The drawing of a new picture starts with the attributes in force, set again in an order that
// gives them as they are (a style's dashes follow the width in force when it was set).
void begin_drawing() {
    web.drawing.clear();
    if (web.style_set) {
        if (web.style_width_set) record(WebOp::width, web.style_width);
        record(WebOp::style, web.style);
    }
    if (web.width_set) record(WebOp::width, web.width);
    if (web.color_set) record(WebOp::color, web.color);
}

std::int16_t web_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    record(WebOp::line, x1, y1, x2, y2);
    return svg_doc_draw_line(x1, y1, x2, y2);
}

void web_text(const char* text) {
    record(WebOp::text, 0, 0, 0, 0, text);
    svg_doc_text(text);
}

void web_line_style(std::int16_t style) {
    record(WebOp::style, style);
    web.style = style;
    web.style_set = true;
    web.style_width = web.width;
    web.style_width_set = web.width_set;
    svg_doc_line_style(style);
}

void web_line_width(std::int16_t width) {
    record(WebOp::width, width);
    web.width = width;
    web.width_set = true;
    svg_doc_line_width(width);
}

void begin_document() {
    finish_document();  // a picture cut short: never shown
    begin_drawing();
    web.drawing_view = false;
    web.picture_out = open_memstream(&web.picture_buffer, &web.picture_size);
    if (!web.picture_out) {
        std::fputs("no memory for the picture\n", stderr);
        std::exit(1);
    }
    svg_doc_begin(web.picture_out, device.dev_width, device.dev_height, svg_title());
}

// Under web_shared.lock: a key is waiting that replaces the picture being drawn, or the scan
// code of a pair already begun. A move alone replaces nothing: the picture is drawn to its end
// and shown, and the move (all that came meanwhile, joined) follows it, so that the picture on
// the page is never more than one behind the pointer.
bool key_waiting_locked() {
    for (const WebKey& key : web_shared.keys) {
        if (!key.is_move || key.bytes.size() < 2) return true;
    }
    return false;
}

// The picture just drawn becomes the page's, unless a key is already waiting to replace it.
void publish_picture() {
    {
        std::lock_guard<std::mutex> hold(web_shared.lock);
        if (key_waiting_locked()) return;
    }
    if (!web.picture_out) return;
    std::string whole = finish_document();
    std::string text = joined_paths(whole);
    std::string view = view_line("viewpoint");
    {
        std::lock_guard<std::mutex> hold(web_shared.lock);
        if (web.drawing_view) {
            web_shared.saved = std::move(whole);
            web_shared.saved_drawing = std::move(web.drawing);
            web_shared.saved_stem = svg_title();
        }
        web_shared.picture = std::move(text);
        web_shared.view = std::move(view);
        web_shared.status_screen = !web.drawing_view;
        ++web_shared.picture_number;
    }
    web_shared.changed.notify_all();
}

int web_read_char() {
    publish_picture();
    std::unique_lock<std::mutex> hold(web_shared.lock);
    web_shared.changed.wait(hold, [] {
        return !web_shared.keys.empty() || web_shared.server_failed || web_shared.ended;
    });
    if (web_shared.keys.empty()) return -1;
    WebKey& key = web_shared.keys.front();
    const int byte = static_cast<unsigned char>(key.bytes.front());
    key.bytes.erase(0, 1);
    if (key.bytes.empty()) {
        if (key.is_move) {
            web.move = key.move;
            web.move_read = true;
        }
        web_shared.keys.pop_front();
    }
    return byte;
}

bool web_key_waiting() {
    std::lock_guard<std::mutex> hold(web_shared.lock);
    return key_waiting_locked();
}

bool web_take_move(ViewMove* move) {
    if (!web.move_read) return false;
    *move = web.move;
    web.move_read = false;
    return true;
}

const KeySource web_keys = {web_read_char, web_key_waiting, web_take_move};

// The configured port: a whole number 0 to 65535 (0: any free port).
int configured_port() {
    const std::string& text = web.port_setting[0];
    if (text.empty()) return 0;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 65535) {
            value = -1;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 0 || value > 65535) {
        cfg_illegal(text, device.dev_config_file.value_or("VECTOWB.CFG"));
    }
    return static_cast<int>(value);
}

void read_configuration() {
    const cfg_param table[] = {
        cfg_value('p', nullptr, web.port_setting),
    };
    cfg_read_device_file(device.dev_config_file, table, "VECTOWB.CFG");
}

}  // namespace

WebShared web_shared;

bool web_key_bytes(std::string_view name, std::string& bytes) {
    bytes.clear();
    if (name.empty() || name.size() > key_name_max) return false;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    const long code = single_code_point(name);
    if (code == -2) return false;
    if (code >= 1 && code <= 255) {
        bytes.push_back(static_cast<char>(code));
        return true;
    }
    for (const NamedKey& key : named_keys) {
        if (name != key.name) continue;
        if (key.code >= 0x100) {
            bytes.push_back('\0');
            bytes.push_back(static_cast<char>(key.code - 0x100));
        } else {
            bytes.push_back(static_cast<char>(key.code));
        }
        return true;
    }
    if (name.size() == 6 && name.starts_with("ctrl+")) {
        const char letter = name[5];
        if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) {
            bytes.push_back(static_cast<char>(letter & 0x1F));
            return true;
        }
    }
    bytes.push_back('\0');
    bytes.push_back(static_cast<char>(keyboard_unknown_scan));
    return true;
}

bool web_move_of(std::string_view text, ViewMove& move) {
    double parts[3];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (at == end || *at++ != ' ')) return false;
        const auto [stop, error] = std::from_chars(at, end, parts[i]);
        if (error != std::errc() || !std::isfinite(parts[i])) return false;
        at = stop;
    }
    if (at != end || std::fabs(parts[0]) > 360.0 || std::fabs(parts[1]) > 100.0 ||
        !(parts[2] >= 1.0 / 64 && parts[2] <= 64.0)) {
        return false;
    }
    move.turn_degrees = parts[0];
    move.raise_steps = parts[1];
    move.zoom = parts[2];
    return true;
}

std::vector<std::string> web_take_keys() {
    std::lock_guard<std::mutex> hold(web_shared.lock);
    std::vector<std::string> keys;
    for (const WebKey& key : web_shared.keys)
        keys.push_back(key.bytes);
    web_shared.keys.clear();
    return keys;
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    // The program's hint on the keys stands on the standard output without a line end; ended
    // here, the end report and any message that follows start on lines of their own.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    read_configuration();
    std::signal(SIGPIPE, SIG_IGN);
    web_server_start(configured_port());
    static bool exit_handler_installed = false;
    if (!exit_handler_installed) {
        exit_handler_installed = true;
        std::atexit(web_server_stop);
    }
    web.open = true;

    device.dev_width = initial_device.dev_width;
    device.dev_height = initial_device.dev_height;
    set_aspect_longer_side();
    begin_document();
    keyboard_use_source(&web_keys);

    std::fprintf(stderr, "open http://127.0.0.1:%d/?token=%s in a browser\n", web_server_port(),
                 web_server_token().c_str());
    std::fflush(stderr);
}

void dev_select_color(std::int16_t color) {
    record(WebOp::color, color);
    web.color = color;
    web.color_set = true;
    svg_doc_select_color(color);
}

void dev_move(dev_coord x, dev_coord y) {
    record(WebOp::move, x, y);
    svg_doc_move(x, y);
}

void dev_end_picture() {
    if (web.open) begin_document();
}

void dev_close() {
    if (!web.open) return;
    web.open = false;
    finish_document();
    keyboard_use_source(nullptr);
    std::string end_text = view_line("last viewpoint was");
    std::unique_lock<std::mutex> hold(web_shared.lock);
    web_shared.ended = true;
    web_shared.end_text = std::move(end_text);
    web_shared.keys.clear();
    web_shared.changed.notify_all();
    web_shared.changed.wait_for(hold, end_wait, [] { return web_shared.streams == 0; });
    hold.unlock();
    web_server_stop();
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "web browser",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 0,  // interactive: key commands between pictures
    .dev_width = area_width,  // fixed; dev_open sets it again from initial_device
    .dev_height = area_height,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = web_draw_line,
    .dev_text = web_text,
    .dev_line_style = web_line_style,
    .dev_line_width = web_line_width,
    .dev_show_view = web_show_view,
};

namespace {

// The description as the program starts: dev_open takes its first values from this copy.
const DeviceDescription initial_device = device;

}  // namespace
