// Fuzz target: a driver's setup dialogue (built once per driver). The input is the answers on
// the standard input; a line "%%" may follow them with the driver's configuration file, another
// with PLOT_SETUP and a third with PLOT_PORT. After the device is opened a few lines and a text
// are drawn and the device is closed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/device.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_begin();
    fuzz_reset_console();
    fuzz_reset_config();
    fuzz_reset_driver();
    const auto parts =
        fuzz_split(std::string_view(reinterpret_cast<const char*>(data), size), "\n%%\n", 4);
    fuzz_feed_stdin(parts[0]);
    device.dev_config_file = parts.size() > 1 ? fuzz_write_file("c.cfg", parts[1]) : "";
    ::unsetenv("PLOT_SETUP");
    ::unsetenv("PLOT_PORT");
    ::unsetenv("PLOTTER");
    if (parts.size() > 2) ::setenv("PLOT_SETUP", std::string(parts[2]).c_str(), 1);
    if (parts.size() > 3) ::setenv("PLOT_PORT", std::string(parts[3]).c_str(), 1);
    default_output_name = "fz.f";

    int status = 0;
    try {
        dev_open(0);
        const int w = device.dev_width, h = device.dev_height;
        fuzz_check(w >= 1 && h >= 1, "the drawing area is at least one unit");
        const double ax = device.dev_aspect_x, ay = device.dev_aspect_y;
        fuzz_check(std::isfinite(ax) && std::isfinite(ay) && ax > 0 && ay > 0 &&
                       (ax == 1.0 || ay == 1.0) && std::fabs(ay / ax * w / h - 1.0) < 1e-9,
                   "aspect factors positive, one of them 1, their ratio that of the area");
        const auto x_end = static_cast<dev_coord>(w - 1), y_end = static_cast<dev_coord>(h - 1);
        dev_select_color(3);
        if (device.dev_line_style) device.dev_line_style(4);
        device.dev_draw_line(0, 0, x_end, y_end);
        if (device.dev_line_width) device.dev_line_width(7);
        device.dev_draw_line(x_end, 0, 0, y_end);
        dev_move(static_cast<dev_coord>(w / 2), static_cast<dev_coord>(h / 2));
        device.dev_text("a_b (c) \\ % \x7f\xe9");
        device.dev_draw_line(-40, -40, 40, 40);  // a marker stroke beyond the corner
        dev_close();
    } catch (const FuzzExit& e) {
        status = e.status;
    }
    fuzz_close_outputs();
    fuzz_check(status == 0 || status == 1, "the dialogue ends with status 0 or 1");
    return 0;
}
