/*
 * Forks a child to drive the device code, so changes to the driver's globals stay out of the test
 * process. The constructor makes a temporary root whose work subdirectory becomes the child's
 * working directory; the answers and captured streams sit beside it, apart from the files the
 * driver writes there. run() fills these, waits for the child and loads its results, and the
 * destructor deletes the whole tree.
 */
#include "tests/postscript/driver_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "device/device.h"

namespace {

std::string slurp(const std::filesystem::path& file) {
    // A file that can't be opened yields an empty string, not an exception.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spill(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

}  // namespace

DriverRun::DriverRun() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbel-ps-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    work_ = root_ / "work";
    std::filesystem::create_directory(work_);
}

DriverRun::~DriverRun() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string DriverRun::read(const std::string& name) const {
    return slurp(work_ / name);
}

void DriverRun::run(const DriverSetup& setup, const std::function<void()>& body) {
    for (const auto& [name, content] : setup.files)
        spill(work_ / name, content);
    spill(root_ / "answers", setup.answers);
    if (!setup.fifo.empty() && ::mkfifo((work_ / setup.fifo).c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    // Output still buffered here would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(work_.c_str()) != 0 || !std::freopen((root_ / "answers").c_str(), "r", stdin) ||
            !std::freopen((root_ / "stdout").c_str(), "w", stdout) ||
            !std::freopen((root_ / "stderr").c_str(), "w", stderr)) {
            ::_exit(125);
        }
        // The child inherits the caller's environment, so an absent port must be unset explicitly.
        if (setup.plot_port) {
            ::setenv("PLOT_PORT", setup.plot_port->c_str(), 1);
        } else {
            ::unsetenv("PLOT_PORT");
        }
        default_output_name = setup.default_output_name;
        device.dev_config_file = setup.config_file;
        if (setup.open) dev_open(0);
        if (body) body();
        dev_close();
        // _exit skips the inherited exit handlers and also stdio flushing, hence the explicit
        // flush.
        std::fflush(nullptr);
        ::_exit(0);
    }
    // Drain before waitpid: a child writing to a full FIFO would block and never exit. The open
    // itself waits for a writer.
    if (!setup.fifo.empty()) {
        int fd = ::open((work_ / setup.fifo).c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            fifo_data.append(buffer, n);
        if (fd >= 0) ::close(fd);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child killed by signal 11 gives 139.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    out = slurp(root_ / "stdout");
    err = slurp(root_ / "stderr");
}

std::string drawing_section(const std::string& file) {
    // The mark includes its newline, so the section starts on the following line.
    const std::string mark = "% initialization complete\n";
    std::size_t at = file.find(mark);
    return at == std::string::npos ? std::string("<no initialization line>")
                                   : file.substr(at + mark.size());
}
