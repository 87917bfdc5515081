// Fuzz target: orbel-web's handling of requests (the HTTP library's parsing and the driver's
// checks, routes and limits), without a socket. The first byte chooses the form of the input:
//
// - even: the rest is the request, byte for byte, as a client would send it;
// - odd: the request is put together from parts, so that what it should do is known: six bytes
//   choose the method, the path, the token, the Host header, the Origin and Sec-Fetch-Site
//   headers and how the body is sent; then, apart by NUL bytes, more of the query, more header
//   lines and the body.
//
// Every answer must be one of the documented ones, and nothing but a valid key or move with the
// token, from the page's own host and origin, may reach the keys; a request built as the page
// builds it must reach them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/web/web.h"
#include "fuzz/harness.h"

namespace {

constexpr char token[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr int port = 8080;
constexpr int documented[] = {100, 200, 204, 304, 400, 403, 404, 405, 413, 414, 416, 429, 503};

// The status codes of the answers in `answer`, in order ("HTTP/1.1 100 Continue" may come
// before the answer proper).
std::vector<int> statuses(const std::string& answer) {
    std::vector<int> found;
    std::size_t at = 0;
    while (at < answer.size()) {
        if (answer.compare(at, 9, "HTTP/1.1 ") != 0 || answer.size() < at + 12) {
            found.push_back(-1);
            break;
        }
        found.push_back(std::stoi(answer.substr(at + 9, 3)));
        if (found.back() != 100) break;
        const std::size_t end = answer.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        at = end + 4;
    }
    return found;
}

bool is_documented(int status) {
    for (int d : documented) {
        if (d == status) return true;
    }
    return false;
}

std::string pick(unsigned char choice, const std::vector<std::string>& options) {
    return options[choice % options.size()];
}

// Header lines from `text`: one per line, without control characters, and none that would
// change how the request is framed or whose host and origin it says it is (those the choices
// set).
std::string extra_header_lines(std::string_view text) {
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        for (char c : text.substr(start, end - start)) {
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') line += c;
        }
        start = end + 1;
        std::string name = line.substr(0, line.find(':'));
        for (char& c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (line.empty() || line.find(':') == std::string::npos || name.empty() ||
            name.find_first_of(" \t") != std::string::npos || name == "host" || name == "origin" ||
            name == "sec-fetch-site" || name == "content-length" || name == "transfer-encoding" ||
            name == "expect") {
            continue;
        }
        lines += line + "\r\n";
    }
    return lines;
}

void check_answer(const std::string& answer) {
    if (answer.empty()) return;  // dropped: a request that was not whole
    for (int status : statuses(answer))
        fuzz_check(is_documented(status), "every answer is a documented one");
}

void raw_request(std::string_view request) {
    const std::string answer = web_answer_in_memory(request);
    check_answer(answer);
    const std::vector<std::string> keys = web_take_keys();
    if (keys.empty()) return;
    fuzz_check(keys.size() == 1, "one request, at most one key");
    fuzz_check(statuses(answer).back() == 204, "a key taken is answered 204");
    // The path may come percent-encoded, so only the method and the token are sure to show.
    fuzz_check(request.starts_with("POST ") && request.find(token) != std::string::npos,
               "a key taken came by POST with the token");
}

void built_request(std::string_view data) {
    if (data.size() < 6) return;
    const auto c = reinterpret_cast<const unsigned char*>(data.data());
    const auto parts = fuzz_split(data.substr(6), std::string_view("\0", 1), 3);
    const std::string_view more_query = parts.size() > 0 ? parts[0] : std::string_view();
    const std::string_view more_headers = parts.size() > 1 ? parts[1] : std::string_view();
    const std::string body(parts.size() > 2 ? parts[2] : std::string_view());

    const std::string own = "127.0.0.1:" + std::to_string(port);
    const std::string method = pick(c[0], {"POST", "GET", "PUT", "HEAD", "OPTIONS", "DELETE"});
    const std::string path = pick(c[1], {"/key", "/picture", "/", "/page.js", "/events", "/key/",
                                         "/KEY", "//key", "/key%20", "/nothing", "/move"});
    std::string given = pick(c[2], {token, "", "0", std::string(token).substr(1) + "0"});
    const std::string host = pick(c[3], {own, "localhost:8080", "", "127.0.0.1", "evil.example",
                                         "127.0.0.1:8081", own + " "});
    const std::string origin = pick(c[4], {"", "http://" + own, "http://evil.example", "null",
                                           "http://localhost:8080", "https://" + own});
    const std::string site = pick(c[5] & 7, {"", "same-origin", "cross-site", "same-site", "none"});
    const int framing = (c[5] >> 3) % 4;  // 0 length, 1 chunked, 2 none, 3 a wrong length

    std::string query;
    for (char ch : more_query) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') ||
                           std::string_view("=&%._-").find(ch) != std::string_view::npos;
        if (plain) query += ch;
    }
    std::string request = method + " " + path + "?token=" + given + query + " HTTP/1.1\r\n";
    if (!host.empty()) request += "Host: " + host + "\r\n";
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    if (!site.empty()) request += "Sec-Fetch-Site: " + site + "\r\n";
    const std::string headers = extra_header_lines(more_headers);
    request += headers;
    if (framing == 0) {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else if (framing == 1) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
        request += "Transfer-Encoding: chunked\r\n\r\n";
        if (!body.empty()) request += size + body + "\r\n";
        request += "0\r\n\r\n";
    } else if (framing == 2) {
        request += "\r\n";
    } else {
        request += "Content-Length: " + std::to_string(body.size() + 1) + "\r\n\r\n" + body;
    }

    const std::string answer = web_answer_in_memory(request);
    check_answer(answer);
    const std::vector<std::string> keys = web_take_keys();
    // A key, or a move, which is read as the pair 0, 0xFE unless it moves nothing.
    std::string bytes;
    ViewMove move;
    bool valid_key = false;
    bool moves = true;
    if (path == "/move") {
        valid_key = body.size() <= 64 && web_move_of(body, move);
        moves = move.turn_degrees != 0.0 || move.raise_steps != 0.0 || move.zoom != 1.0;
        bytes = std::string(1, '\0') + '\xFE';
    } else {
        valid_key = body.size() <= 64 && web_key_bytes(body, bytes);
    }
    // A header's value is taken without the blanks round it.
    const std::string host_value = host.substr(0, host.find_last_not_of(' ') + 1);
    const bool own_host = host_value == own || host_value == "localhost:8080";
    const bool own_origin = origin.empty() || origin == "http://" + host_value;
    const bool allowed = method == "POST" && (path == "/key" || path == "/move") &&
                         given == token && own_host &&
                         own_origin && (site.empty() || site == "same-origin") && valid_key;
    if (!keys.empty()) {
        fuzz_check(allowed && framing <= 1, "only a valid key with the token reaches the keys");
        fuzz_check(keys.size() == 1 && keys[0] == bytes, "the key taken is the one sent");
    }
    if (allowed && framing <= 1 && query.empty() && headers.empty()) {
        fuzz_check(keys.size() == (moves ? 1u : 0u),
                   "a key sent as the page sends it reaches the keys");
        fuzz_check(statuses(answer) == std::vector<int>{204}, "and is answered 204");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        web_serve_in_memory(token, port);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        raw_request(rest);
    } else {
        built_request(rest);
    }
    return 0;
}
