// The terminal the driver draws on, its size, and the alternate screen left on every way out.
#include "drivers/tty/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/signals.h"

Terminal terminal;

namespace {

// Written on every way out: whole scrolling region, plain colours, the screen erased (a terminal
// without an alternate screen, such as GNU screen with altscreen off, would keep the picture),
// visible cursor, normal screen.
constexpr char leave_screen[] = "\x1b[r\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

// SIGWINCH puts a byte into this pipe, which terminal_resized_before_input watches beside the
// terminal.
int resize_pipe[2] = {-1, -1};

void note_resize(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(resize_pipe[1], &byte, 1);
    errno = saved;
}

// Read by the exit and signal handlers: set while the alternate screen is up on `screen_fd`.
volatile std::sig_atomic_t screen_active = 0;
int screen_fd = -1;
const char* leave_prefix = nullptr;  // written ahead of leave_screen
std::size_t leave_prefix_size = 0;
volatile std::sig_atomic_t mouse_active = 0;  // mouse reporting is on

// Mouse reporting: 1. a button's presses, releases and moves while held (1002) 2. in the SGR form
// (1006), which tells every cell of a large terminal and which button was let go 3. the question
// whether the terminal knows the SGR form in pixels (1016, DECRQM). Turned off with pixels too,
// which a terminal that never had them ignores.
constexpr char mouse_on[] = "\x1b[?1002h\x1b[?1006h\x1b[?1016$p";
constexpr char mouse_in_pixels[] = "\x1b[?1016h";
constexpr char mouse_off[] = "\x1b[?1016l\x1b[?1006l\x1b[?1002l";

void write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the terminal has gone: nothing more can be shown
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void leave_screen_now() {
    if (!screen_active) return;
    screen_active = 0;
    if (mouse_active) write_all(screen_fd, mouse_off, sizeof mouse_off - 1);
    mouse_active = 0;
    if (leave_prefix != nullptr) write_all(screen_fd, leave_prefix, leave_prefix_size);
    write_all(screen_fd, leave_screen, sizeof leave_screen - 1);
}

void append_number(std::string& s, int n) {
    s += std::to_string(n);
}

}  // namespace

void terminal_reset() {
    if (terminal.fd_owned && terminal.fd >= 0) ::close(terminal.fd);
    screen_active = 0;
    mouse_active = 0;
    terminal_set_leave_prefix(nullptr);
    terminal = Terminal{};
}

void terminal_use_stand_in(int fd, int columns, int lines, int pixel_width, int pixel_height) {
    terminal.stand_in_fd = fd;
    terminal.stand_in_columns = columns;
    terminal.stand_in_lines = lines;
    terminal.stand_in_pixel_width = pixel_width;
    terminal.stand_in_pixel_height = pixel_height;
}

void terminal_open() {
    if (terminal.stand_in_fd >= 0) {
        terminal.fd = terminal.stand_in_fd;
        terminal.fd_owned = false;
        return;
    }
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && !::isatty(fd)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        terminal_end_hint_line();
        std::fputs("no terminal to draw on: /dev/tty cannot be opened\n", stderr);
        std::exit(1);
    }
    terminal.fd = fd;
    terminal.fd_owned = true;
}

