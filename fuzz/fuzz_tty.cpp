// Fuzz target: whole pictures through the terminal driver on a stand-in terminal of fuzzed size,
// read back as a terminal would take them. The input is a line with the terminal's columns and
// lines (1 x 1 up to 400 x 150; numbers outside are limited to that), a line "%%", the
// command-line options (blank-separated words, at most 24, only those that begin with "-"), a
// line "%%", the data file, and optionally a line "%%" with the keys (at most 32, as a terminal
// sends them; each draws a picture) and one more "%%" with the configuration file (given as
// "&c.cfg"). Checked: every cursor position the driver sends lies on the screen, every
// character lies in the drawing area above the message line and never past the last column
// (where the terminal would wrap it onto the next row), only whole UTF-8 characters and no
// control characters but the driver's own control sequences are written, and a run that ends
// with 0 leaves the alternate screen.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "device/signals.h"
#include "drivers/tty/tty.h"
#include "fuzz/harness.h"

namespace {

constexpr std::size_t max_words = 24;
constexpr std::size_t max_keys = 32;
constexpr int max_columns = 400;
constexpr int max_lines = 150;

int terminal_fd = -1;  // the stand-in terminal: a file in memory, emptied for every input
int terminal_columns = 1;
int terminal_lines = 1;

void nothing_to_restore() {}

// The driver guards the terminal against every signal that ends the program, SIGALRM among them:
// after the handler that was there before, the signal takes its default course and ends the
// process. libFuzzer's timer is a SIGALRM that it expects to survive. So the guard is set up
// here once, before the first input, and libFuzzer's own SIGALRM handler is put back.
void keep_fuzzer_alarm() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction fuzzer_alarm {};
    sigaction(SIGALRM, nullptr, &fuzzer_alarm);
    dev_restore_on_signal(nothing_to_restore);
    sigaction(SIGALRM, &fuzzer_alarm, nullptr);
}

void use_stand_in_terminal() {
    tty_use_output(terminal_fd, terminal_columns, terminal_lines);
}

// A number at the start of `text` (after blanks), limited to 1 .. limit; 1 when there is none.
int leading_number(std::string_view& text, int limit) {
    while (!text.empty() && (text.front() == ' ' || text.front() == 'x'))
        text.remove_prefix(1);
    long n = 0;
    bool digits = false;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        n = std::min<long>(n * 10 + (text.front() - '0'), limit);
        digits = true;
        text.remove_prefix(1);
    }
    return digits ? std::clamp<int>(static_cast<int>(n), 1, limit) : 1;
}

std::string written_output() {
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(terminal_fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return bytes;
}

// The parameters of a control sequence: numbers separated by ";", an empty one as 0.
std::vector<int> sequence_numbers(std::string_view body) {
    std::vector<int> numbers{0};
    for (char c : body) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 100000);
        }
    }
    return numbers;
}

// Reads the bytes as a VT100-style terminal of the stand-in's size and checks where they land.
void check_screen_writes(std::string_view bytes) {
    const int columns = terminal_columns, lines = terminal_lines;
    const int drawing_rows = std::max(lines - 1, 1);
    int row = 0, column = 0;
    bool pending_wrap = false;  // a character was put in the last column
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b) {
            fuzz_check(i + 1 < bytes.size() && bytes[i + 1] == '[',
                       "an escape begins a control sequence");
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e))
                ++end;
            fuzz_check(end < bytes.size(), "a control sequence is written whole");
            const std::string_view body = bytes.substr(i + 2, end - i - 2);
            const char final = bytes[end];
            const bool private_mode = !body.empty() && body.front() == '?';
            const std::vector<int> p = sequence_numbers(body);
            if (final == 'H' && !private_mode) {
                const int r = p[0] == 0 ? 1 : p[0];
                const int k = p.size() < 2 || p[1] == 0 ? 1 : p[1];
                fuzz_check(r <= lines && k <= columns, "the cursor is put on the screen");
                row = r - 1;
                column = k - 1;
                pending_wrap = false;
            } else if (final == 'r' && !private_mode) {
                if (!body.empty()) {
                    fuzz_check(p.size() == 2 && p[0] >= 1 && p[0] < p[1] && p[1] <= lines,
                               "the scrolling region lies on the screen");
                }
                row = column = 0;  // the cursor goes home
                pending_wrap = false;
            } else {
                fuzz_check(final == 'm' || final == 'J' || final == 'K' ||
                               (private_mode && (final == 'h' || final == 'l')),
                           "only the driver's own control sequences");
            }
            i = end + 1;
            continue;
        }
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        fuzz_check(length > 0 && i + length <= bytes.size(), "whole UTF-8 characters");
        char32_t code = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            fuzz_check((next & 0xc0) == 0x80, "whole UTF-8 characters");
            code = (code << 6) | (next & 0x3f);
        }
        fuzz_check(code >= 0x20 && !(code >= 0x7f && code < 0xa0), "no control characters");
        fuzz_check(!pending_wrap, "no character past the last column");
        fuzz_check(row < drawing_rows, "characters only above the message line");
        if (column + 1 < columns) {
            ++column;
        } else {
            pending_wrap = true;
        }
        i += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_begin();
    keep_fuzzer_alarm();
    if (terminal_fd < 0) terminal_fd = ::memfd_create("stand-in terminal", MFD_CLOEXEC);
    if (terminal_fd < 0 || ::ftruncate(terminal_fd, 0) != 0 ||
        ::lseek(terminal_fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
    const auto parts =
        fuzz_split(std::string_view(reinterpret_cast<const char*>(data), size), "\n%%\n", 5);
    if (parts.size() < 3) return 0;

    std::string_view terminal_size = parts[0];
    terminal_columns = leading_number(terminal_size, max_columns);
    terminal_lines = leading_number(terminal_size, max_lines);

    std::vector<std::string> args = fuzz_option_words(parts[1], max_words);
    args.push_back(fuzz_write_file("t.dat", parts[2]));
    const std::string keys(parts.size() > 3 ? parts[3].substr(0, max_keys) : std::string_view());
    if (parts.size() > 4) {
        fuzz_write_file("c.cfg", parts[4]);
        args.emplace_back("&c.cfg");
    }
    ::unsetenv("PLOT_SETUP");
    ::unsetenv("PLOT_PORT");
    ::unsetenv("PLOTTER");

    fuzz_driver_ready = use_stand_in_terminal;
    const int status = fuzz_run_program(args, &keys);
    const std::string written = written_output();
    check_screen_writes(written);
    if (status == 0 && !written.empty()) {
        fuzz_check(written.ends_with("\x1b[?1049l"), "a finished run leaves the alternate screen");
    }
    return 0;
}
