// Fuzz target: the key commands of the interactive picture loop. The input is one byte of
// options (perspective, frame, a scale factor, the device shape), then the keys as a terminal
// sends them (escape sequences included). The whole program runs on the null device made
// interactive: a picture, then a key command and a picture for each command, until the keys run
// out, which ends the run as Q does. Every view the keys reach must be one the command line
// could give, and the run must end with the device closed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "fuzz/harness.h"
#include "fuzz/null_device.h"

namespace {

// Keys beyond these are not read: each command draws a picture of its own.
constexpr std::size_t max_keys = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz_begin();
    std::remove("debug");  // illegal keys are appended to it
    const unsigned char options = data[0];
    null_device_choose(options >> 3);
    std::vector<std::string> args{"k.dat"};
    if (options & 1) args.emplace_back("-p");
    if (options & 2) args.emplace_back("-f");
    if (options & 4) args.insert(args.end(), {"-s", "1e150"});
    fuzz_write_file("k.dat", "1 1 1 top\n-1 -1 -1\n0.5 -2 0.3 low\n2 0 -1\n-2 2 0.5 side\n");
    const std::size_t count = size - 1 < max_keys ? size - 1 : max_keys;
    const std::string keys(reinterpret_cast<const char*>(data) + 1, count);

    const int status = fuzz_run_program(args, &keys);
    fuzz_check(status == 0, "the keys end the run with status 0");
    fuzz_check(null_device_closed(), "the device is closed at the end");
    const double values[] = {app.observer.x,   app.observer.y,  app.observer.z,
                             app.scale_factor, app.window_size, app.height_step,
                             app.angle_step,   app.zoom_ratio,  app.step_factor};
    for (double v : values)
        fuzz_check(std::isfinite(v), "the view stays finite");
    fuzz_check(app.scale_factor > 0.0, "the scale factor stays positive");
    return 0;
}
