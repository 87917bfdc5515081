// A browser page on this machine: each picture is an SVG document (the shared SVG writer,
// drivers/shared/svg_document.h), served over HTTP on 127.0.0.1 to a page that shows it at the
// window's size and sends the key commands back.
//
// Device unit: 1/300 inch, the origin at the top left with y down, as in the SVG documents. The
// drawing area is 8 by 6.25 inches (2400 by 1875 units, minus one unit each, as orbel-svg's);
// the page scales it to the browser window.
//
// Threads: the drawing and the key commands stay on the main thread; the HTTP server
// (cpp-httplib) accepts on a thread of its own and serves each connection on another. They meet
// in one record under one lock: the keys that the page sent and the last finished picture. The
// driver supplies the keyboard layer's keys (device/key_source.h): a key read when none is
// waiting publishes the picture just drawn, then waits for the page. A picture cut short by a
// waiting key is never published, so a burst of keys gives one picture at the end.
//
// Security: the server listens on 127.0.0.1 only. Every request must carry a Host header that
// names 127.0.0.1 or localhost with the server's port, and every request but those of the page
// and its script (which hold nothing of the run) the run's token (256 bits from getrandom) as
// the "token" query parameter; otherwise it is refused with 403, so that neither another user
// of the machine nor another site's page in the same browser (DNS rebinding included) can read
// the pictures or send keys. A key whose Origin or Sec-Fetch-Site header names another origin
// is refused as well. The page, its script, the picture and the event stream are GET only, the
// keys POST only; a request body is 64 bytes at most, and at most four keys wait: a key beyond
// them is dropped (429), as a full type-ahead buffer drops it. A request must arrive whole
// within a short time and size, so that slow connections can hold up nothing.
//
// SIGPIPE is ignored from dev_open on: a browser that closes a connection must not end the run.
#include "drivers/web/web.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/config.h"
#include "device/device.h"
#include "device/key_source.h"
#include "device/keyboard.h"
#include "device/scan_codes.h"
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
constexpr int streams_max = 4;  // event streams open at once
// Connections served at once, each on a thread of its own; more wait for a free thread. A
// connection that is slow to send its request only holds its own thread, and only until
// request_time_limit.
constexpr int connection_threads_max = 128;
constexpr auto request_time_limit = std::chrono::milliseconds(1500);  // request line to body end
constexpr std::size_t request_bytes_max = 32 * 1024;  // all that is read of one connection
constexpr int write_wait_ms = 2000;                   // for the browser to take more of an answer
constexpr auto stream_wake = std::chrono::milliseconds(1000);  // a quiet stream says so this often
constexpr auto end_wait = std::chrono::seconds(1);  // for the pages to hear that the run ended
constexpr auto answers_wait = std::chrono::milliseconds(300);  // for answers under way at the end
constexpr auto linger_time = std::chrono::milliseconds(200);   // for the rest of a request refused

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
    bool drawing_view = false;  // dev_show_view came for the picture being drawn: not the status
    // How long a quiet event stream waits; set before the server starts, read by its threads.
    std::chrono::milliseconds stream_wake_time = stream_wake;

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
    bool status_screen = false;  // the published picture is the status screen
    int streams = 0;
    bool server_failed = false;

    // The connections being served: their sockets, shut down at the end of the run so that no
    // browser can hold it up. Under `connections_lock`; a socket in the set is open.
    std::mutex connections_lock;
    std::set<int> connections;
    std::condition_variable connections_changed;
    bool stopping = false;
};

WebState web;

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

