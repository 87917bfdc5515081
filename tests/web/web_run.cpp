/*
 * Starts orbel-web as a child process with both output streams on pipes and talks to it over
 * loopback. The WebRun constructor reads standard error until the address line yields the port and
 * token, which the request helpers then need; finish gathers the rest of the output and the exit
 * status. web_get, web_post and web_request all go through one httplib helper, while web_exchange
 * writes raw bytes on its own socket. The two post-and-wait helpers join a post to polling for a
 * newer picture.
 */
#include "tests/web/web_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Reads what is there on `fd` into `into`; false at its end.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    // Reading until nothing is left needs a non-blocking descriptor; on a blocking one the loop
    // would hang in read while the program is silent.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // Nothing to read at the moment or an interrupted call leaves the stream open; a read of
        // 0, or any other error, counts as its end.
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

}  // namespace

WebRun::WebRun(const TempDir& dir, const std::vector<std::string>& args) {
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    const std::string program = orbel_program_path("orbel-web");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid();  // no controlling terminal
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        for (int fd : {null, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        // The exit codes 126 (no directory) and 127 (no exec) come back through finish as the
        // run's status. _exit keeps the child from flushing stdio buffers copied from the parent.
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent's write ends had to be closed first: while one is open, read never returns 0 and
    // drain cannot see the end.
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    ::fcntl(out_fd_, F_SETFL, ::fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(err_fd_, F_SETFL, ::fcntl(err_fd_, F_GETFL) | O_NONBLOCK);

    // The newline at the end of the pattern makes sure the whole line has arrived. Without it, a
    // token split between two reads would be accepted cut short.
    const std::regex address(
        "open http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]+) in a browser\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        ::poll(fds, 2, 100);
        // Standard output is emptied here too, so that a full pipe cannot block the program before
        // it tells its address.
        drain(out_fd_, out_);
        // The end of the stream is acted on only after the search, so an address in the last bytes
        // is still found.
        const bool open = drain(err_fd_, err_);
        std::smatch m;
        if (std::regex_search(err_, m, address)) {
            port_ = std::stoi(m[1].str());
            token_ = m[2].str();
            return;
        }
        // A program that ends early, like one that runs into the deadline, raises no exception:
        // port_ stays 0 and started() is false.
        if (!open) return;
    }
}

WebRun::~WebRun() {
    if (!finished_) finish(1);
}

std::string WebRun::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

// Sends no signal before the deadline, so the program has to end by itself or be signalled through
// pid(). A second call returns the stored result and ignores its timeout.
RunResult WebRun::finish(int timeout_seconds) {
    if (finished_) return result_;
    finished_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    bool killed = false;
    for (;;) {
        // Draining goes on during the wait because a child blocked on a full pipe would never
        // exit.
        drain(out_fd_, out_);
        drain(err_fd_, err_);
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            // After the kill the loop carries on until waitpid has reaped the child, without
            // signalling again.
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Picks up what was written between the last drain and the exit.
    drain(out_fd_, out_);
    drain(err_fd_, err_);
    ::close(out_fd_);
    ::close(err_fd_);
    // Death by a signal is reported the way shells do it: SIGKILL (9) gives 128 + 9 = 137.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result_.out = out_;
    result_.err = err_;
    return result_;
}

namespace {

// Any method other than "POST" goes out as a GET, without the body.
WebAnswer request(int port, const std::string& method, const std::string& target,
                  const std::string& body, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    httplib::Result r = method == "POST" ? client.Post(target.c_str(), headers, body, "text/plain")
                                         : client.Get(target.c_str(), headers);
    WebAnswer answer;
    // With no answer the defaults stand, so the status stays -1.
    if (!r) return answer;
    answer.status = r->status;
    answer.body = r->body;
    answer.content_type = r->get_header_value("Content-Type");
    answer.picture_number = r->get_header_value("X-Orbel-Picture");
    answer.view = r->get_header_value("X-Orbel-View");
    for (const auto& [name, value] : r->headers)
        answer.headers.emplace_back(name, value);
    return answer;
}

httplib::Headers host_header(const std::string& host) {
    httplib::Headers headers;
    if (!host.empty()) headers.emplace("Host", host);
    return headers;
}

}  // namespace

// The first match wins when a name is repeated. An empty result may also be a header with an empty
// value; has_header tells the two apart.
std::string WebAnswer::header(const std::string& name) const {
    for (const auto& [n, value] : headers) {
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return value;
    }
    return {};
}

bool WebAnswer::has_header(const std::string& name) const {
    for (const auto& entry : headers) {
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

WebAnswer web_get(int port, const std::string& target, const std::string& host) {
    return request(port, "GET", target, {}, host_header(host));
}

WebAnswer web_post(int port, const std::string& target, const std::string& body,
                   const std::string& host) {
    return request(port, "POST", target, body, host_header(host));
}

WebAnswer web_request(int port, const std::string& method, const std::string& target,
                      const std::string& body, const WebHeaders& headers) {
    httplib::Headers h;
    for (const auto& [name, value] : headers)
        h.emplace(name, value);
    return request(port, method, target, body, h);
}

// Returns an empty string when the connection fails, and whatever had arrived by then when the
// time runs out.
std::string web_exchange(int port, const std::string& bytes, int timeout_ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    std::thread sender([fd, &bytes] {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE could end the test process. send may take only part of the bytes, hence the
            // offset.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
    });
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Worked out anew on each pass, so the limit covers the whole exchange and not each read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_RDWR);  // ends a sender that is still at it
    // The join must come before the return, since the thread holds a reference to `bytes`, and
    // before the close, since it still uses fd.
    sender.join();
    ::close(fd);
    return answer;
}

int web_status_of(const std::string& raw_answer) {
    // The prefix takes 9 characters and the code the next 3, so 12 is the shortest usable answer.
    if (raw_answer.compare(0, 9, "HTTP/1.1 ") != 0 || raw_answer.size() < 12) return -1;
    return std::atoi(raw_answer.substr(9, 3).c_str());
}

// On timeout the last answer is returned whatever it was, so callers must check its status and
// number. With `after` 3, picture 3 is polled again and picture 4 ends the wait.
WebAnswer wait_for_picture(const WebRun& run, long after) {
    const std::string query = "?token=" + run.token();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        WebAnswer picture = web_get(run.port(), "/picture" + query);
        if (picture.status == 200 && std::atol(picture.picture_number.c_str()) > after) {
            return picture;
        }
        if (std::chrono::steady_clock::now() > deadline) return picture;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// `after` must be a number seen before the post; one read later may already be the new picture's,
// and the wait would run out. An answer other than 204 is returned at once, without waiting.
WebAnswer post_key_and_wait(const WebRun& run, const std::string& key, long after) {
    WebAnswer posted = web_post(run.port(), "/key?token=" + run.token(), key);
    if (posted.status != 204) return posted;
    return wait_for_picture(run, after);
}

WebAnswer post_move_and_wait(const WebRun& run, const std::string& move, long after) {
    WebAnswer posted = web_post(run.port(), "/move?token=" + run.token(), move);
    if (posted.status != 204) return posted;
    return wait_for_picture(run, after);
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}
