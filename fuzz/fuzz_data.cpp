// Fuzz target: the point-data reader. The input is one byte of options, one byte of device
// shape, then the text of the data file (a line "%%" starts a second file), read by the whole
// program through one picture on the null device.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/null_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz_begin();
    const unsigned char options = data[0];
    null_device_choose(data[1]);
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::vector<std::string> args;
    static const char* const flags[] = {"-ll", "-a", "-s", "-b", "-f", "-t", "-p", "-m"};
    for (int bit = 0; bit < 8; ++bit) {
        if (options & (1u << bit)) args.emplace_back(flags[bit]);
    }
    if (options & 0x80) args.insert(args.end(), {"-13", "2*141", "a1"});
    const auto files = fuzz_split(text, "\n%%\n", 2);
    args.push_back(fuzz_write_file("a.dat", files[0]));
    if (files.size() > 1) args.push_back(fuzz_write_file("b.dat", files[1]));
    fuzz_run_program(args);
    return 0;
}
