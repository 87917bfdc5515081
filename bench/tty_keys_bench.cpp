// orbel-tty's pixel pictures as a terminal sees them: the built executable on a pseudo-terminal
// that answers as a VT340 (argument 0: sixel images) or as kitty (argument 1: the kitty graphics
// protocol) with a text area of 1000 by 700 pixels, drawing the 3000-point spiral with
// "-f -t -m 211 102".
//
// KeyToImage: from typing Right to the last byte of that key's image (one iteration per key).
// HeldArrow: Right typed 30 times a second for three seconds, as a held key repeats; with second
// argument 1, a drag of the mouse instead, a report of a move of one cell 60 times a second. The
// counters give the images sent (every picture not cut short by the next key) and the time from
// the last key to the last image, which shows the last key's picture.
//
//   cmake --preset release -DORBEL_BENCH=ON && cmake --build --preset release
//       --target orbel_bench_tty_keys orbel-tty && build/release/bench/orbel_bench_tty_keys
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/pty_terminal.h"

namespace {

constexpr char right_key[] = "\x1b[C";

std::unique_ptr<PtyTerminal> start(const std::filesystem::path& dir, bool kitty) {
    auto terminal = std::make_unique<PtyTerminal>(
        ORBEL_TTY,
        std::vector<std::string>{ORBEL_EXAMPLES "/spiral3000.dat", "-f", "-t", "-m", "211", "102"},
        dir, PtyTerminalSize{100, 36, 1000, 700}, kitty ? PtyAnswers::kitty : PtyAnswers::sixel);
    terminal->wait_for([](const std::string& out) {
        return !sixel_images(out).empty() || !kitty_images(out).empty();
    });
    return terminal;
}

// A directory of the benchmark's own for the program's report and error stream.
std::filesystem::path work_dir() {
    static const std::filesystem::path dir = [] {
        std::string name = (std::filesystem::temp_directory_path() / "orbel-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(name.data()) ? name : ".");
    }();
    return dir;
}

// Counts the whole images written so far by their ends (a sixel image's string terminator, which
// nothing else the program writes in sixel mode ends with; the last chunk of a kitty image),
// going on from where the last count stopped, so that a long run is not read again and again.
struct ImageCount {
    explicit ImageCount(bool kitty) : end_mark(kitty ? "m=0,q=2;" : "\x1b\\") {}
    std::string end_mark;
    std::size_t at = 0, images = 0;
    std::size_t operator()(const PtyTerminal& terminal) {
        const std::string& out = terminal.output();
        for (std::size_t end; (end = out.find(end_mark, at)) != std::string::npos;
             at = end + end_mark.size())
            ++images;
        if (out.size() > at + end_mark.size()) at = out.size() - end_mark.size();
        return images;
    }
};

void BM_KeyToImage(benchmark::State& state) {
    const std::filesystem::path dir = work_dir();
    const bool kitty = state.range(0) != 0;
    auto terminal = start(dir, kitty);
    ImageCount images_in(kitty);
    for (auto _ : state) {
        const std::size_t before = images_in(*terminal);
        const auto t0 = std::chrono::steady_clock::now();
        terminal->type(right_key);
        if (!terminal->wait_for(
                [&](const std::string&) { return images_in(*terminal) > before; })) {
            state.SkipWithError("no image for the key");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    terminal->type("q");
    terminal->wait_exit();
}
BENCHMARK(BM_KeyToImage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Arg(0)
    ->Arg(1);

void BM_HeldArrow(benchmark::State& state) {
    const std::filesystem::path dir = work_dir();
    const bool kitty = state.range(0) != 0, drag = state.range(1) != 0;
    for (auto _ : state) {
        auto terminal = start(dir, kitty);
        ImageCount images_in(kitty);
        const std::size_t before = images_in(*terminal);
        const int keys = drag ? 180 : 90;
        if (drag) terminal->type("\x1b[<0;5;10M");
        std::size_t seen = before;
        auto last_key = std::chrono::steady_clock::now(), last_image = last_key;
        // Reads on until `until`, noting when each image is complete.
        auto read_until = [&](std::chrono::steady_clock::time_point until) {
            terminal->wait_for(
                [&](const std::string&) {
                    const std::size_t now_seen = images_in(*terminal);
                    if (now_seen > seen) {
                        seen = now_seen;
                        last_image = std::chrono::steady_clock::now();
                    }
                    return std::chrono::steady_clock::now() >= until;
                },
                std::chrono::seconds(5));
        };
        auto next = std::chrono::steady_clock::now();
        for (int k = 0; k < keys; ++k) {
            last_key = std::chrono::steady_clock::now();
            terminal->type(drag ? "\x1b[<32;" + std::to_string(6 + k % 80) + ";10M" : right_key);
            next += std::chrono::microseconds(drag ? 16667 : 33333);
            read_until(next);
        }
        // Then half a second for the last picture.
        read_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
        state.counters["keys"] = keys;
        state.counters["images"] = static_cast<double>(seen - before);
        state.counters["last_key_to_last_image_ms"] =
            std::chrono::duration<double, std::milli>(last_image - last_key).count();
        terminal->type("q");
        terminal->wait_exit();
    }
}
BENCHMARK(BM_HeldArrow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

}  // namespace
