// Asking the terminal what it shows: the requests, the wait for the answers and their reading.
#include "drivers/tty/terminal_query.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "device/signals.h"

namespace {

// The terminal's mode while the answers are awaited, for the signal restorer.
termios saved_mode{};
int saved_fd = -1;
volatile std::sig_atomic_t mode_changed = 0;

void restore_mode() {
    if (!mode_changed) return;
    mode_changed = 0;
    tcsetattr(saved_fd, TCSANOW, &saved_mode);
}

// The parameters of one control sequence, CSI [private] p1 ; p2 ... final; an empty parameter
// counts as 0.
struct Sequence {
    char marker = 0;  // '?', '>', ... or 0
    std::vector<long> params;
    char final = 0;
};

// Reads the control sequence whose CSI ends at `at`; returns the index after it, or
// std::string_view::npos when the bytes end inside it.
std::size_t read_sequence(std::string_view bytes, std::size_t at, Sequence& sequence) {
    if (at < bytes.size() && bytes[at] >= 0x3C && bytes[at] <= 0x3F) sequence.marker = bytes[at++];
    long value = 0;
    bool any = false;
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c >= '0' && c <= '9') {
            if (value < 100000) value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            sequence.params.push_back(value);
            value = 0;
            any = false;
        } else if (c >= 0x20 && c <= 0x2F) {
            // an intermediate byte: none of the answers read here has one
        } else if (c >= 0x40 && c <= 0x7E) {
            if (any || !sequence.params.empty()) sequence.params.push_back(value);
            sequence.final = c;
            return at + 1;
        } else {
            // Not a control sequence after all (a key typed as ESC [ and then something else).
            sequence.final = 0;
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool terminal_read_answers(std::string_view bytes, TerminalAnswers& answers) {
    std::size_t at = 0;
    while (at + 1 < bytes.size()) {
        if (bytes[at] == '\x1b' && bytes[at + 1] == '_') {
            // An application program command up to its ST: the kitty graphics answer is
            // "Gi=31;OK" (an error names its code in place of OK).
            const std::size_t end = bytes.find("\x1b\\", at + 2);
            if (end == std::string_view::npos) break;
            const std::string_view body = bytes.substr(at + 2, end - at - 2);
            if (body.starts_with("Gi=31") && body.ends_with(";OK")) answers.kitty = true;
            at = end + 2;
            continue;
        }
        if (bytes[at] != '\x1b' || bytes[at + 1] != '[') {
            ++at;
            continue;
        }
        Sequence sequence;
        const std::size_t next = read_sequence(bytes, at + 2, sequence);
        if (next == std::string_view::npos) break;
        at = next;
        if (sequence.final == 'c' && sequence.marker == '?') {
            answers.answered = true;
            for (std::size_t k = 0; k < sequence.params.size(); ++k)
                if (sequence.params[k] == 4) answers.sixel = true;
            return true;
        }
        if (sequence.final == 'S' && sequence.marker == '?' && sequence.params.size() == 4 &&
            sequence.params[0] == 2 && sequence.params[1] == 0 && sequence.params[2] > 0 &&
            sequence.params[3] > 0) {
            answers.image_width_max = static_cast<int>(sequence.params[2]);
            answers.image_height_max = static_cast<int>(sequence.params[3]);
        }
        if (sequence.final == 't' && sequence.marker == 0 && sequence.params.size() == 3 &&
            sequence.params[0] == 4 && sequence.params[1] > 0 && sequence.params[2] > 0) {
            answers.area_height = static_cast<int>(sequence.params[1]);
            answers.area_width = static_cast<int>(sequence.params[2]);
        }
    }
    return answers.answered;
}

namespace {

// Writes `requests` and reads until their device attributes answer is complete or `deadline`;
// true when it came.
bool exchange(int fd, std::string_view requests, std::chrono::steady_clock::time_point deadline,
              TerminalAnswers& answers) {
    std::size_t sent = 0;
    while (sent < requests.size()) {
        const ssize_t n = ::write(fd, requests.data() + sent, requests.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    std::string received;
    TerminalAnswers heard;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0) return false;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        received.append(chunk, static_cast<std::size_t>(n));
        if (terminal_read_answers(received, heard)) break;
    }
    answers.answered = true;
    answers.sixel = answers.sixel || heard.sixel;
    answers.kitty = answers.kitty || heard.kitty;
    if (heard.area_width > 0) {
        answers.area_width = heard.area_width;
        answers.area_height = heard.area_height;
    }
    if (heard.image_width_max > 0) {
        answers.image_width_max = heard.image_width_max;
        answers.image_height_max = heard.image_height_max;
    }
    return true;
}

}  // namespace

TerminalAnswers terminal_query(int fd, int wait_ms, bool sixel_wanted) {
    TerminalAnswers answers;
    termios mode{};
    if (fd < 0 || !::isatty(fd) || tcgetattr(fd, &mode) != 0) return answers;

    saved_mode = mode;
    saved_fd = fd;
    dev_restore_on_signal(restore_mode);
    termios quiet = mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    mode_changed = 1;
    if (tcsetattr(fd, TCSANOW, &quiet) != 0) {
        mode_changed = 0;
        return answers;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    if (exchange(fd, terminal_requests, deadline, answers) && (answers.sixel || sixel_wanted)) {
        exchange(fd, terminal_sixel_requests, deadline, answers);
    }
    restore_mode();
    return answers;
}
