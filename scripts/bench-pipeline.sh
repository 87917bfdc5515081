#!/usr/bin/env bash
# Builds the line pipeline benchmark (release) and runs it: the cost of one line_abs_3 through
# the viewing library to a device that discards the segment. Extra arguments go to the
# benchmark (for instance --benchmark_filter=perspective).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBEL_BENCH=ON -DORBEL_TESTS=OFF \
  -DORBEL_WERROR=ON >/dev/null
cmake --build "$build" --target orbel_bench_pipeline -j "$(nproc)"
"$build/bench/orbel_bench_pipeline" "$@"
