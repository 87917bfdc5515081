#include "device/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// An output written to a temporary file that takes `name` when it is closed.
struct PendingOutput {
    std::FILE* stream = nullptr;
    std::string name;
    std::string temporary;
};

// The module's one state record: the outputs still open through a temporary file.
struct OutputState {
    std::vector<PendingOutput> pending;
    bool exit_cleanup_registered = false;
};

OutputState output;

// A run that ends before its output is closed leaves the old picture: the temporary files go.
void remove_pending_at_exit() {
    for (const PendingOutput& p : output.pending)
        ::unlink(p.temporary.c_str());
}

// Takes the record of `out` out of the pending list; false when it has none.
bool take_pending(std::FILE* out, PendingOutput& taken) {
    for (auto it = output.pending.begin(); it != output.pending.end(); ++it) {
        if (it->stream == out) {
            taken = *it;
            output.pending.erase(it);
            return true;
        }
    }
    return false;
}

// Creates a temporary file beside `name` (".NAME.XXXXXX" in its directory) with the permissions
// a new file of that name would get. Null, with `temporary` empty, when none can be made.
std::FILE* open_temporary_beside(const std::string& name, std::string& temporary) {
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string pattern = directory + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);  // mkstemp makes 0600; "w" on the name would make this
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return nullptr;
    }
    temporary = pattern;
    return file;
}

// Writes all n bytes to descriptor fd, again after an interrupted or partial write. False when
// the descriptor refuses them.
bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

// The DOS text stream: a stream whose line feeds reach the file beneath as CR LF. The file beneath
// is the cookie; closing the stream closes it. The stream's own buffer comes here in large
// pieces; each is translated into a local buffer and written to the file's descriptor in blocks,
// so the file beneath never buffers anything itself.
ssize_t cr_lf_write(void* cookie, const char* data, std::size_t size) {
    const int fd = ::fileno(static_cast<std::FILE*>(cookie));
    char block[16384];
    std::size_t used = 0;
    const char* const end = data + size;
    for (const char* p = data; p < end;) {
        // Copies up to and including the next line feed, or as much as the block takes; a line
        // feed takes two bytes in the block.
        if (sizeof block - used < 2) {
            if (!write_all(fd, block, used)) return -1;
            used = 0;
        }
        const std::size_t span =
            std::min(sizeof block - used - 1, static_cast<std::size_t>(end - p));
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', span));
        const std::size_t copy = lf ? static_cast<std::size_t>(lf - p) : span;
        std::memcpy(block + used, p, copy);
        used += copy;
        p += copy;
        if (lf) {
            block[used++] = '\r';
            block[used++] = '\n';
            ++p;
        }
    }
    if (used > 0 && !write_all(fd, block, used)) return -1;
    return static_cast<ssize_t>(size);
}

int cr_lf_close(void* cookie) {
    auto* file = static_cast<std::FILE*>(cookie);
    const bool failed = std::ferror(file) != 0;
    return std::fclose(file) != 0 || failed ? EOF : 0;
}

std::FILE* open_cr_lf(std::FILE* file) {
    cookie_io_functions_t functions{};
    functions.write = cr_lf_write;
    functions.close = cr_lf_close;
    std::FILE* stream = ::fopencookie(file, "w", functions);
    if (!stream) std::fclose(file);
    return stream;
}

}  // namespace

std::FILE* dev_create_output(const std::string& name, dev_line_ends line_ends) {
    struct stat info {};
    const bool exists = ::lstat(name.c_str(), &info) == 0;
    const bool regular = exists && S_ISREG(info.st_mode);
    std::string temporary;
    std::FILE* file = nullptr;
    if (regular || (!exists && errno == ENOENT)) file = open_temporary_beside(name, temporary);
    if (!file) {
        if (regular) ::unlink(name.c_str());  // a failure shows when the name is opened
        file = std::fopen(name.c_str(), "w");
    }
    if (file && line_ends == dev_line_ends::cr_lf) file = open_cr_lf(file);
    if (!file) {
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return nullptr;
    }
    // A record left by a stream that was closed without dev_close_output or dev_abandon_output
    // may carry the address the new stream now has: it is stale.
    PendingOutput stale;
    if (take_pending(file, stale)) ::unlink(stale.temporary.c_str());
    if (!temporary.empty()) {
        if (!output.exit_cleanup_registered) {
            std::atexit(remove_pending_at_exit);
            output.exit_cleanup_registered = true;
        }
        output.pending.push_back({file, name, temporary});
    }
    return file;
}

void dev_close_output(std::FILE* out) {
    PendingOutput pending;
    const bool has_temporary = take_pending(out, pending);
    bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0) failed = true;
    if (has_temporary && !failed &&
        std::rename(pending.temporary.c_str(), pending.name.c_str()) != 0)
        failed = true;
    if (failed) {
        if (has_temporary) ::unlink(pending.temporary.c_str());
        std::fflush(stdout);
        std::fputs("output could not be written completely\n", stderr);
        std::exit(1);
    }
}

void dev_abandon_output(std::FILE* out) {
    PendingOutput pending;
    const bool has_temporary = take_pending(out, pending);
    std::fclose(out);
    if (has_temporary) ::unlink(pending.temporary.c_str());
}
