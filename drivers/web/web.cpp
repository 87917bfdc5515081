// A browser page on this machine: each picture is an SVG document (the shared SVG writer,
// drivers/shared/svg_document.h), served over HTTP on 127.0.0.1 to a page that shows it at the
// window's size and sends the key commands back.
//
// Device unit: 1/300 inch, the origin at the top left with y down, as in the SVG documents. The
// drawing area is 8 by 6.25 inches (2400 by 1875 units, minus one unit each, as orbel-svg's);
// the page scales it to the browser window.
//
// Threads: the drawing and the key commands stay on the main thread; the HTTP server
// (cpp-httplib) runs on a thread of its own with a small pool of workers. They meet in one
// record under one lock: the keys that the page sent and the last finished picture. The driver
// supplies the keyboard layer's keys (device/key_source.h): a key read when none is waiting
// publishes the picture just drawn, then waits for the page. A picture cut short by a waiting
// key is never published, so a burst of keys gives one picture at the end.
//
// Security: the server listens on 127.0.0.1 only. Every request must carry the run's token
// (256 bits from getrandom) as the "token" query parameter and a Host header that names
// 127.0.0.1 or localhost with the server's port; otherwise it is refused with 403, so that
// neither another user of the machine nor another site's page in the same browser (DNS
// rebinding included) can read the pictures or send keys. The page, its script, the picture and
// the event stream are GET only, the keys POST only; a request body is 64 bytes at most, and at
// most four keys wait: a key beyond them is dropped (429), as a full type-ahead buffer drops it.
//
// SIGPIPE is ignored from dev_open on: a browser that closes a connection must not end the run.
#include "drivers/web/web.h"

#include <httplib.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/config.h"
#include "device/device.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "drivers/shared/shared.h"
#include "drivers/shared/svg_document.h"
#include "drivers/web/web_page.h"

namespace {

constexpr int area_width = 2399;   // 8 inches, as svg_inches_to_units gives them
constexpr int area_height = 1874;  // 6.25 inches

constexpr std::size_t token_bytes = 32;
constexpr std::size_t keys_waiting_max = 4;
constexpr std::size_t request_body_max = 64;
constexpr std::size_t key_name_max = 32;
constexpr int streams_max = 4;                         // event streams open at once
constexpr int server_threads = 8;                      // workers; each open event stream holds one
constexpr auto stream_wake = std::chrono::seconds(1);  // a quiet stream says so this often
constexpr auto end_wait = std::chrono::seconds(2);     // for the pages to hear that the run ended

// The driver's one state record. The first part belongs to the main thread; the rest is shared
// with the server's threads and is read and written under `lock` only.
struct WebState {
    std::string port_setting[1];  // configuration key p; empty: any free port
    int port = 0;
    std::string token;  // hexadecimal
    std::unique_ptr<httplib::Server> server;
    std::thread server_thread;
    bool open = false;
    double view_x = 0.0, view_y = 0.0, view_z = 0.0;  // the observer of the picture being drawn
    double view_scale = 1.0;                          // and its scale factor (dev_show_view)

    std::FILE* picture_out = nullptr;  // the document being drawn, or null
    char* picture_buffer = nullptr;    // its memory stream's buffer
    std::size_t picture_size = 0;