void terminal_read_size(int& columns, int& lines) {
    columns = terminal_fallback_columns;
    lines = terminal_fallback_lines;
    if (terminal.stand_in_fd >= 0) {
        columns = terminal.stand_in_columns;
        lines = terminal.stand_in_lines;
        return;
    }
    winsize size{};
    if (::ioctl(terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        lines = size.ws_row;
    }
}

bool terminal_take_size() {
    int columns = 0, lines = 0;
    terminal_read_size(columns, lines);
    columns = std::max(columns, 1);
    lines = std::max(lines, 1);
    const bool resized = columns != terminal.screen_columns || lines != terminal.screen_lines;
    terminal.screen_columns = columns;
    terminal.screen_lines = lines;
    return resized;
}

void terminal_append_cursor_to(int row, int column) {
    terminal.out += "\x1b[";
    append_number(terminal.out, row + 1);
    terminal.out += ';';
    append_number(terminal.out, column + 1);
    terminal.out += 'H';
}

void terminal_append_color(int color) {
    if (color == terminal.written_color) return;
    terminal.out += "\x1b[";
    if (color == default_color) {
        terminal.out += "39";
    } else if (color < 8) {
        append_number(terminal.out, 30 + color);
    } else {
        append_number(terminal.out, 90 + color - 8);
    }
    terminal.out += 'm';
    terminal.written_color = color;
}

void terminal_append_park_cursor() {
    terminal_append_cursor_to(terminal.screen_lines - 1, 0);
    terminal.cursor_row = -1;
}

void terminal_append_scrolling_region() {
    if (terminal.screen_lines >= 3) {
        terminal.out += "\x1b[1;";
        append_number(terminal.out, terminal.screen_lines - 1);
        terminal.out += 'r';
    } else {
        terminal.out += "\x1b[r";
    }
}

void terminal_send() {
    if (terminal.out.empty()) return;
    if (terminal.fd >= 0) write_all(terminal.fd, terminal.out.data(), terminal.out.size());
    terminal.out.clear();
}

void terminal_enter_screen() {
    static bool exit_handler_installed = false;
    if (!exit_handler_installed) {
        exit_handler_installed = true;
        std::atexit(leave_screen_now);
    }
    screen_fd = terminal.fd;
    screen_active = 1;
    dev_restore_on_signal(leave_screen_now);
    // 1. alternate screen (the normal one and its cursor are kept) 2. cursor hidden.
    terminal.out += "\x1b[?1049h\x1b[?25l";
}

void terminal_leave_screen() {
    screen_active = 0;
    if (mouse_active) terminal.out += mouse_off;
    mouse_active = 0;
    if (leave_prefix != nullptr) terminal.out += leave_prefix;
    terminal_set_leave_prefix(nullptr);
    terminal.out += leave_screen;
    terminal_send();
}

void terminal_report_mouse() {
    terminal.out += mouse_on;
    mouse_active = 1;
}

void terminal_report_mouse_in_pixels() {
    if (mouse_active) terminal.out += mouse_in_pixels;
}

bool terminal_cell_pixels(int& width, int& height) {
    int pixel_width = terminal.stand_in_pixel_width, pixel_height = terminal.stand_in_pixel_height;
    int columns = terminal.stand_in_columns, lines = terminal.stand_in_lines;
    winsize size{};
    if (terminal.stand_in_fd < 0) {
        if (terminal.fd < 0 || ::ioctl(terminal.fd, TIOCGWINSZ, &size) != 0) return false;
        pixel_width = size.ws_xpixel;
        pixel_height = size.ws_ypixel;
        columns = size.ws_col;
        lines = size.ws_row;
    }
    if (pixel_width <= 0 || pixel_height <= 0 || columns <= 0 || lines <= 0) return false;
    width = pixel_width / columns;
    height = pixel_height / lines;
    return width > 0 && height > 0;
}

void terminal_set_leave_prefix(const char* bytes) {
    leave_prefix = nullptr;  // never a half-set prefix for a signal arriving now
    leave_prefix_size = bytes != nullptr ? std::strlen(bytes) : 0;
    leave_prefix = bytes;
}

void terminal_close() {
    if (terminal.fd_owned) ::close(terminal.fd);
    terminal.fd = -1;
    terminal.fd_owned = false;
}

void terminal_end_hint_line() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void terminal_append_clear_message_line() {
    terminal_append_park_cursor();
    terminal.out += "\x1b[2K";
}

bool terminal_watch_resize() {
    if (terminal.stand_in_fd >= 0 || terminal.fd < 0) return false;
    // The keys are watched on the terminal too: it must be open for reading.
    const int flags = ::fcntl(terminal.fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return false;
    if (resize_pipe[0] < 0) {
        if (::pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        struct sigaction action {};
        action.sa_handler = note_resize;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGWINCH, &action, nullptr) != 0) return false;
    }
    return true;
}

bool terminal_resized_before_input() {
    pollfd watched[2] = {{terminal.fd, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(watched, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if ((watched[1].revents & POLLIN) == 0) return false;
        char bytes[64];
        while (::read(resize_pipe[0], bytes, sizeof bytes) > 0) {
        }
        return true;
    }
}
