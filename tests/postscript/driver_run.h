// Running the PostScript driver's operations in a child process, as one run of orbel-ps would:
// a fresh driver state, the answers of the dialogue on the standard input, the standard output
// and error stream captured, and a directory of its own as the working directory.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct DriverSetup {
    std::string answers = {};  // the standard input (empty: ended at once)
    std::vector<std::pair<std::string, std::string>> files =
        {};                                       // written into the directory first
    std::optional<std::string> config_file = {};  // dev_config_file, as from "&name"
    std::string default_output_name = "alpha.f";  // as the data file alpha.dat gives it
    std::optional<std::string> plot_port = {};    // PLOT_PORT; unset when empty
    bool open = true;                             // call dev_open before the body
    std::string fifo = {};  // a FIFO of this name is made in the directory and read while it runs
};

class DriverRun {
   public:
    DriverRun();
    ~DriverRun();
    DriverRun(const DriverRun&) = delete;
    DriverRun& operator=(const DriverRun&) = delete;

    // Runs dev_open (unless setup.open is clear), then `body`, then dev_close, in a child process.
    void run(const DriverSetup& setup, const std::function<void()>& body = {});

    int status = -1;        // exit status of the child; 128 + signal when killed
    std::string out;        // its standard output
    std::string err;        // its standard error stream
    std::string fifo_data;  // what was read from the FIFO
    const std::filesystem::path& dir() const { return work_; }
    std::string read(const std::string& name) const;  // a file of the directory; empty if none

   private:
    std::filesystem::path root_, work_;
};

// The drawing section of a file: everything after the "% initialization complete" line.
std::string drawing_section(const std::string& file);
