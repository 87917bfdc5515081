/*
 * Runs a program on a new pseudo-terminal, plays the terminal at the master side, and finds
 * pictures in what the program wrote. Reading happens in wait_for: it appends the bytes to output_
 * and lets answer_requests reply through type, so a program that waits for an answer gets on only
 * while the test is inside wait_for or wait_exit. wait_exit drains the terminal the same way until
 * the child is reaped. The free functions at the end keep no state and can be run on output() or
 * on any other bytes.
 */
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

PtyTerminal::PtyTerminal(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, PtyTerminalSize size, PtyAnswers answers)
    : answers_(answers), size_(size) {
    // O_CLOEXEC closes the master in the child at execv; a copy left open there would keep the
    // terminal alive after the test closes its own. O_NOCTTY keeps the terminal from becoming the
    // test's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // ptsname returns a static buffer, so the name is copied at once.
    const std::string slave = ::ptsname(master_);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(size.columns);
    ws.ws_row = static_cast<unsigned short>(size.lines);
    ws.ws_xpixel = static_cast<unsigned short>(size.pixel_width);
    ws.ws_ypixel = static_cast<unsigned short>(size.pixel_height);
    ::ioctl(master_, TIOCSWINSZ, &ws);

    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    // These pointers lead into argv_strings, which must not change or go away before execv.
    std::vector<char*> argv;
    for (auto& a : argv_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child opens both files before its chdir, so a relative `dir` still means the test's own
    // working directory. A relative `program` is resolved after the chdir, from `dir`, and execv
    // does not search PATH.
    const std::string report = (dir / "report.txt").string();
    const std::string errors = (dir / "errors.txt").string();
    const std::string cwd = dir.string();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid();
        // TIOCSCTTY works only for a session leader without a controlling terminal, hence the
        // setsid before it.
        const int s = ::open(slave.c_str(), O_RDWR);
        // _exit skips the exit handlers and stdio buffers copied from the test process. wait_exit
        // reports 126 when the terminal or the directory could not be set up, and 127 when execv
        // failed.
        if (s < 0 || ::ioctl(s, TIOCSCTTY, 0) != 0) ::_exit(126);
        const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(s, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::unsetenv("PLOT_PORT");
        ::unsetenv("PLOT_SETUP");
        ::unsetenv("PLOTTER");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

PtyTerminal::~PtyTerminal() {
    // wait_exit sets pid_ to -1 after reaping, so a process number that may belong to another
    // process by now is not killed here.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

// Each round takes the earliest request after scanned_, whichever of the four it is, so the
// answers go out in the order in which the program asked.
void PtyTerminal::answer_requests() {
    static const std::string requests[] = {"\x1b[14t", "\x1b[c", "\x1b[?2;1;0S",
                                           "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"};
    for (;;) {
        std::size_t at = std::string::npos;
        int which = -1;
        for (int k = 0; k < 4; ++k) {
            const std::size_t found = output_.find(requests[k], scanned_);
            // npos is the largest size_t, so a request that is not found never wins this
            // comparison.
            if (found < at) {
                at = found;
                which = k;
            }
        }
        // The longest request has 35 bytes, so a tail of 40 holds any request cut off by the end
        // of a read. With 1000 bytes and scanned_ at 0, the next search starts at 960.
        if (which < 0) {
            // Keep the tail that may be the start of a request.
            if (output_.size() > scanned_ + 40) scanned_ = output_.size() - 40;
            return;
        }
        // Stepping past the request comes before the check for silent, or a silent terminal would
        // find the same request forever.
        scanned_ = at + requests[which].size();
        if (answers_ == PtyAnswers::silent) continue;
        std::string answer;
        // Height goes before width here: 800 by 600 pixels are answered as 4;600;800.
        if (which == 0 && size_.answered_width > 0 && size_.answered_height > 0) {
            answer = "\x1b[4;" + std::to_string(size_.answered_height) + ";" +
                     std::to_string(size_.answered_width) + "t";
        } else if (which == 1) {
            answer = answers_ == PtyAnswers::sixel ? "\x1b[?63;1;2;4;6;9;15;22c"
                                                   : "\x1b[?62;1;2;6;9;15;22c";
        } else if (which == 2 && size_.image_width_max > 0 && size_.image_height_max > 0) {
            // Unlike the text area answer, this one has the width first.
            answer = "\x1b[?2;0;" + std::to_string(size_.image_width_max) + ";" +
                     std::to_string(size_.image_height_max) + "S";
        } else if (which == 3 && answers_ == PtyAnswers::kitty) {
            // The id 31 repeats the one in the query, by which the program can match the answer.
            answer = "\x1b_Gi=31;OK\x1b\\";
        }
        if (!answer.empty()) type(answer);
    }
}

bool PtyTerminal::wait_for(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // `done` sees all bytes since the start, not just new ones, and is asked before the clock:
        // a condition that already holds succeeds even with a limit of 0.
        if (done(output_)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{master_, POLLIN, 0};
        // Waits in slices of at most 10 ms, after which `done` and the deadline are looked at
        // again.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 10)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) return done(output_);  // the program has ended: the terminal side closed
        output_.append(chunk, static_cast<std::size_t>(n));
        // Requests are answered before `done` is asked again, so when wait_for succeeds, the
        // requests read so far have been dealt with.
        answer_requests();
    }
}

void PtyTerminal::resize(PtyTerminalSize size) {
    // The whole size is replaced: a field left out of `size` goes back to its default, and with
    // answered_width 0 the next size request gets no answer.
    size_ = size;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(size.columns);
    ws.ws_row = static_cast<unsigned short>(size.lines);
    ws.ws_xpixel = static_cast<unsigned short>(size.pixel_width);
    ws.ws_ypixel = static_cast<unsigned short>(size.pixel_height);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

// The bytes pass through the terminal's line discipline as real keys do: in canonical mode the
// program reads them only once a line is complete. A write may take only part of them, so the rest
// is sent in further rounds.
void PtyTerminal::type(const std::string& keys) {
    std::size_t sent = 0;
    while (sent < keys.size()) {
        const ssize_t n = ::write(master_, keys.data() + sent, keys.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

int PtyTerminal::wait_exit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    for (;;) {
        // Keep reading, so that a program writing its last picture is never blocked.
        wait_for([](const std::string&) { return false; }, std::chrono::milliseconds(20));
        // WNOHANG returns at once while the child runs, so the loop goes back to draining its
        // output.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        // A program killed here gives 137, that is 128 + SIGKILL (9).
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
    }
    // Call this once for a program: afterwards pid_ is -1, which waitpid would take to mean any
    // child.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

std::vector<std::string> sixel_images(const std::string& bytes) {
    std::vector<std::string> images;
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = bytes.find("\x1bP", at);
        if (start == std::string::npos) break;
        // A sequence without its terminator ends the search, so a picture still being written is
        // not returned.
        const std::size_t end = bytes.find("\x1b\\", start);
        if (end == std::string::npos) break;
        const std::string image = bytes.substr(start, end + 2 - start);
        // The q that introduces sixel data tells these from other device control strings, which
        // are skipped.
        if (image.find('q') != std::string::npos) images.push_back(image);
        at = end + 2;
    }
    return images;
}

bool has_braille(const std::string& bytes) {
    // U+2801 .. U+28FF: E2 A0 81 .. E2 A3 BF.
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
        // The excluded pair A0 80 is U+2800, the braille cell without dots.
        if (b0 == 0xE2 && b1 >= 0xA0 && b1 <= 0xA3 && b2 >= 0x80 && b2 <= 0xBF &&
            !(b1 == 0xA0 && b2 == 0x80))
            return true;
    }
    return false;
}

namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Padding also ends here, so the caller has to deal with '=' first.
    return -1;
}

// Appends the bytes of base64 `text` (padding allowed at its end); false when it is broken.
bool base64_decode(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) return false;
    for (std::size_t k = 0; k < text.size(); k += 4) {
        int v[4];
        int pad = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[k + static_cast<std::size_t>(i)];
            // Padding counts only in the last two places of the last group, and nothing but
            // padding may follow it. "QUI=" gives the values 16, 20, 8 and 0, bits 0x414200, and
            // with one pad the two bytes "AB".
            if (c == '=' && k + 4 == text.size() && i >= 2) {
                v[i] = 0;
                ++pad;
            } else if (pad > 0 || (v[i] = base64_value(c)) < 0) {
                return false;
            }
        }
        const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>(bits >> 16);
        if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(bits & 0xFF);
    }
    return true;
}

// The value of key `key` in a command's keys "a=T,f=24,...", or -1.
long key_value(std::string_view keys, std::string_view key) {
    std::size_t at = 0;
    while (at < keys.size()) {
        std::size_t end = keys.find(',', at);
        if (end == std::string_view::npos) end = keys.size();
        const std::string_view pair = keys.substr(at, end - at);
        // The character after the name must be '=', so a longer key that begins with `key` does
        // not match. In "a=T,s=640" the key s gives 640; a value that is no number, as that of a,
        // gives 0.
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key &&
            pair[key.size()] == '=')
            return std::strtol(std::string(pair.substr(key.size() + 1)).c_str(), nullptr, 10);
        at = end + 1;
    }
    return -1;
}

}  // namespace

std::vector<KittyImage> kitty_images(const std::string& bytes) {
    std::vector<KittyImage> images;
    std::string payload;
    bool inside = false;  // between the first chunk and the last of an image
    bool broken = false;
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = bytes.find("\x1b_G", at);
        if (start == std::string::npos) break;
        const std::size_t end = bytes.find("\x1b\\", start);
        if (end == std::string::npos) break;
        at = end + 2;
        const std::string_view command(bytes.data() + start + 3, end - start - 3);
        const std::size_t semicolon = command.find(';');
        const std::string_view keys = command.substr(0, semicolon);
        const std::string_view data = semicolon == std::string_view::npos
                                          ? std::string_view()
                                          : command.substr(semicolon + 1);
        // Once an image is open, each graphics command counts as its next chunk, whatever its
        // keys, until one comes without m=1.
        if (!inside) {
            // Commands other than a transmission (the deletions) are passed over.
            if (keys.find("a=T") == std::string_view::npos) continue;
            KittyImage image;
            image.keys = std::string(keys);
            image.width = static_cast<int>(key_value(keys, "s"));
            image.height = static_cast<int>(key_value(keys, "v"));
            // Stored before its pixels are known, so an image that turns out unreadable still
            // appears in the result, with rgb empty.
            images.push_back(image);
            payload.clear();
            broken = false;
            inside = true;
        }
        // Chunks are decoded one by one, so each must be a multiple of four characters by itself.
        if (!base64_decode(data, payload)) broken = true;
        // A command without m gives -1 and so ends the image, which covers images sent in one
        // piece.
        if (key_value(keys, "m") == 1) continue;
        inside = false;
        KittyImage& image = images.back();
        if (broken || image.width <= 0 || image.height <= 0) continue;
        std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(image.width) *
                                       static_cast<std::size_t>(image.height));
        // uncompress takes the room in `size` and puts the length written there. Too much data
        // makes it fail; too little shows in the comparison with rgb.size(), 12 bytes for 2 by 2
        // pixels.
        uLongf size = static_cast<uLongf>(rgb.size());
        if (image.keys.find("o=z") != std::string::npos) {
            if (uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(payload.data()),
                           static_cast<uLong>(payload.size())) != Z_OK ||
                size != rgb.size())
                continue;
        } else {
            if (payload.size() != rgb.size()) continue;
            std::copy(payload.begin(), payload.end(), rgb.begin());
        }
        image.rgb = std::move(rgb);
    }
    return images;
}
