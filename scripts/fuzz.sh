#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang++ with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every one of them for a bounded time, side by side:
#   scripts/fuzz.sh [seconds per target, default 30]
# Each target starts from its seed corpus fuzz/corpus/<target>/ (copied into the build folder, so
# the inputs found stay out of the repository). A crash, a sanitizer report, a broken invariant or
# an input that runs longer than 10 seconds stops that target; its input is kept as
# build/fuzz/artifacts/<target>-crash-... and the script ends with status 1. JOBS bounds the
# compiler jobs (default: one a core) and the targets that run at once (default: all of them).
set -euo pipefail
seconds=${1:-30}
if [ -n "${JOBS-}" ] && ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a positive whole number, not '$JOBS'" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages cmake make clang libclang-rt-14-dev pkg-config libcairo2-dev libpango1.0-dev libspng-dev \
    zlib1g-dev libcpp-httplib-dev libsixel-dev

build="$top/build/fuzz"
cxx=$(command -v clang++ || command -v clang++-14)
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null

mkdir -p "$build/artifacts" "$build/logs"
targets=()
for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
done

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
running_at_once=${JOBS:-${#targets[@]}}
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    cp -n "fuzz/corpus/$t/"* "$corpus/"
    rm -f "$build/logs/$t.status"
    # At most running_at_once targets side by side: wait for one to end before starting another.
    while [ "$(jobs -rp | wc -l)" -ge "$running_at_once" ]; do
        wait -n || true
    done
    (
        if "$build/$t" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
            >"$build/logs/$t.log" 2>&1; then
            echo 0 >"$build/logs/$t.status"
        else
            echo 1 >"$build/logs/$t.status"
        fi
    ) &
done
wait

failed=0
passed=0
for t in "${targets[@]}"; do
    if [ "$(cat "$build/logs/$t.status" 2>/dev/null)" = 0 ]; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" |
               grep -o '[0-9]*$' || echo "?")
        printf '%-22s ok, %s inputs in %ss\n' "$t" "$runs" "$seconds"
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf '%-22s FAILED, see %s\n' "$t" "$build/logs/$t.log"
        grep -E 'ERROR|broken invariant|runtime error|Test unit written' "$build/logs/$t.log" |
            head -5 || true
    fi
done
echo "fuzzing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
