/*
 * Runs child programs with all three standard streams on pipes, and supplies the scratch
 * directories, sample data and program paths that such runs need. A single poll loop feeds the
 * input and drains both outputs together, so neither side can block for good on a full pipe, and
 * the child is reaped only after both outputs have closed. A missing tool is reported as an
 * ordinary result with status 127, the same status the child gives when its exec fails.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ::signal(SIGPIPE, SIG_IGN);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (options.detach_terminal) ::setsid();
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The originals must go once duplicated: a child that kept the write end of its own input
        // pipe would never see end of file on standard input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        for (const auto& name : options.unset_env)
            ::unsetenv(name.c_str());
        for (const auto& [name, value] : options.env)
            ::setenv(name.c_str(), value.c_str(), 1);
        // The pointers borrow from program and args, which outlive the exec; execv needs the
        // closing null.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Only the parent's ends become non-blocking, so one large write or an early read cannot stall
    // the loop while another stream needs service.
    set_nonblocking(in_pipe[1]);
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);

    RunResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    // With nothing to feed, closing at once gives the child an immediate end of file.
    if (options.input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool killed = false;
    char buffer[65536];
    // Ends when both outputs reach end of file, which is not the same as the child's exit: a
    // grandchild holding an inherited output keeps the loop going.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        // The 100 ms limit lets the deadline be checked even while the child is silent.
        int ready = ::poll(fds, n, 100);
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            ::kill(pid, SIGKILL);
            // The signal is sent once; the loop then goes on collecting output until the pipes
            // close.
            killed = true;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w =
                    ::write(in_fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A child that stops reading its input causes EPIPE, since SIGPIPE is ignored. The
                // rest of the input is dropped by counting it as written, which closes the pipe
                // below without failing the run.
                if (w < 0 && errno != EAGAIN) written = options.input.size();
                if (written >= options.input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
            } else {
                // A reference, so that setting it to -1 below takes the stream out of the next
                // poll and out of the loop condition.
                int& fd = fds[i].fd == out_fd ? out_fd : err_fd;
                std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
                ssize_t r = ::read(fd, buffer, sizeof buffer);
                if (r > 0) {
                    sink.append(buffer, static_cast<std::size_t>(r));
                } else if (r == 0 || errno != EAGAIN) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    }
    if (in_fd >= 0) ::close(in_fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed at the deadline by SIGKILL, signal 9, reports 128 + 9 = 137.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("orbel-test-" + std::to_string(rd()));
        // False means the name is already taken, so another number is tried; other failures throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    auto file = path_ / name;
    // The temporary stream is closed at the end of this statement, so a program started next finds
    // the whole content.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* orbel_ps_path() {
    return ORBEL_PS;
}
const char* orbel_hi_path() {
    return ORBEL_HI;
}
const char* orbel_li_path() {
    return ORBEL_LI;
}
const char* orbel_hp_path() {
    return ORBEL_HP;
}
const char* orbel_svg_path() {
    return ORBEL_SVG;
}
std::string orbel_program_path(const std::string& name) {
    return std::string(ORBEL_BIN_DIR) + "/" + name;
}

std::string helix_data() {
    std::string data;
    for (int i = 0; i < 40; ++i) {
        // The angle runs from 0 to 39 * 0.3 = 11.7 radians, nearly two turns at radius 2, while z
        // climbs from 0 to 1.17.
        double t = i * 0.3;
        char line[80];
        std::snprintf(line, sizeof line, "%f %f %f%s\n", 2 * std::cos(t), 2 * std::sin(t), 0.1 * t,
                      i == 0 ? " start" : "");
        data += line;
    }
    return data;
}

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        // Empty PATH entries are passed over rather than taken as the current directory.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

std::string read_example(const std::string& name) {
    std::ifstream in(std::filesystem::path(ORBEL_EXAMPLES) / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult run_tool(const std::string& name, const std::string& package,
                   const std::vector<std::string>& args) {
    std::string program = find_program(name);
    if (program.empty()) return {127, "", name + " not found (package " + package + ")"};
    return run_program(program, args);
}
