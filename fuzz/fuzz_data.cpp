// Fuzz target: the point-data reader. The input is one byte of options, one byte of device
// shape and environment, then the text of the data file (a line "%%" starts a second file), read
// by the whole program through one picture on the null device. Bits 5 to 7 of the second byte
// set the environment: 32 reads the data as columns (ORBEL_DATA), 64 lifts both limits (none),
// 128 makes them small (7 points, 2 label entries); 64 and 128 together give 40000 points and
// none for the labels.
#include <stdlib.h>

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
    const unsigned char environment = data[1];
    if (environment & 0x20) {
        setenv("ORBEL_DATA", "columns", 1);
    } else {
        unsetenv("ORBEL_DATA");
    }
    static const char* const limits[4][2] = {
        {nullptr, nullptr}, {"none", "none"}, {"7", "2"}, {"40000", "none"}};
    const auto* limit = limits[(environment >> 6) & 3];
    for (int k = 0; k < 2; ++k) {
        const char* name = k == 0 ? "ORBEL_MAX_POINTS" : "ORBEL_MAX_LABELS";
        if (limit[k] != nullptr) {
            setenv(name, limit[k], 1);
        } else {
            unsetenv(name);
        }
    }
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
