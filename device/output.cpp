#include "device/output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "device/signals.h"

namespace {

constexpr int max_armed = 4;
constexpr std::size_t path_room = PATH_MAX + 1;

// An output whose picture reaches its name only when it is closed: either a temporary file beside
// the name that then takes it, or, where none can be made there, a picture kept in memory and
// written over the old file, opened beforehand and left as it is until then.
struct PendingOutput {
    std::FILE* stream = nullptr;
    std::string name;
    std::string temporary;  // beside the name; empty when the picture is kept in memory
    int armed_slot = -1;    // the temporary's slot for a fatal signal; -1 when it has none
    int memory_fd = -1;     // the picture in memory (the stream's own descriptor)
    int target_fd = -1;     // the old file, opened for writing without truncating it
};

// The module's one state record: the outputs still open through a temporary file or memory, and
// the temporary paths as the signal handler reads them (a slot counts while it is armed).
struct OutputState {
    std::vector<PendingOutput> pending;
    bool exit_cleanup_registered = false;
    char armed_path[max_armed][path_room] = {};
    volatile std::sig_atomic_t armed[max_armed] = {};
};

OutputState output;

// Runs inside a signal handler that ends the program: only unlink, of paths stored beforehand.
void remove_temporaries_now() {
    for (int i = 0; i < max_armed; ++i) {
        if (output.armed[i]) ::unlink(output.armed_path[i]);
    }
}

// Holds off every signal while a temporary file comes into being or goes, so that a fatal signal
// sees it either armed or gone.
class SignalsHeld {
   public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