    std::mutex lock;
    std::condition_variable changed;  // keys came, a picture was published, the run ended
    std::deque<std::string> keys;     // each the bytes of one key, first byte next
    std::string picture;              // the last published document
    std::string view;                 // the view line under it
    long picture_number = 0;          // 0 before the first picture
    bool ended = false;
    std::string end_text;
    int streams = 0;
    bool server_failed = false;
};

WebState web;

// --- key names ---------------------------------------------------------------------------------

struct NamedKey {
    const char* name;
    int code;  // >= 0x100: 0 followed by (code - 0x100), the PC scan code
};

constexpr int scan(int code) {
    return 0x100 + code;
}

constexpr NamedKey named_keys[] = {
    {"ArrowUp", scan(0x48)},
    {"ArrowDown", scan(0x50)},
    {"ArrowLeft", scan(0x4B)},
    {"ArrowRight", scan(0x4D)},
    {"Home", scan(0x47)},
    {"End", scan(0x4F)},
    {"PageUp", scan(0x49)},
    {"PageDown", scan(0x51)},
    {"Insert", scan(0x52)},
    {"Delete", scan(0x53)},
    {"ctrl+Home", scan(0x77)},
    {"ctrl+End", scan(0x75)},
    {"ctrl+ArrowRight", scan(0x74)},
    {"ctrl+ArrowLeft", scan(0x73)},
    {"F1", scan(0x3B)},
    {"F2", scan(0x3C)},
    {"F3", scan(0x3D)},
    {"F4", scan(0x3E)},
    {"F5", scan(0x3F)},
    {"F6", scan(0x40)},
    {"F7", scan(0x41)},
    {"F8", scan(0x42)},
    {"F9", scan(0x43)},
    {"F10", scan(0x44)},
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

void begin_document() {
    finish_document();  // a picture cut short: never shown
    web.picture_out = open_memstream(&web.picture_buffer, &web.picture_size);
    if (!web.picture_out) {
        std::fputs("no memory for the picture\n", stderr);
        std::exit(1);
    }
    svg_doc_begin(web.picture_out, device.dev_width, device.dev_height, svg_title());
}

// The picture just drawn becomes the page's, unless a key is already waiting to replace it.
void publish_picture() {
    {
        std::lock_guard<std::mutex> hold(web.lock);
        if (!web.keys.empty()) return;
    }
    if (!web.picture_out) return;
    std::string text = finish_document();
    std::string view = view_line("viewpoint");
    {
        std::lock_guard<std::mutex> hold(web.lock);
        web.picture = std::move(text);
        web.view = std::move(view);
        ++web.picture_number;
    }
    web.changed.notify_all();
}

int web_read_char() {
    publish_picture();
    std::unique_lock<std::mutex> hold(web.lock);
    web.changed.wait(hold, [] { return !web.keys.empty() || web.server_failed || web.ended; });
    if (web.keys.empty()) return -1;
    std::string& key = web.keys.front();
    const int byte = static_cast<unsigned char>(key.front());
    key.erase(0, 1);
    if (key.empty()) web.keys.pop_front();
    return byte;
}

bool web_key_waiting() {
    std::lock_guard<std::mutex> hold(web.lock);
    return !web.keys.empty();
}

const KeySource web_keys = {web_read_char, web_key_waiting};

// --- the server (its own threads) --------------------------------------------------------------

// Compares without stopping at the first difference, so the time taken tells nothing of the
// token.
bool same_token(const std::string& given) {
    if (given.size() != web.token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ web.token[i]);
    return difference == 0;
}

void refuse(httplib::Response& res, int status, const char* why) {
    res.status = status;
    res.set_content(why, "text/plain; charset=utf-8");
}

// The paths served and the one method each takes.
struct Route {
    const char* path;
    const char* method;
};
constexpr Route routes[] = {
    {"/", "GET"}, {"/page.js", "GET"}, {"/picture", "GET"}, {"/events", "GET"}, {"/key", "POST"},
};

httplib::Server::HandlerResponse check_request(const httplib::Request& req,
                                               httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    const std::string port = std::to_string(web.port);
    const std::size_t colon = host.rfind(':');
    const std::string name = colon == std::string::npos ? std::string() : host.substr(0, colon);
    const bool own_host = colon != std::string::npos &&
                          host.compare(colon + 1, std::string::npos, port) == 0 &&
                          (name == "127.0.0.1" || name == "localhost");
    if (req.get_header_value_count("Host") != 1 || !own_host) {
        refuse(res, 403, "forbidden: foreign host\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (req.get_param_value_count("token") != 1 || !same_token(req.get_param_value("token"))) {
        refuse(res, 403, "forbidden: no valid token\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    for (const Route& route : routes) {
        if (req.path != route.path) continue;
        if (req.method == route.method) return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Allow", route.method);
        refuse(res, 405, "method not allowed\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    refuse(res, 404, "not found\n");
    return httplib::Server::HandlerResponse::Handled;
}

void serve_page(const httplib::Request&, httplib::Response& res) {
    std::string page = web_page_html;
    const std::string mark = "@TOKEN@";
    page.replace(page.find(mark), mark.size(), web.token);
    res.set_content(page, "text/html; charset=utf-8");
}

void serve_script(const httplib::Request&, httplib::Response& res) {
    res.set_content(web_page_script, "text/javascript; charset=utf-8");
}

void serve_picture(const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> hold(web.lock);
    if (web.picture_number == 0) {
        refuse(res, 503, "no picture yet\n");
        return;
    }
    res.set_header("X-Orbel-Picture", std::to_string(web.picture_number));
    res.set_header("X-Orbel-View", web.view);
    res.set_content(web.picture, "image/svg+xml");
}

// Server-sent events: "picture" with the number of each new picture, "ended" with the last
// viewpoint once the run is over, and a comment line every second in between, which finds a
// closed page out.
void serve_events(const httplib::Request&, httplib::Response& res) {
    {
        std::lock_guard<std::mutex> hold(web.lock);
        if (web.ended) {
            res.status = 204;  // tells the page's event source not to come back
            return;
        }
        if (web.streams >= streams_max) {
            refuse(res, 503, "too many event streams\n");
            return;
        }
        ++web.streams;
    }
    auto told = std::make_shared<long>(0);  // the picture number the page was last told
    res.set_chunked_content_provider(
        "text/event-stream",
        [told](std::size_t, httplib::DataSink& sink) {
            std::string message;
            bool last = false;
            {
                std::unique_lock<std::mutex> hold(web.lock);
                web.changed.wait_for(hold, stream_wake,
                                     [&] { return web.ended || web.picture_number != *told; });
                if (web.picture_number != *told) {
                    *told = web.picture_number;
                    message = "event: picture\ndata: " + std::to_string(*told) + "\n\n";
                }
                if (web.ended) {
                    message += "event: ended\ndata: " + web.end_text + "\n\n";
                    last = true;
                }
            }
            if (message.empty()) message = ": waiting\n\n";
            if (!sink.write(message.data(), message.size())) return false;
            if (last) sink.done();
            return true;
        },
        [](bool) {
            {
                std::lock_guard<std::mutex> hold(web.lock);
                --web.streams;
            }
            web.changed.notify_all();
        });
}

void take_key(const httplib::Request& req, httplib::Response& res) {
    std::string bytes;
    if (!web_key_bytes(req.body, bytes)) {
        refuse(res, 400, "not a key\n");
        return;
    }
    {
        std::lock_guard<std::mutex> hold(web.lock);
        if (web.ended) {
            refuse(res, 410, "the run has ended\n");
            return;
        }
        if (web.keys.size() >= keys_waiting_max) {
            refuse(res, 429, "key dropped: the program is still busy with the keys before\n");
            return;
        }
        web.keys.push_back(bytes);
    }
    web.changed.notify_all();
    res.status = 204;
}

// Only SO_REUSEADDR: httplib's own default adds SO_REUSEPORT, with which another process of the
// same user could bind the port as well and take connections away.
void socket_options(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string new_token() {
    unsigned char random[token_bytes];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "no random numbers for the token: %s\n", std::strerror(errno));
            std::exit(1);
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : random) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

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
    cfg_param table[] = {
        {'p', cfg_string, nullptr, web.port_setting, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    std::string name = device.dev_config_file.value_or("VECTOWB.CFG");
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80);
}

void start_server() {
    web.server = std::make_unique<httplib::Server>();
    httplib::Server& server = *web.server;
    server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    server.set_address_family(AF_INET);
    server.set_socket_options(socket_options);
    server.set_payload_max_length(request_body_max);
    server.set_read_timeout(2, 0);
    server.set_write_timeout(2, 0);
    server.set_keep_alive_timeout(1);
    server.set_keep_alive_max_count(1);
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    });
    server.set_pre_routing_handler(check_request);
    server.Get("/", serve_page);
    server.Get("/page.js", serve_script);
    server.Get("/picture", serve_picture);
    server.Get("/events", serve_events);
    server.Post("/key", take_key);

    const int wanted = configured_port();
    web.port = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                           : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    if (web.port <= 0) {
        std::fprintf(stderr, "can't listen on 127.0.0.1 port %d\n", wanted);
        std::exit(1);
    }
    web.server_thread = std::thread([] {
        web.server->listen_after_bind();
        {
            std::lock_guard<std::mutex> hold(web.lock);
            web.server_failed = true;
        }
        web.changed.notify_all();
    });
}

void stop_server() {
    if (!web.server) return;
    web.server->stop();
    if (web.server_thread.joinable()) web.server_thread.join();
    web.server.reset();
}

void stop_server_at_exit() {
    stop_server();
}

}  // namespace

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

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    // The program's hint on the keys stands on the standard output without a line end; ended
    // here, the end report and any message that follows start on lines of their own.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    read_configuration();
    std::signal(SIGPIPE, SIG_IGN);
    web.token = new_token();
    start_server();
    static bool exit_handler_installed = false;
    if (!exit_handler_installed) {
        exit_handler_installed = true;
        std::atexit(stop_server_at_exit);
    }
    web.open = true;

    device.dev_width = area_width;
    device.dev_height = area_height;
    set_aspect_longer_side();
    begin_document();
    keyboard_use_source(&web_keys);

    std::fprintf(stderr, "open http://127.0.0.1:%d/?token=%s in a browser\n", web.port,
                 web.token.c_str());
    std::fflush(stderr);
}

void dev_select_color(std::int16_t color) {
    svg_doc_select_color(color);
}

void dev_move(dev_coord x, dev_coord y) {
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
    std::unique_lock<std::mutex> hold(web.lock);
    web.ended = true;
    web.end_text = std::move(end_text);
    web.keys.clear();
    web.changed.notify_all();
    web.changed.wait_for(hold, end_wait, [] { return web.streams == 0; });
    hold.unlock();
    stop_server();
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "web browser",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 0,  // interactive: key commands between pictures
    .dev_width = area_width,  // fixed; set again by dev_open
    .dev_height = area_height,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = svg_doc_draw_line,
    .dev_text = svg_doc_text,
    .dev_line_style = svg_doc_line_style,
    .dev_line_width = svg_doc_line_width,
    .dev_show_view = web_show_view,
};
