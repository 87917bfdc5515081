// The standard streams as the program finds them at start and leaves them at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"

namespace {

// Runs after every other exit handler (it is registered first), so the terminal has its normal
// screen and mode back when the message is written.
void check_standard_output() {
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed) return;
    std::fputs("the standard output could not be written completely\n", stderr);
    std::_Exit(1);  // std::exit may not be called again from an exit handler
}

}  // namespace

void open_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::_Exit(1);  // nowhere to write a message to
    }
}

void check_standard_output_at_exit() {
    std::atexit(check_standard_output);
}
