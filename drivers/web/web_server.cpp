// The web driver's HTTP server (cpp-httplib): the checks every request goes through, the routes,
// and the connections, each served on a thread of its own.
#include "drivers/web/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/scan_codes.h"
#include "drivers/web/web.h"
#include "drivers/web/web_page.h"
#include "drivers/web/web_shared.h"

namespace {

constexpr std::size_t token_bytes = 32;
constexpr std::size_t keys_waiting_max = 4;
constexpr std::size_t request_body_max = 64;
constexpr int streams_max = 4;  // event streams open at once
// Connections served at once, each on a thread of its own; more wait for a free thread. A
// connection that is slow to send its request only holds its own thread, and only until
// request_time_limit.
constexpr int connection_threads_max = 128;
constexpr auto request_time_limit = std::chrono::milliseconds(1500);  // request line to body end
constexpr auto idle_limit = std::chrono::milliseconds(1000);  // for the first byte of a request
constexpr std::size_t held_max = 512;  // connections waiting for their request's head
constexpr std::size_t request_bytes_max = 32 * 1024;  // all that is read of one connection
constexpr int write_wait_ms = 2000;                   // for the browser to take more of an answer
constexpr auto stream_wake = std::chrono::milliseconds(1000);  // a quiet stream says so this often
constexpr auto answers_wait = std::chrono::milliseconds(300);  // for answers under way at the end
constexpr auto linger_time = std::chrono::milliseconds(200);   // for the rest of a request refused

// The server's state record. The token and the port are set before the server starts and only
// read by its threads; the connections are under `connections_lock`.
struct ServerState {
    std::string token;  // hexadecimal
    int port = 0;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;  // the one that accepts
    // How long a quiet event stream waits; set before the server starts, read by its threads.
    std::chrono::milliseconds stream_wake_time = stream_wake;

