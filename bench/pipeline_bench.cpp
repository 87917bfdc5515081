// One line_abs_3 through the whole viewing pipeline to a device that discards the segment:
// parallel, perspective, dashed in software and wide in software. One iteration is one segment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "device/device.h"
#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

// ---- A device that counts and forgets: 7999 x 5799 units of 0.001 inch, pen 12 -------------

namespace {

// Counts the lines that reach the device; run sets it to zero and reports it per segment.
std::int64_t segments_seen = 0;

std::int16_t discard_line(dev_coord x0, dev_coord, dev_coord, dev_coord) {
    ++segments_seen;
    return x0;
}
void discard_text(const char*) {}
void discard_style(std::int16_t) {}
void discard_width(std::int16_t) {}

}  // namespace

// The benchmark defines the device and the dev_ functions itself, in the place of a linked driver.
// setup later replaces the line style and width entries, so their values here do not last.
DeviceDescription device{"discarding device",
                         "0.0",
                         std::nullopt,
                         1,
                         7999,
                         5799,
                         1.0,
                         5799.0 / 7999.0,
                         12,
                         discard_line,
                         discard_text,
                         discard_style,
                         discard_width};

void dev_open(std::int16_t) {}
void dev_close() {}
void dev_end_picture() {}
void dev_select_color(std::int16_t) {}
void dev_move(dev_coord, dev_coord) {}

namespace {

// A closed curve round the origin, mostly inside the window; a few segments are clipped.
std::vector<ViewVector> curve_points() {
    std::vector<ViewVector> points;
    // Must stay a power of two, because run wraps its index with a mask.
    constexpr int count = 1024;
    for (int i = 0; i < count; ++i) {
        const double t = 2 * std::numbers::pi * i / count;
        // Whole multiples of t bring the curve back to its start, so going from the last point to
        // the first is an ordinary short segment.
        points.push_back({1.3 * std::cos(7 * t), 1.3 * std::sin(5 * t), std::sin(3 * t)});
    }
    return points;
}

// Prepares the view much as setup_view and main_loop do, from a fixed observer at (5, 3, 2).
void setup(bool perspective, bool device_dashes, bool device_widens, std::int16_t style,
           std::int16_t width) {
    // Clears what the previous benchmark left in the library, so that the order of the benchmarks
    // does not matter.
    viewing = ViewingState{};
    // A null entry means that the device lacks the ability, which leaves dashes or width to the
    // library. Both entries are set before open_device, so the device is complete when it is
    // opened.
    device.dev_line_style = device_dashes ? discard_style : nullptr;
    device.dev_line_width = device_widens ? discard_width : nullptr;
    open_device(1);
    set_left_handed(1);
    set_ndc_space_2(device.dev_aspect_x, device.dev_aspect_y);
    set_viewport_3(0, device.dev_aspect_x, 0, device.dev_aspect_y, 0, 1);
    set_window_clipping(1);
    set_view_up_3(0, 0, 1);
    set_window(-2 * device.dev_aspect_x, 2 * device.dev_aspect_x, -2 * device.dev_aspect_y,
               2 * device.dev_aspect_y);
    if (perspective) {
        set_perspective_projection(5, 3, 2);
    } else {
        set_parallel_projection(5, 3, 2);
    }
    set_view_plane_normal(-5, -3, -2);
    begin_picture(1);
    set_line_style(style);
    set_line_width(width);
}

void run(benchmark::State& state) {
    // Built once, before the timed loop, and shared by all four benchmarks.
    static const std::vector<ViewVector> points = curve_points();
    std::size_t i = 0;
    // The library may call a benchmark several times with different iteration counts; starting
    // from zero keeps the ratio below true to this call.
    segments_seen = 0;
    for (auto _ : state) {
        const ViewVector& p = points[i];
        line_abs_3(p.x, p.y, p.z);
        // After index 1023 the mask gives 1024 & 1023 = 0, which avoids a division or a branch in
        // the timed loop.
        i = (i + 1) & (points.size() - 1);
    }
    benchmark::DoNotOptimize(segments_seen);
    state.SetItemsProcessed(state.iterations());
    // Shows how many device lines one segment became: dashes and software widening can raise it
    // above 1, and segments clipped away entirely lower it.
    state.counters["device_calls_per_segment"] =
        static_cast<double>(segments_seen) / static_cast<double>(state.iterations());
}

void parallel(benchmark::State& state) {
    setup(false, true, true, 0, 1);
    run(state);
}

void perspective(benchmark::State& state) {
    setup(true, true, true, 0, 1);
    run(state);
}

void dashed_in_software(benchmark::State& state) {
    // Style 2 with no style function on the device sends the dashes through the library, while the
    // width stays at 1.
    setup(false, false, true, 2, 1);
    run(state);
}

void wide_in_software(benchmark::State& state) {
    // Width 5 with no width function on the device makes the library widen a solid line itself.
    setup(false, true, false, 0, 5);
    run(state);
}

}  // namespace

BENCHMARK(parallel);
BENCHMARK(perspective);
BENCHMARK(dashed_in_software);
BENCHMARK(wide_in_software);
