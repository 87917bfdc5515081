// Fuzz target: the command line. Each line of the input is one argument; the data file d.dat
// (also on the standard input) holds a few labelled points. The whole program runs through one
// picture on the null device.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/null_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_begin();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view points = "0 0 0 origin\n1 2 3\n-1 0.5 2 \"far end\"\n4 4 -4\n";
    fuzz_write_file("d.dat", points);
    fuzz_feed_stdin(points);
    null_device_choose(static_cast<unsigned char>(size * 7));
    std::vector<std::string> args;
    for (std::string_view a : fuzz_split(text, "\n", 64))
        args.emplace_back(a);
    fuzz_run_program(args);
    return 0;
}
