// Fuzz target: the viewing pipeline, fed through the program with arbitrary world coordinates
// and view settings. The input is binary: a byte of flags, a byte of device shape, the observer,
// scale factor and sphere radius as five doubles, a byte with the number of style values (each
// two bytes of value and one of repeat count), then points as three doubles each.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/null_device.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool has(std::size_t n) const { return size - at >= n; }
    double real() {
        double v = 0.0;
        std::memcpy(&v, data + at, sizeof v);
        at += sizeof v;
        return v;
    }
    unsigned char byte() { return data[at++]; }
};

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    if (!in.has(2 + 5 * sizeof(double) + 1)) return 0;
    fuzz_begin();
    const unsigned char flags = in.byte();
    null_device_choose(in.byte());
    const double observer[3] = {in.real(), in.real(), in.real()};
    const double scale = in.real();
    const double radius = in.real();

    std::vector<std::string> args{"v.dat"};
    if (flags & 1) args.emplace_back("-p");
    if (flags & 2) args.emplace_back("-f");
    if (flags & 4) args.emplace_back("-t");
    if (flags & 8) args.emplace_back("-b");
    const int observer_count = (flags >> 4) & 3;  // how many coordinates "-o" gives
    if (observer_count > 0) {
        args.emplace_back("-o");
        for (int i = 0; i < observer_count; ++i)
            args.push_back(number(observer[i]));
    }
    if ((flags & 0x40) && std::isfinite(scale)) args.insert(args.end(), {"-s", number(scale)});
    if ((flags & 0x80) && std::isfinite(radius) && radius > 0)
        args.insert(args.end(), {"-r", number(radius)});

    const int styles = in.byte() & 7;
    if (styles > 0 && in.has(static_cast<std::size_t>(styles) * 3)) {
        args.emplace_back("-m");
        for (int i = 0; i < styles; ++i) {
            const int value = static_cast<std::int16_t>(in.byte() << 8 | in.byte());
            const int repeat = static_cast<signed char>(in.byte());
            char text[32];
            if (value < 0) {
                std::snprintf(text, sizeof text, "%d*-%X", repeat, -value);
            } else {
                std::snprintf(text, sizeof text, "%d*%X", repeat, value);
            }
            args.emplace_back(text);
        }
    }

    std::string points;
    for (int n = 0; in.has(3 * sizeof(double)) && n < 200; ++n) {
        const double x = in.real(), y = in.real(), z = in.real();
        points += number(x) + " " + number(y) + " " + number(z);
        if (n % 5 == 2) points += " p" + std::to_string(n);
        points += "\n";
    }
    fuzz_write_file("v.dat", points);
    fuzz_run_program(args);
    return 0;
}
