// orbel-tty at 10^5 points (ORBEL_MAX_POINTS=none): the built executable on a pseudo-terminal,
// in pixels (answering as a VT340 with a text area of 1000 by 700 pixels) and in braille
// (answering as a VT220), drawing a helix of 100,000 points as one line.
//
// KeyToPicture: from typing Right to the last byte of that key's picture, the picture taken as
// done when the terminal has had nothing for 150 ms (the rest is not counted). HeldArrow: Right
// typed 30 times a second for three seconds, as a held key repeats; the counters give the
// pictures completed (sixel images; in braille not counted) and the time from the last key to
// the last byte written, which is the last key's picture and whatever was still queued before it.
//
//   cmake --preset release -DORBEL_BENCH=ON && cmake --build --preset release
//       --target orbel_bench_large_keys orbel-tty && build/release/bench/orbel_bench_large_keys
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/pty_terminal.h"

namespace {

constexpr char right_key[] = "\x1b[C";
constexpr int helix_points = 100000;
using Clock = std::chrono::steady_clock;

std::filesystem::path work_dir() {
    static const std::filesystem::path dir = [] {
        std::string name = (std::filesystem::temp_directory_path() / "orbel-bench-XXXXXX").string();
        const std::filesystem::path made = ::mkdtemp(name.data()) ? name : ".";
        std::ofstream out(made / "helix.dat");
        for (int i = 0; i < helix_points; ++i) {
            const double t = i / 1000.0;
            char line[80];
            std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", 1.5 * std::cos(t),
                          1.5 * std::sin(t), t / 20);
            out << line;
        }
        return made;
    }();
    return dir;
}

std::unique_ptr<PtyTerminal> start(bool pixels) {
    ::setenv("ORBEL_MAX_POINTS", "none", 1);
    const std::filesystem::path dir = work_dir();
    auto terminal = std::make_unique<PtyTerminal>(
        ORBEL_TTY, std::vector<std::string>{(dir / "helix.dat").string()}, dir,
        PtyTerminalSize{100, 36, 1000, 700}, pixels ? PtyAnswers::sixel : PtyAnswers::plain);
    return terminal;
}

// Reads until the terminal has had nothing for `rest` (at most 20 s); returns when the last byte
// came.
Clock::time_point read_until_rest(PtyTerminal& terminal, std::chrono::milliseconds rest) {
    std::size_t size = terminal.output().size();
    Clock::time_point last = Clock::now();
    terminal.wait_for(
        [&](const std::string& out) {
            const auto now = Clock::now();
            if (out.size() != size) {
                size = out.size();
                last = now;
            }
            return now - last >= rest;
        },
        std::chrono::seconds(20));
    return last;
}

std::size_t images(const PtyTerminal& terminal) {
    std::size_t count = 0;
    const std::string& out = terminal.output();
    for (std::size_t at = 0; (at = out.find("\x1b\\", at)) != std::string::npos; at += 2)
        ++count;
    return count;
}

void BM_KeyToPicture(benchmark::State& state) {
    auto terminal = start(state.range(0) != 0);
    read_until_rest(*terminal, std::chrono::milliseconds(500));  // the first picture
    for (auto _ : state) {
        const auto t0 = Clock::now();
        terminal->type(right_key);
        const auto last = read_until_rest(*terminal, std::chrono::milliseconds(150));
        state.SetIterationTime(std::chrono::duration<double>(last - t0).count());
    }
    state.SetLabel(state.range(0) ? "pixels" : "braille");
    terminal->type("q");
    terminal->wait_exit();
}
BENCHMARK(BM_KeyToPicture)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_HeldArrow(benchmark::State& state) {
    for (auto _ : state) {
        auto terminal = start(state.range(0) != 0);
        read_until_rest(*terminal, std::chrono::milliseconds(500));
        const std::size_t before = images(*terminal);
        const int keys = 90;
        auto next = Clock::now();
        Clock::time_point last_key;
        for (int k = 0; k < keys; ++k) {
            last_key = Clock::now();
            terminal->type(right_key);
            next += std::chrono::microseconds(33333);
            terminal->wait_for([&](const std::string&) { return Clock::now() >= next; });
        }
        const auto last = read_until_rest(*terminal, std::chrono::milliseconds(500));
        state.counters["keys"] = keys;
        if (state.range(0))
            state.counters["images"] = static_cast<double>(images(*terminal) - before);
        state.counters["last_key_to_last_byte_ms"] =
            std::chrono::duration<double, std::milli>(last - last_key).count();
        terminal->type("q");
        terminal->wait_exit();
    }
    state.SetLabel(state.range(0) ? "pixels" : "braille");
}
BENCHMARK(BM_HeldArrow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
