// orbel-tty's pixel pictures, in-process: one picture of the 3000-point spiral with
// "-f -t -m 211 102" (frame, drop lines, a width-2 solid curve and a dashed one) on a terminal
// whose text area is 1000 by 700 pixels (36 lines: a picture of 1000 by 681), drawn into memory
// by the cairo renderer, encoded as a sixel image and written (to /dev/null). Each iteration is
// one Right key's picture; "encode" is the sixel encoding of that picture alone.
//
//   cmake --preset release -DORBEL_BENCH=ON && cmake --build --preset release
//       --target orbel_bench_tty_pixels && build/release/bench/orbel_bench_tty_pixels
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "device/device.h"
#include "device/keyboard.h"
#include "drivers/shared/cairo_picture.h"
#include "drivers/tty/kitty_image.h"
#include "drivers/tty/sixel_image.h"
#include "drivers/tty/tty.h"
#include "viewing/viewing.h"

namespace {

bool opened = false;

void open_once() {
    if (opened) return;
    opened = true;
    std::vector<std::string> words = {
        "orbel-tty", ORBEL_EXAMPLES "/spiral3000.dat", "-f", "-t", "-m", "211", "102"};
    static std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    read_points(static_cast<int>(words.size()), argv.data());
    device.dev_config_file = "";  // no configuration file: auto, and the stand-in shows sixels
    tty_use_output(::open("/dev/null", O_WRONLY), 100, 36, 1000, 700);
    initialize_library(0, 0, 3);
    open_device(1);
    prepare_markers(1);
    setup_view();
}

// Seconds spent drawing into memory and encoding and sending, over all iterations.
double drawing_seconds = 0, sending_seconds = 0;

// One picture as the picture loop draws it, then the wait for a key, at which the driver sends it.
void one_picture() {
    const auto t0 = std::chrono::steady_clock::now();
    new_frame();
    const Point3& e = app.observer;
    set_parallel_projection(e.x, e.y, e.z);
    set_view_plane_normal(-e.x, -e.y, -e.z);
    begin_picture(1);
    draw_frame();
    compute_view_rotation(e.x, e.y, e.z);
    draw_sphere();
    draw_data();
    end_picture();
    const auto t1 = std::chrono::steady_clock::now();
    keyboard_use_script("x");
    benchmark::DoNotOptimize(keyboard_read_char());
    const auto t2 = std::chrono::steady_clock::now();
    drawing_seconds += std::chrono::duration<double>(t1 - t0).count();
    sending_seconds += std::chrono::duration<double>(t2 - t1).count();
}

void turn_right() {
    const double x = app.observer.x, y = app.observer.y;
    app.observer.x = app.angle_cos * x - app.angle_sin * y;
    app.observer.y = app.angle_sin * x + app.angle_cos * y;
}

void BM_PictureReadyAndSent(benchmark::State& state) {
    open_once();
    if (!tty_draws_pixels()) state.SkipWithError("the driver did not take pixel pictures");
    drawing_seconds = sending_seconds = 0;
    for (auto _ : state) {
        turn_right();
        one_picture();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["draw_ms"] = 1000 * drawing_seconds / n;
    state.counters["encode_send_ms"] = 1000 * sending_seconds / n;
}
BENCHMARK(BM_PictureReadyAndSent)->Unit(benchmark::kMillisecond);

// The encoder alone, on a picture of the same kind drawn straight with the renderer: 3000
// segments of the spiral's shape and 30 labels on 1000 by 681 pixels; argument 0 the sixel
// image, 1 the kitty graphics protocol's commands.
void BM_EncodeOnly(benchmark::State& state) {
    const int width = 1000, height = 681;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cpic_begin(cr, 3125, 2128, 0.32, picture_background::white);
    cpic_line_width(2);
    for (int i = 0; i < 3000; ++i) {
        const double t0 = i / 3000.0, t1 = (i + 1) / 3000.0;
        auto at = [](double t, double& x, double& y) {
            const double lat = -M_PI / 2 + M_PI * t, lon = 60 * M_PI * t;
            x = 1560 + 900 * std::cos(lat) * std::cos(lon);
            y = 1060 - 900 * std::sin(lat) + 200 * std::cos(lat) * std::sin(lon);
        };
        double x0, y0, x1, y1;
        at(t0, x0, y0);
        at(t1, x1, y1);
        cpic_select_color(static_cast<std::int16_t>(1 + i / 1000));
        cpic_draw_line(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                       static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
        if (i % 100 == 0) {
            cpic_move(static_cast<int>(x0), static_cast<int>(y0));
            cpic_text(std::to_string(i).c_str());
        }
    }
    cpic_end_picture();
    cairo_surface_flush(surface);
    const ImageProtocol& protocol = state.range(0) ? kitty_protocol : sixel_protocol;
    std::string out;
    for (auto _ : state) {
        out.clear();
        protocol.append_image(cairo_image_surface_get_data(surface), width, height,
                              cairo_image_surface_get_stride(surface), 0x000F, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
    cpic_finish();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

}  // namespace
