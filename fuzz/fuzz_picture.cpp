// Fuzz target: a whole picture through a real driver (built once per driver) to a stream that
// counts and discards. The input is the command-line options (blank-separated words, at most 24;
// words that are not options are left out, so that no file outside the working directory is
// read), a line "%%", the data file, and optionally a line "%%" and the answers of the setup
// dialogue (empty answers otherwise: the defaults), and one more "%%" with the driver's
// configuration file (given as "&c.cfg"). Checked: the status is 0 or 1, every drawing call
// comes while the output is open and lies within the drawing area, and a run that ends with 0
// after creating its output has closed it after writing something.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

namespace {

constexpr std::size_t max_words = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_begin();
    const auto parts =
        fuzz_split(std::string_view(reinterpret_cast<const char*>(data), size), "\n%%\n", 4);
    if (parts.size() < 2) return 0;

    std::vector<std::string> args = fuzz_option_words(parts[0], max_words);
    args.push_back(fuzz_write_file("p.dat", parts[1]));
    fuzz_feed_stdin(parts.size() > 2 ? parts[2] : std::string_view());
    if (parts.size() > 3) {
        fuzz_write_file("c.cfg", parts[3]);
        args.emplace_back("&c.cfg");
    }
    ::unsetenv("PLOT_SETUP");
    ::unsetenv("PLOT_PORT");
    ::unsetenv("PLOTTER");

    fuzz_driver_ready = fuzz_check_driver_calls;
    const int status = fuzz_run_program(args);
    // Status 0 without an output is the usage text (too few points, an illegal argument).
    if (status == 0 && fuzz_outputs_created() > 0) {
        fuzz_check(fuzz_outputs_open() == 0, "a finished picture has its output closed");
        fuzz_check(fuzz_output_bytes() > 0, "a finished picture has written its output");
    }
    return 0;
}