    // The connections being served: their sockets, shut down at the end of the run so that no
    // browser can hold it up. Under `connections_lock`; a socket in the set is open.
    std::mutex connections_lock;
    std::set<int> connections;
    std::condition_variable connections_changed;
    bool stopping = false;
};

ServerState serving;

// Compares without stopping at the first difference, so the time taken tells nothing of the
// token.
bool same_token(const std::string& given) {
    if (given.size() != serving.token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ serving.token[i]);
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
    {"/", "GET", false},        {"/page.js", "GET", false}, {"/picture", "GET", true},
    {"/events", "GET", true},   {"/key", "POST", true},     {"/move", "POST", true},
    {"/save.svg", "GET", true}, {"/save.png", "GET", true}, {"/save.pdf", "GET", true},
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
    const std::string port = std::to_string(serving.port);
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
    if (req.get_header_value("Content-Length") == "conflicting") {
        refuse(res, 400, "conflicting Content-Length\n");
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
    std::lock_guard<std::mutex> hold(web_shared.lock);
    if (web_shared.ended) res.set_header("X-Orbel-Ended", web_shared.end_text);
    if (web_shared.picture_number == 0) {
        refuse(res, 503, "no picture yet\n");
        return;
    }
    const std::string number = std::to_string(web_shared.picture_number);
    const std::string tag = "\"" + number + "\"";
    res.set_header("ETag", tag);
    res.set_header("X-Orbel-Picture", number);
    res.set_header("X-Orbel-View", web_shared.view);
    res.set_header("X-Orbel-Screen", web_shared.status_screen ? "status" : "picture");
    if (req.get_header_value("If-None-Match") == tag) {
        res.status = 304;
        return;
    }
    res.set_content(web_shared.picture, "image/svg+xml");
}

// The view on the screen as a file: the last data picture (not the status screen) as orbel-svg,
// orbel-png or orbel-pdf writes it for the same data and view, byte for byte, to be saved under
// the data file's name.
void serve_saved(httplib::Response& res, const char* extension, const char* type,
                 std::string (*make)(const WebDrawing&, const std::string&)) {
    std::string file, stem;
    WebDrawing drawing;
    {
        std::lock_guard<std::mutex> hold(web_shared.lock);
        if (web_shared.saved.empty()) {
            refuse(res, 503, "no picture yet\n");
            return;
        }
        stem = web_shared.saved_stem;
        if (make) {
            drawing = web_shared.saved_drawing;
        } else {
            file = web_shared.saved;
        }
    }
    if (make) file = make(drawing, stem);
    if (file.empty()) {
        refuse(res, 503, "no memory for the file\n");
        return;
    }
    std::string name;
    for (char c : stem + extension) {
        const auto b = static_cast<unsigned char>(c);
        name += b < 0x20 || b >= 0x7F || c == '"' || c == '\\' || c == '/' ? '_' : c;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content(file, type);
}

// Server-sent events: "picture" with the number of each new picture, "ended" with the last
// viewpoint once the run is over, and "beat" every second in between, which finds a closed page
// out and tells an open one that the program is there.
void serve_events(const httplib::Request&, httplib::Response& res) {
    {
        std::lock_guard<std::mutex> hold(web_shared.lock);
        if (web_shared.ended) {
            res.status = 204;  // tells the page's event source not to come back
            return;
        }
        if (web_shared.streams >= streams_max) {
            refuse(res, 503, "too many event streams\n");
            return;
        }
        ++web_shared.streams;
    }
    auto told = std::make_shared<long>(0);  // the picture number the page was last told
    res.set_chunked_content_provider(
        "text/event-stream",
        [told](std::size_t, httplib::DataSink& sink) {
            std::string message;
            bool last = false;
            {
                std::unique_lock<std::mutex> hold(web_shared.lock);
                web_shared.changed.wait_for(hold, serving.stream_wake_time, [&] {
                    return web_shared.ended || web_shared.picture_number != *told;
                });
                if (web_shared.picture_number != *told) {
                    *told = web_shared.picture_number;
                    message = "event: picture\ndata: " + std::to_string(*told) + "\n\n";
                }
                if (web_shared.ended) {
                    message += "event: ended\ndata: " + web_shared.end_text + "\n\n";
                    last = true;
                }
            }
            if (message.empty()) message = "event: beat\ndata: 1\n\n";
            if (!sink.write(message.data(), message.size())) return false;
            if (last) sink.done();
            return true;
        },
        [](bool) {
            {
                std::lock_guard<std::mutex> hold(web_shared.lock);
                --web_shared.streams;
            }
            web_shared.changed.notify_all();
        });
}

// Reads the body of a key or a move into `body`: here, not by the server, so that its limit
// holds however it is sent, with a length or in chunks, which carry none. False when the answer
// (413 or 400) has been given.
bool read_small_body(httplib::Response& res, const httplib::ContentReader& read_body,
                     std::string& body) {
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
        return false;
    }
    if (!read) {
        refuse(res, 400, "not a key\n");
        return false;
    }
    return true;
}

// Puts `key` behind the keys waiting: a move joins a move that is waiting last (turns and
// heights add up, zoom factors multiply, as long as the move waiting zooms only or does not
// zoom), so that moves never pile up; any other key beyond keys_waiting_max is dropped (429).
// A key that comes after the end of the run waits for no one: the end cleared the keys, and the
// page learns of the end from the events and the picture.
void queue_key(httplib::Response& res, WebKey key) {
    {
        std::lock_guard<std::mutex> hold(web_shared.lock);
        std::deque<WebKey>& keys = web_shared.keys;
        ViewMove* last = !keys.empty() && keys.back().is_move ? &keys.back().move : nullptr;
        const bool zooms = key.move.zoom != 1.0;
        const bool turns = key.move.turn_degrees != 0.0 || key.move.raise_steps != 0.0;
        if (key.is_move && last &&
            (zooms ? last->turn_degrees == 0.0 && last->raise_steps == 0.0 : last->zoom == 1.0)) {
            last->turn_degrees += key.move.turn_degrees;
            last->raise_steps += key.move.raise_steps;
            last->zoom *= key.move.zoom;
        } else if (key.is_move && !zooms && !turns) {
            // nothing to move
        } else if (keys.size() >= keys_waiting_max) {
            refuse(res, 429, "key dropped: the program is still busy with the keys before\n");
            return;
        } else {
            keys.push_back(std::move(key));
        }
    }
    web_shared.changed.notify_all();
    res.status = 204;
}

void take_key(const httplib::Request&, httplib::Response& res,
              const httplib::ContentReader& read_body) {
    std::string body;
    if (!read_small_body(res, read_body, body)) return;
    WebKey key;
    if (!web_key_bytes(body, key.bytes)) {
        refuse(res, 400, "not a key\n");
        return;
    }
    queue_key(res, std::move(key));
}

// A move of the view (web_move_of), read as the pair 0, scan::view_move.
void take_move(const httplib::Request&, httplib::Response& res,
               const httplib::ContentReader& read_body) {
    std::string body;
    if (!read_small_body(res, read_body, body)) return;
    WebKey key;
    if (!web_move_of(body, key.move)) {
        refuse(res, 400, "not a move\n");
        return;
    }
    key.is_move = true;
    key.bytes = {'\0', static_cast<char>(scan::view_move)};
    queue_key(res, std::move(key));
}

// What the library does not tell of the request's head, read from its bytes: an Origin line with
// an empty value (which the library drops) stands as an empty Origin, so that it is refused as a
// foreign origin; Content-Length lines (or a list in one) with different values leave the
// Content-Length "conflicting", which check_request answers 400. Identical repeats are one.
void mark_raw_headers(std::string_view received, httplib::Request& req) {
    const std::size_t head_end = received.find("\r\n\r\n");
    if (head_end == std::string_view::npos) return;
    std::string_view head = received.substr(0, head_end + 2);
    head.remove_prefix(std::min(head.size(), head.find("\r\n") + 2));  // the request line
    auto trimmed = [](std::string_view v) {
        const std::size_t first = v.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view();
        return v.substr(first, v.find_last_not_of(" \t") - first + 1);
    };
    auto named = [](std::string_view name, std::string_view wanted) {
        if (name.size() != wanted.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
        }
        return true;
    };
    bool empty_origin = false;
    std::string_view length;
    bool conflicting = false;
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(std::min(head.size(), end + 2));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (named(name, "origin") && value.empty()) empty_origin = true;
        if (!named(name, "content-length")) continue;
        std::string_view rest = value;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view one = trimmed(rest.substr(0, comma));
            if (length.empty()) length = one;
            if (one != length) conflicting = true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (empty_origin) req.headers.emplace("Origin", "");
    if (conflicting) {
        req.headers.erase("Content-Length");
        req.headers.emplace("Content-Length", "conflicting");
    }
}

// One connection as the server reads and writes it: the whole request (line, headers and body)
// must arrive within request_time_limit and request_bytes_max, however slowly it trickles in,
// and each part of the answer must find room within write_wait_ms.
class ConnectionStream : public httplib::Stream {
   public:
    // `head` holds the bytes already read from the socket (by the door), `accepted` the time
    // the connection was accepted.
    ConnectionStream(int sock, std::string head, std::chrono::steady_clock::time_point accepted)
        : received(std::move(head)), sock_(sock), deadline_(accepted + request_time_limit) {
        bytes_read_ = received.size();
    }

    bool is_readable() const override {
        return given_ < received.size() || wait_for(POLLIN, read_wait_ms());
    }
    bool is_writable() const override { return wait_for(POLLOUT, write_wait_ms); }

    ssize_t read(char* ptr, std::size_t size) override {
        if (given_ < received.size()) {
            const std::size_t n = std::min(size, received.size() - given_);
            std::memcpy(ptr, received.data() + given_, n);
            given_ += n;
            return static_cast<ssize_t>(n);
        }
        if (bytes_read_ >= request_bytes_max || !is_readable()) return -1;
        const ssize_t n =
            ::recv(sock_, ptr, std::min(size, request_bytes_max - bytes_read_), MSG_NOSIGNAL);
        if (n > 0) {
            bytes_read_ += static_cast<std::size_t>(n);
            received.append(ptr, static_cast<std::size_t>(n));
            given_ = received.size();
        }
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

    std::string received;  // every byte read, request_bytes_max at most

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
    std::size_t given_ = 0;  // of `received`, handed to the library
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
    // `received` holds the bytes that the stream has read so far, the request's head among
    // them once it has been read.
    bool answer(httplib::Stream& stream, const std::string& received) {
        bool closed = false;
        return process_request(stream, true, closed, [&received](httplib::Request& req) {
            req.headers.erase("Accept-Encoding");
            req.ranges.clear();
            mark_raw_headers(received, req);
        });
    }

    // Answers the request on `sock`, whose head the door has read (`head`), and closes it.
    static bool serve(int sock, std::string head, std::chrono::steady_clock::time_point accepted);

   private:
    // On the accepting thread: the connection waits at the door.
    bool process_and_close_socket(socket_t sock) override;
};

bool WebServer::serve(int sock, std::string head, std::chrono::steady_clock::time_point accepted) {
    {
        std::lock_guard<std::mutex> hold(serving.connections_lock);
        if (serving.stopping) {
            ::close(sock);
            return false;
        }
        serving.connections.insert(sock);
    }
    ConnectionStream stream(sock, std::move(head), accepted);
    const bool answered = static_cast<WebServer&>(*serving.http).answer(stream, stream.received);
    {
        std::lock_guard<std::mutex> hold(serving.connections_lock);
        serving.connections.erase(sock);
    }
    serving.connections_changed.notify_all();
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

ConnectionThreads workers;  // the connections whose head has come whole

// The library's queue for the accepted connections: each task (the connection's
// process_and_close_socket) runs at once on the accepting thread, which only hands the
// connection to the door.
class AtOnce : public httplib::TaskQueue {
   public:
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

// The door: every accepted connection waits here, on the door's one thread and without a
// worker, until its request's head (the request line and the header lines) has come whole; only
// then does a worker (ConnectionThreads) take it, and a head without the run's token is refused
// there at once, so that no connection that has not shown the token can keep a worker waiting
// (its body, with the token, is 64 bytes at most). A connection that sends no byte within
// idle_limit is closed, as is one whose head has not come whole within request_time_limit.
// At most held_limit() wait at the door; beyond them the one that has waited longest without a
// byte (or, when all have sent some, the one that has waited longest) gives way.
class Door {
   public:
    void start() {
        stopping_ = false;
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }

    // From the accepting thread; `sock` is the door's from now on.
    void admit(int sock) {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_ || !thread_.joinable()) {
            ::close(sock);
            return;
        }
        incoming_.push_back(sock);
        wake();
    }

    // Closes every connection that waits and ends the door's thread.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
            wake();
        }
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> hold(lock_);
        for (int& fd : wake_) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

   private:
    struct Waiting {
        int sock;
        std::chrono::steady_clock::time_point accepted;
        std::string head;  // the bytes that came so far
    };

    // Under lock_.
    void wake() {
        if (wake_[1] >= 0) (void)!::write(wake_[1], "", 1);
    }

    // Leaves room for the workers' connections and the program's own descriptors below the
    // process's limit, so that accepting never runs out of descriptors.
    static std::size_t held_limit() {
        rlimit limit{};
        std::size_t most = held_max;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            const long room = static_cast<long>(limit.rlim_cur) - connection_threads_max - 64;
            most = std::min<std::size_t>(most, static_cast<std::size_t>(std::max(room, 16L)));
        }
        return most;
    }

    void close_at(std::size_t i) {
        ::close(waiting_[i].sock);
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    void take_incoming() {
        std::vector<int> come;
        {
            std::lock_guard<std::mutex> hold(lock_);
            come.swap(incoming_);
        }
        const auto now = std::chrono::steady_clock::now();
        for (int sock : come) {
            const std::size_t most = held_limit();
            while (waiting_.size() >= most) {
                std::size_t oldest = 0;  // waiting_ is in the order of arrival
                for (std::size_t i = 0; i < waiting_.size(); ++i) {
                    if (waiting_[i].head.empty()) {
                        oldest = i;
                        break;
                    }
                }
                close_at(oldest);
            }
            waiting_.push_back({sock, now, {}});
        }
    }

    // Reads what has come on waiting_[i]; true when the connection has left the door.
    bool read_from(std::size_t i) {
        Waiting& w = waiting_[i];
        char buffer[4096];
        const std::size_t room = request_bytes_max - w.head.size();
        const ssize_t n = ::recv(w.sock, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
        if (n <= 0) {
            close_at(i);
            return true;
        }
        const std::size_t searched = w.head.size() < 3 ? 0 : w.head.size() - 3;
        w.head.append(buffer, static_cast<std::size_t>(n));
        if (w.head.find("\r\n\r\n", searched) == std::string::npos &&
            w.head.size() < request_bytes_max) {
            return false;
        }
        auto task = [sock = w.sock, head = std::move(w.head), accepted = w.accepted]() mutable {
            WebServer::serve(sock, std::move(head), accepted);
        };
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
        workers.enqueue(std::move(task));
        return true;
    }

    void run() {
        std::vector<pollfd> polled;
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (stopping_) break;
            }
            take_incoming();
            // Closes those whose time is up; the poll waits until the next one's time.
            const auto now = std::chrono::steady_clock::now();
            auto next = now + std::chrono::seconds(10);
            for (std::size_t i = waiting_.size(); i-- > 0;) {
                const auto until = waiting_[i].accepted +
                                   (waiting_[i].head.empty() ? idle_limit : request_time_limit);
                if (until <= now) {
                    close_at(i);
                } else {
                    next = std::min(next, until);
                }
            }
            polled.assign(1, pollfd{wake_[0], POLLIN, 0});
            for (const Waiting& w : waiting_)
                polled.push_back({w.sock, POLLIN, 0});
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(ms));
            if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(idle_limit / 10);
            if (ready <= 0) continue;
            if (polled[0].revents != 0) {
                char drained[64];
                while (::read(wake_[0], drained, sizeof drained) > 0) {
                }
            }
            // From the last, so that the indices of those not yet looked at stay.
            for (std::size_t k = polled.size(); k-- > 1;) {
                if (polled[k].revents != 0) read_from(k - 1);
            }
        }
        for (const Waiting& w : waiting_)
            ::close(w.sock);
        waiting_.clear();
        take_incoming_after_stop();
    }

    void take_incoming_after_stop() {
        std::lock_guard<std::mutex> hold(lock_);
        for (int sock : incoming_)
            ::close(sock);
        incoming_.clear();
    }

    std::mutex lock_;
    std::vector<int> incoming_;  // under lock_
    bool stopping_ = false;      // under lock_
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::vector<Waiting> waiting_;  // the door's thread only; in the order of arrival
};

Door door;

bool WebServer::process_and_close_socket(socket_t sock) {
    door.admit(sock);
    return true;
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
// The server with its routes and limits, not yet listening.
std::unique_ptr<httplib::Server> make_server() {
    auto server = std::make_unique<WebServer>();
    server->new_task_queue = [] { return new AtOnce; };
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
    server->Get("/save.svg", [](const httplib::Request&, httplib::Response& res) {
        serve_saved(res, ".svg", "image/svg+xml", nullptr);
    });
    server->Get("/save.png", [](const httplib::Request&, httplib::Response& res) {
        serve_saved(res, ".png", "image/png", web_png_file);
    });
    server->Get("/save.pdf", [](const httplib::Request&, httplib::Response& res) {
        serve_saved(res, ".pdf", "application/pdf", web_pdf_file);
    });
    server->Post("/key", take_key);
    server->Post("/move", take_move);
    return server;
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
        port = serving.port;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string answer;

   private:
    std::string_view request_;
};

}  // namespace

void web_server_start(int wanted) {
    serving.token = new_token();
    serving.http = make_server();
    httplib::Server& server = *serving.http;
    serving.port = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                               : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    if (serving.port <= 0) {
        std::fprintf(stderr, "can't listen on 127.0.0.1 port %d\n", wanted);
        std::exit(1);
    }
    static_cast<WebServer&>(server).widen_backlog();
    door.start();
    serving.thread = std::thread([] {
        serving.http->listen_after_bind();
        {
            std::lock_guard<std::mutex> hold(web_shared.lock);
            web_shared.server_failed = true;
        }
        web_shared.changed.notify_all();
    });
}

// The server stops, and no connection can hold it up: no request is read any more, the answers
// under way (the one to the Q, say) have a moment to go out, and then every connection still
// open is shut down, so that its thread ends at once whatever the browser does.
void web_server_stop() {
    if (!serving.http) return;
    door.stop();
    {
        std::unique_lock<std::mutex> hold(serving.connections_lock);
        serving.stopping = true;
        for (int sock : serving.connections)
            ::shutdown(sock, SHUT_RD);
        serving.connections_changed.wait_for(hold, answers_wait,
                                             [] { return serving.connections.empty(); });
        for (int sock : serving.connections)
            ::shutdown(sock, SHUT_RDWR);
    }
    serving.http->stop();
    if (serving.thread.joinable()) serving.thread.join();
    workers.shutdown();
    serving.http.reset();
}

int web_server_port() {
    return serving.port;
}

const std::string& web_server_token() {
    return serving.token;
}

void web_serve_in_memory(const std::string& token, int port) {
    serving.token = token;
    serving.port = port;
    serving.http = make_server();
    serving.stream_wake_time = std::chrono::milliseconds(0);
    std::lock_guard<std::mutex> hold(web_shared.lock);
    web_shared.picture = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    web_shared.view = "viewpoint (1.000000, 2.000000, 3.000000), scale factor 1.000000";
    web_shared.picture_number = 1;
}

std::string web_answer_in_memory(std::string_view request) {
    MemoryStream stream(request);
    static_cast<WebServer&>(*serving.http).answer(stream, std::string(request));
    return stream.answer;
}