void begin_document() {
    finish_document();  // a picture cut short: never shown
    web.drawing_view = false;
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
    std::string text = joined_paths(finish_document());
    std::string view = view_line("viewpoint");
    {
        std::lock_guard<std::mutex> hold(web.lock);
        web.picture = std::move(text);
        web.view = std::move(view);
        web.status_screen = !web.drawing_view;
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

// The paths served, the one method each takes, and whether the run's token is needed: the page
// and its script hold nothing of the run (the script takes the token from the page's address),
// so that a reload of the page, whose address no longer shows the token, still finds them.
struct Route {
    const char* path;
    const char* method;
    bool token;
};
constexpr Route routes[] = {
    {"/", "GET", false},      {"/page.js", "GET", false}, {"/picture", "GET", true},
    {"/events", "GET", true}, {"/key", "POST", true},
};

// The page's own origin: the scheme and the Host header that has been found to be ours.
bool own_origin(const httplib::Request& req) {
    if (req.get_header_value_count("Origin") > 1) return false;
    if (req.has_header("Origin") &&
        req.get_header_value("Origin") != "http://" + req.get_header_value("Host")) {
        return false;
    }
    if (req.get_header_value_count("Sec-Fetch-Site") > 1) return false;
    return !req.has_header("Sec-Fetch-Site") ||
           req.get_header_value("Sec-Fetch-Site") == "same-origin";
}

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
    const Route* route = nullptr;
    for (const Route& r : routes) {
        if (req.path == r.path) route = &r;
    }
    const bool token_given =
        req.get_param_value_count("token") == 1 && same_token(req.get_param_value("token"));
    if ((!route || route->token) && !token_given) {
        refuse(res, 403, "forbidden: no valid token\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (!route) {
        refuse(res, 404, "not found\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method != route->method) {
        res.set_header("Allow", route->method);
        refuse(res, 405, "method not allowed\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    // A body said to be too long is refused before any of it is read.
    std::size_t length = 0;
    bool too_long = false;
    for (char c : req.get_header_value("Content-Length")) {
        if (c < '0' || c > '9') break;
        length = length * 10 + static_cast<std::size_t>(c - '0');
        too_long = too_long || length > request_body_max;
        if (too_long) break;
    }
    if (too_long) {
        refuse(res, 413, "a key is 64 bytes at most\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    // A page of another origin that knows the token must not send keys either (a "no-cors"
    // POST needs no permission of ours): the browser names the sender's origin.
    if (req.method == "POST" && !own_origin(req)) {
        refuse(res, 403, "forbidden: foreign origin\n");
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

void serve_page(const httplib::Request&, httplib::Response& res) {
    res.set_content(web_page_html, "text/html; charset=utf-8");
}

void serve_script(const httplib::Request&, httplib::Response& res) {
    res.set_content(web_page_script, "text/javascript; charset=utf-8");
}

// The picture, with its number as its entity tag: a page that has it already (If-None-Match)
// is answered 304 without the document. Once the run has ended, X-Orbel-Ended tells the end
// report's view.
void serve_picture(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> hold(web.lock);
    if (web.ended) res.set_header("X-Orbel-Ended", web.end_text);
    if (web.picture_number == 0) {
        refuse(res, 503, "no picture yet\n");
        return;
    }
    const std::string number = std::to_string(web.picture_number);
    const std::string tag = "\"" + number + "\"";
    res.set_header("ETag", tag);
    res.set_header("X-Orbel-Picture", number);
    res.set_header("X-Orbel-View", web.view);
    res.set_header("X-Orbel-Screen", web.status_screen ? "status" : "picture");
    if (req.get_header_value("If-None-Match") == tag) {
        res.status = 304;
        return;
    }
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
                web.changed.wait_for(hold, web.stream_wake_time,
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

// The body is read here, not by the server, so that its limit holds however it is sent: with
// a length, or in chunks, which carry none.
void take_key(const httplib::Request&, httplib::Response& res,
              const httplib::ContentReader& read_body) {
    std::string body;
    bool too_long = false;
    const bool read = read_body([&](const char* data, std::size_t size) {
        if (size > request_body_max - body.size()) {
            too_long = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    if (too_long || (!read && res.status == 413)) {
        refuse(res, 413, "a key is 64 bytes at most\n");
        return;
    }
    std::string bytes;
    if (!read || !web_key_bytes(body, bytes)) {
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

// One connection as the server reads and writes it: the whole request (line, headers and body)
// must arrive within request_time_limit and request_bytes_max, however slowly it trickles in,
// and each part of the answer must find room within write_wait_ms.
class ConnectionStream : public httplib::Stream {
   public:
    explicit ConnectionStream(int sock)
        : sock_(sock), deadline_(std::chrono::steady_clock::now() + request_time_limit) {}

    bool is_readable() const override { return wait_for(POLLIN, read_wait_ms()); }
    bool is_writable() const override { return wait_for(POLLOUT, write_wait_ms); }

    ssize_t read(char* ptr, std::size_t size) override {
        if (bytes_read_ >= request_bytes_max || !is_readable()) return -1;
        const ssize_t n =
            ::recv(sock_, ptr, std::min(size, request_bytes_max - bytes_read_), MSG_NOSIGNAL);
        if (n > 0) bytes_read_ += static_cast<std::size_t>(n);
        return n;
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (!is_writable()) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        address_of(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        address_of(::getsockname, ip, port);
    }
    socket_t socket() const override { return sock_; }

   private:
    int read_wait_ms() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    }

    bool wait_for(short events, int ms) const {
        pollfd p = {sock_, events, 0};
        for (;;) {
            const int n = ::poll(&p, 1, ms);
            if (n < 0 && errno == EINTR) continue;
            return n > 0;
        }
    }

    void address_of(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        ip.clear();
        port = 0;
        if (get(sock_, reinterpret_cast<sockaddr*>(&a), &size) != 0 || a.sin_family != AF_INET)
            return;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) ip = text;
        port = ntohs(a.sin_port);
    }

    int sock_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t bytes_read_ = 0;
};

// One request per connection, read through ConnectionStream. Nothing is compressed: over the
// loopback it gains nothing and costs the time of the picture's journey many times over. A
// Range header is not followed: each answer is whole.
class WebServer : public httplib::Server {
   public:
    // The library listens with a queue of five connections not yet accepted; a browser or a
    // burst of connections beyond them would wait a second for the retry of their SYN.
    void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

    // Reads one request from `stream` and answers it; false when no answer could be written.
    bool answer(httplib::Stream& stream) {
        bool closed = false;
        return process_request(stream, true, closed, [](httplib::Request& req) {
            req.headers.erase("Accept-Encoding");
            req.ranges.clear();
        });
    }

   private:
    bool process_and_close_socket(socket_t sock) override {
        {
            std::lock_guard<std::mutex> hold(web.connections_lock);
            if (web.stopping) {
                ::close(sock);
                return false;
            }
            web.connections.insert(sock);
        }
        ConnectionStream stream(sock);
        const bool answered = answer(stream);
        {
            std::lock_guard<std::mutex> hold(web.connections_lock);
            web.connections.erase(sock);
        }
        web.connections_changed.notify_all();
        // The answer goes out before the connection closes, also when the request was not read
        // to its end (a body that is too long): unread bytes would make the close a reset. What
        // is left is read and dropped for a moment, 64 KiB at most.
        ::shutdown(sock, SHUT_WR);
        char rest[4096];
        const auto until = std::chrono::steady_clock::now() + linger_time;
        for (std::size_t left = 64 * 1024; left > 0;) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p = {sock, POLLIN, 0};
            if (ms.count() <= 0 || ::poll(&p, 1, static_cast<int>(ms.count())) <= 0) break;
            const ssize_t n = ::recv(sock, rest, sizeof rest, MSG_DONTWAIT);
            if (n <= 0) break;
            left -= std::min(left, static_cast<std::size_t>(n));
        }
        ::close(sock);
        return answered;
    }
};

// Each connection on a thread of its own, up to connection_threads_max at once; beyond them a
// connection waits for the first thread that is done. A thread that is done is joined at the
// next connection, and every thread at the shutdown, so none outlives the queue.
class ConnectionThreads : public httplib::TaskQueue {
   public:
    void enqueue(std::function<void()> task) override {
        std::lock_guard<std::mutex> hold(lock_);
        join_finished();
        if (running_ >= connection_threads_max) {
            waiting_.push_back(std::move(task));
            return;
        }
        ++running_;
        std::thread thread([this, task = std::move(task)]() mutable {
            for (;;) {
                task();
                std::lock_guard<std::mutex> hold(lock_);
                if (waiting_.empty()) {
                    --running_;
                    finished_.push_back(std::this_thread::get_id());
                    done_.notify_all();
                    return;
                }
                task = std::move(waiting_.front());
                waiting_.pop_front();
            }
        });
        const std::thread::id id = thread.get_id();
        threads_.emplace(id, std::move(thread));
    }

    void shutdown() override {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return running_ == 0; });
        join_finished();
    }

   private:
    // Under lock_. A finished thread no longer takes the lock, so the join waits only for its
    // end.
    void join_finished() {
        for (const std::thread::id id : finished_) {
            const auto found = threads_.find(id);
            if (found == threads_.end()) continue;
            found->second.join();
            threads_.erase(found);
        }
        finished_.clear();
    }

    std::mutex lock_;
    std::condition_variable done_;
    int running_ = 0;
    std::deque<std::function<void()>> waiting_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> finished_;
};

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
    const cfg_param table[] = {
        cfg_value('p', nullptr, web.port_setting),
    };
    cfg_read_device_file(device.dev_config_file, table, "VECTOWB.CFG");
}

// The server with its routes and limits, not yet listening.
std::unique_ptr<httplib::Server> make_server() {
    auto server = std::make_unique<WebServer>();
    server->new_task_queue = [] { return new ConnectionThreads; };
    server->set_address_family(AF_INET);
    server->set_socket_options(socket_options);
    server->set_payload_max_length(request_body_max);
    server->set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    });
    server->set_pre_routing_handler(check_request);
    server->Get("/", serve_page);
    server->Get("/page.js", serve_script);
    server->Get("/picture", serve_picture);
    server->Get("/events", serve_events);
    server->Post("/key", take_key);
    return server;
}

void start_server() {
    web.server = make_server();
    httplib::Server& server = *web.server;
    const int wanted = configured_port();
    web.port = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                           : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    if (web.port <= 0) {
        std::fprintf(stderr, "can't listen on 127.0.0.1 port %d\n", wanted);
        std::exit(1);
    }
    static_cast<WebServer&>(server).widen_backlog();
    web.server_thread = std::thread([] {
        web.server->listen_after_bind();
        {
            std::lock_guard<std::mutex> hold(web.lock);
            web.server_failed = true;
        }
        web.changed.notify_all();
    });
}

// The server stops, and no connection can hold it up: no request is read any more, the answers
// under way (the one to the Q, say) have a moment to go out, and then every connection still
// open is shut down, so that its thread ends at once whatever the browser does.
void stop_server() {
    if (!web.server) return;
    {
        std::unique_lock<std::mutex> hold(web.connections_lock);
        web.stopping = true;
        for (int sock : web.connections)
            ::shutdown(sock, SHUT_RD);
        web.connections_changed.wait_for(hold, answers_wait,
                                         [] { return web.connections.empty(); });
        for (int sock : web.connections)
            ::shutdown(sock, SHUT_RDWR);
    }
    web.server->stop();
    if (web.server_thread.joinable()) web.server_thread.join();
    web.server.reset();
}

// A connection without a socket: reads a request from memory, collects the answer, and takes
// no more than answer_bytes_max of it (an event stream never ends by itself).
class MemoryStream : public httplib::Stream {
   public:
    explicit MemoryStream(std::string_view request) : request_(request) {}
    static constexpr std::size_t answer_bytes_max = 16 * 1024;

    bool is_readable() const override { return !request_.empty(); }
    bool is_writable() const override { return answer.size() < answer_bytes_max; }
    ssize_t read(char* ptr, std::size_t size) override {
        const std::size_t n = std::min(size, request_.size());
        std::memcpy(ptr, request_.data(), n);
        request_.remove_prefix(n);
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, std::size_t size) override {
        if (!is_writable()) return -1;
        answer.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = web.port;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string answer;

   private:
    std::string_view request_;
};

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

void web_serve_in_memory(const std::string& token, int port) {
    web.token = token;
    web.port = port;
    web.server = make_server();
    web.stream_wake_time = std::chrono::milliseconds(0);
    std::lock_guard<std::mutex> hold(web.lock);
    web.picture = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    web.view = "viewpoint (1.000000, 2.000000, 3.000000), scale factor 1.000000";
    web.picture_number = 1;
}

std::string web_answer_in_memory(std::string_view request) {
    MemoryStream stream(request);
    static_cast<WebServer&>(*web.server).answer(stream);
    return stream.answer;
}

std::vector<std::string> web_take_keys() {
    std::lock_guard<std::mutex> hold(web.lock);
    std::vector<std::string> keys(web.keys.begin(), web.keys.end());
    web.keys.clear();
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
