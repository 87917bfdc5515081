// orbel-web as a user starts it, for the tests: running in a temporary directory without a
// terminal, its address read from the standard error stream, its requests made over HTTP.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"

// Six points with -ll: the ends of the three axes on the unit sphere, so the data box is the
// cube from -1 to 1 round the origin and the view centre is the sphere's centre.
inline constexpr char axes_data[] = "0 0\n90 0\n180 0\n-90 0\n0 90\n0 -90\n";

// One run of orbel-web, started by the constructor and ended (killed if need be) by finish or
// the destructor.
class WebRun {
   public:
    WebRun(const TempDir& dir, const std::vector<std::string>& args);
    ~WebRun();
    WebRun(const WebRun&) = delete;
    WebRun& operator=(const WebRun&) = delete;

    // True once the program has told its address; port and token are known then.
    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& token() const { return token_; }
    std::string url() const;  // the address as told, page and token
    // What the program wrote on the standard error stream up to the address line.
    const std::string& start_err() const { return err_; }

    // Waits for the program to end (killed after `timeout_seconds`) and returns its status and
    // both output streams.
    RunResult finish(int timeout_seconds = 20);

   private:
    pid_t pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    int port_ = 0;
    std::string token_;
    std::string out_, err_;
    bool finished_ = false;
    RunResult result_;
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

// The answer to one request to 127.0.0.1:port.
struct WebAnswer {
    int status = -1;  // -1 when no answer came
    std::string body;
    std::string content_type;
    std::string picture_number, view;  // X-Orbel-Picture and X-Orbel-View
    WebHeaders headers;                // all of them, as sent
    // The value of the header `name` (any case), empty when there is none.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

// GET (or POST with `body`) of `target` (path and query) with a Host header of `host` (empty:
// "127.0.0.1:port").
WebAnswer web_get(int port, const std::string& target, const std::string& host = {});
WebAnswer web_post(int port, const std::string& target, const std::string& body,
                   const std::string& host = {});
// A request with the headers `headers` beside the client's own.
WebAnswer web_request(int port, const std::string& method, const std::string& target,
                      const std::string& body, const WebHeaders& headers);

// Sends `bytes` on a new connection to 127.0.0.1:port (from a thread of its own, so that the
// answer is read while they go out) and returns all that comes back until the server closes
// the connection, at most `timeout_ms` after the start.
std::string web_exchange(int port, const std::string& bytes, int timeout_ms = 5000);

// The status code of a raw answer ("HTTP/1.1 413 ..."), -1 when there is none.
int web_status_of(const std::string& raw_answer);

// Waits until a picture numbered above `after` has been published (10 seconds at most) and
// returns it.
WebAnswer wait_for_picture(const WebRun& run, long after);

// Posts the key with the token, then waits until the picture after it has been published
// (the picture number has grown past `after`); returns that picture.
WebAnswer post_key_and_wait(const WebRun& run, const std::string& key, long after);

// Posts the move (web_move_of's text) with the token, then waits as post_key_and_wait does.
WebAnswer post_move_and_wait(const WebRun& run, const std::string& move, long after);

// Finds an executable on PATH; empty when there is none.
std::string find_on_path(const std::string& name);