   private:
    sigset_t before_;
};

// Arms a slot for `path`, with signals held; -1 when every slot is taken (the exit handler still
// removes it) or the path does not fit.
int arm_temporary(const std::string& path) {
    if (path.size() >= path_room) return -1;
    for (int i = 0; i < max_armed; ++i) {
        if (output.armed[i]) continue;
        std::memcpy(output.armed_path[i], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        output.armed[i] = 1;
        return i;
    }
    return -1;
}

void disarm_temporary(int slot) {
    if (slot >= 0) output.armed[slot] = 0;
}

// Removes the temporary file of `p`, with signals held.
void remove_temporary(const PendingOutput& p) {
    const SignalsHeld held;
    ::unlink(p.temporary.c_str());
    disarm_temporary(p.armed_slot);
}

// A run that ends before its output is closed leaves the old picture: the temporary files go.
void remove_pending_at_exit() {
    for (const PendingOutput& p : output.pending) {
        if (!p.temporary.empty()) ::unlink(p.temporary.c_str());
    }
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

// Gives a new picture's descriptor the permissions of the file it replaces (`old`), or those a
// new file of the name would get (`old` null). As root the owner and group are kept too, where
// the file system lets us.
void take_permissions(int fd, const struct stat* old) {
    if (!old) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);  // mkstemp makes 0600; "w" on the name would make this
        return;
    }
    // Before the mode: a change of owner clears the set-user and set-group bits.
    if (::geteuid() == 0 && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        // The picture is written all the same, owned by root.
    }
    ::fchmod(fd, old->st_mode & 07777);
}

// Creates a temporary file beside `name` (".NAME.XXXXXX" in its directory; for a name too long to
// take the additions, ".NAM.XXXXXX" with the name cut to fit), armed for a fatal signal. The file
// descriptor, or -1 when none can be made there.
int open_temporary_beside(const std::string& name, std::string& temporary, int& slot) {
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string pattern = directory + "." + base + ".XXXXXX";
    const SignalsHeld held;
    int fd = ::mkstemp(pattern.data());
    if (fd < 0 && errno == ENAMETOOLONG) {
        const long name_max = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
        const std::size_t room = static_cast<std::size_t>(name_max > 0 ? name_max : NAME_MAX);
        constexpr std::size_t additions = 8;  // the dot before and ".XXXXXX" after
        if (room > additions && base.size() > room - additions) {
            pattern = directory + "." + base.substr(0, room - additions) + ".XXXXXX";
            fd = ::mkstemp(pattern.data());
        }
    }
    if (fd < 0) return -1;
    temporary = pattern;
    slot = arm_temporary(temporary);
    return fd;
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

// Registers, once, the removal of the temporary files at exit and on a fatal signal.
void register_cleanup() {
    if (output.exit_cleanup_registered) return;
    std::atexit(remove_pending_at_exit);
    dev_restore_on_signal(remove_temporaries_now);
    output.exit_cleanup_registered = true;
}

// The name a chain of symbolic links from `name` ends in (a relative link read from the
// directory of the link), while that is no link.
std::string follow_links(const std::string& name) {
    constexpr int max_links = 40;  // as the kernel follows them
    std::string path = name;
    for (int i = 0; i < max_links; ++i) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return name;
        const std::string target(text.data(), static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (target.front() == '/' || slash == std::string::npos)
            path = target;
        else
            path = path.substr(0, slash + 1) + target;
    }
    return name;
}

// The regular file, or the name not yet taken, that the symbolic link `name` leads to; `name`
// itself when it is no link, when it leads to anything else (a device, a pipe as /dev/stdout
// does), and when the chain cannot be followed (a loop), so that it is opened as it is.
std::string link_target(const std::string& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    const std::string path = follow_links(name);
    struct stat end {};
    const bool end_exists = ::lstat(path.c_str(), &end) == 0;
    const bool end_missing = !end_exists && errno == ENOENT;
    if (::stat(name.c_str(), &info) == 0) {
        const bool same = end_exists && S_ISREG(info.st_mode) && S_ISREG(end.st_mode) &&
                          end.st_dev == info.st_dev && end.st_ino == info.st_ino;
        return same ? path : name;
    }
    return errno == ENOENT && end_missing ? path : name;
}

}  // namespace

std::FILE* dev_create_output(const std::string& given, dev_line_ends line_ends) {
    // Through a symbolic link the picture replaces the file it points to, which may not exist yet;
    // the link stays as it is.
    const std::string name = link_target(given);
    struct stat info {};
    const bool exists = ::lstat(name.c_str(), &info) == 0;
    const bool regular = exists && S_ISREG(info.st_mode);
    PendingOutput record;
    record.name = name;
    std::FILE* file = nullptr;
    if (regular || (!exists && errno == ENOENT)) {
        // The handler that removes a temporary file comes before the first one exists.
        register_cleanup();
        const int fd = open_temporary_beside(name, record.temporary, record.armed_slot);
        if (fd >= 0) {
            take_permissions(fd, regular ? &info : nullptr);
            file = ::fdopen(fd, "w");
            if (!file) {
                ::close(fd);
                remove_temporary(record);
                return nullptr;
            }
        }
    }
    if (!file && regular) {
        // No temporary file beside the name (a directory we may not write in, a full table of
        // inodes): the picture is kept in memory and the old file, opened now so that a name we
        // may not write to shows at once, is written over only when the picture is complete.
        record.target_fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (record.target_fd < 0) return nullptr;
        record.memory_fd = ::memfd_create("orbel-picture", MFD_CLOEXEC);
        if (record.memory_fd >= 0) file = ::fdopen(record.memory_fd, "w");
        if (!file) {
            if (record.memory_fd >= 0) ::close(record.memory_fd);
            ::close(record.target_fd);
            return nullptr;
        }
    }
    if (!file) file = std::fopen(name.c_str(), "w");  // a link, a device, a FIFO or a new name
    if (file && line_ends == dev_line_ends::cr_lf) file = open_cr_lf(file);
    const bool has_record = !record.temporary.empty() || record.target_fd >= 0;
    if (!file) {
        if (!record.temporary.empty()) remove_temporary(record);
        if (record.target_fd >= 0) ::close(record.target_fd);
        return nullptr;
    }
    // A record left by a stream that was closed without dev_close_output or dev_abandon_output
    // may carry the address the new stream now has: it is stale.
    PendingOutput stale;
    if (take_pending(file, stale)) {
        if (!stale.temporary.empty()) remove_temporary(stale);
        if (stale.target_fd >= 0) ::close(stale.target_fd);
    }
    if (has_record) {
        register_cleanup();
        record.stream = file;
        output.pending.push_back(record);
    }
    return file;
}

namespace {

// How writing a picture over the old file ended.
enum class write_over_result {
    done,
    untouched,  // the old file could not be opened: it holds what it held
    lost,       // the old file was emptied and the picture did not reach it completely
};

// Copies bytes [from, to) of descriptor `source` to the same place in `target`. False when either
// refuses them.
bool copy_range(int source, int target, off_t from, off_t to) {
    char block[65536];
    for (off_t at = from; at < to;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(to - at, sizeof block));
        const ssize_t got = ::pread(source, block, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(target, block + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
        at += got;
    }
    return true;
}

// Makes room for `length` bytes in the file open on `target`, of `old_length` bytes, before any of
// them is written over: the blocks are reserved, or where the file system cannot reserve, the
// part of the picture past the old end (bytes `old_length` on of `source`) is written first. False,
// with the old file as it was, when the room cannot be had (a full disk).
bool make_room(int target, int source, off_t old_length, off_t length) {
    if (length <= old_length) return true;
    int refused = 0;
    while ((refused = ::fallocate(target, 0, 0, length) == 0 ? 0 : errno) == EINTR) {
    }
    if (refused == 0) return true;
    if ((refused == EOPNOTSUPP || refused == ENOSYS) &&
        copy_range(source, target, old_length, length))
        return true;
    if (::ftruncate(target, old_length) != 0) {
        // The old picture is whole all the same: only what lay past its end goes.
    }
    return false;
}

// Writes the whole content of descriptor `source` over the file open on `target`, which is cut to
// the new length at the end, so that no tail of a longer old picture stays.
write_over_result write_over(int target, int source) {
    struct stat old {
    }, picture{};
    if (::fstat(target, &old) != 0 || ::fstat(source, &picture) != 0)
        return write_over_result::untouched;
    if (!make_room(target, source, old.st_size, picture.st_size))
        return write_over_result::untouched;
    if (!copy_range(source, target, 0, picture.st_size)) return write_over_result::lost;
    if (::ftruncate(target, picture.st_size) != 0) return write_over_result::lost;
    return ::close(target) == 0 ? write_over_result::done : write_over_result::lost;
}

// The temporary file could not take the name (a sticky directory and an old file of another
// owner): its content is written over the old file instead, which keeps its owner and mode.
write_over_result write_temporary_over(const PendingOutput& p) {
    const int target = ::open(p.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (target < 0) return write_over_result::untouched;
    const int source = ::open(p.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        ::close(target);
        return write_over_result::untouched;
    }
    const write_over_result result = write_over(target, source);
    if (result != write_over_result::done) ::close(target);
    ::close(source);
    return result;
}

// Gives a finished temporary file the name; failing that, writes it over the old file.
write_over_result finish_temporary(const PendingOutput& p) {
    int refused = 0;
    {
        const SignalsHeld held;
        if (std::rename(p.temporary.c_str(), p.name.c_str()) == 0) {
            disarm_temporary(p.armed_slot);
            return write_over_result::done;
        }
        refused = errno;
    }
    write_over_result result = write_over_result::untouched;
    if (refused == EPERM || refused == EACCES) result = write_temporary_over(p);
    remove_temporary(p);
    return result;
}

}  // namespace

void dev_close_output(std::FILE* out) {
    PendingOutput pending;
    const bool has_record = take_pending(out, pending);
    write_over_result result = write_over_result::done;
    if (has_record && pending.target_fd >= 0) {
        // The picture in memory: the stream stays open until it is written over the old file.
        const bool complete = std::fflush(out) == 0 && std::ferror(out) == 0;
        result = complete ? write_over(pending.target_fd, pending.memory_fd)
                          : write_over_result::untouched;
        if (result != write_over_result::done) ::close(pending.target_fd);
        std::fclose(out);  // only memory goes: the picture has reached the file or failed above
    } else {
        bool failed = std::ferror(out) != 0;
        if (std::fclose(out) != 0) failed = true;
        if (has_record) {
            if (failed)
                remove_temporary(pending);
            else
                result = finish_temporary(pending);
        }
        if (failed) result = write_over_result::untouched;
    }
    if (result == write_over_result::done) return;
    std::fflush(stdout);
    std::fputs("output could not be written completely\n", stderr);
    if (result == write_over_result::lost)
        std::fprintf(stderr, "the previous content of %s is lost\n", pending.name.c_str());
    std::exit(1);
}

void dev_abandon_output(std::FILE* out) {
    PendingOutput pending;
    const bool has_record = take_pending(out, pending);
    std::fclose(out);
    if (!has_record) return;
    if (!pending.temporary.empty()) remove_temporary(pending);
    if (pending.target_fd >= 0) ::close(pending.target_fd);
}
