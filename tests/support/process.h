// Running a built executable the way a user would, for the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    int status = -1;  // exit status; 128 + signal number when killed by a signal
    std::string out;  // everything written on the standard output
    std::string err;  // everything written on the standard error stream
};

struct RunOptions {
    std::filesystem::path cwd;                             // empty: the current directory
    std::string input;                                     // fed on the standard input
    std::vector<std::pair<std::string, std::string>> env;  // set (added or replaced)
    std::vector<std::string> unset_env;                    // removed
    bool detach_terminal = true;  // start in a new session so /dev/tty cannot be opened
    int timeout_seconds = 60;     // killed after this, status then 128 + SIGKILL
};

// Options for a run in directory `cwd` with `input` on the standard input, without the drivers'
// environment variables (PLOT_PORT, PLOT_SETUP, PLOTTER) that a developer's shell may hold.
inline RunOptions in_dir(const std::filesystem::path& cwd, std::string input = {}) {
    RunOptions options;
    options.cwd = cwd;
    options.input = std::move(input);
    options.unset_env = {"PLOT_PORT", "PLOT_SETUP", "PLOTTER"};
    return options;
}

// Sample data: a helix of 40 points round the unit sphere, partly hidden behind it, with the
// label "start" on its first point.
std::string helix_data();

// Full path of the executable `name` found along PATH, or empty when there is none.
std::string find_program(const std::string& name);

// Runs the program `name` found along PATH with `args`; when there is none, status 127 and an
// error text that names the Debian `package` holding it.
RunResult run_tool(const std::string& name, const std::string& package,
                   const std::vector<std::string>& args);

// The whole file `name` of the examples folder (examples/cities.dat); empty when it cannot be read.
std::string read_example(const std::string& name);

// Runs `program` with `args`, waits for it and returns its status and output.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A fresh directory under the system's temporary directory, removed with its contents when the
// object goes away.
class TempDir {
   public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to the file `name` in the directory and returns its full path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    // Reads the whole file `name` of the directory; empty when it does not exist.
    std::string read(const std::string& name) const;

   private:
    std::filesystem::path path_;
};

// Paths of the built executables, set by the build.
const char* orbel_ps_path();
const char* orbel_hi_path();
const char* orbel_li_path();
const char* orbel_hp_path();
const char* orbel_svg_path();
// Path of the built executable `name` ("orbel-pdf"), in the same folder as the others.
std::string orbel_program_path(const std::string& name);
