#!/usr/bin/env bash
# Whole runs of every file-writing executable on spirals of 300, 1000 and 3000 points (labels
# every 100 points) and on 100,000 input lines of which the first 3000 are plotted. For each
# run it prints the median wall time, beside it the median time of a bare process that writes
# the same number of bytes (head -c N /dev/zero > file), their ratio, and the instructions of
# the run counted by callgrind (when valgrind is installed).
#
# Two option sets: "-f -t -m 211 102" (frame, drop lines, a width-2 solid curve and a dashed
# one), and "-f -t -m 354 -25 227 111" (widths 3 and 2 with dash styles 4 and 7, a marker
# curve and a plain solid one), whose wide dashed lines the library dashes and widens in
# software on every device that lacks its own widths.
#
#   bench/whole-run.sh [runs per command, default 30]
# ORBEL_BIN_DIR=dir takes the executables from dir (for instance a copy of an older build)
# instead of building the release preset.
set -euo pipefail
runs=${1:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" hyperfine

programs=(ps hp hi li svg)
if [ -z "${ORBEL_BIN_DIR:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" \
        $(printf -- '--target orbel-%s ' "${programs[@]}") >/dev/null
fi
executable() {
    if [ -n "${ORBEL_BIN_DIR:-}" ]; then
        echo "$ORBEL_BIN_DIR/orbel-$1"
    else
        echo "$top/build/release/orbel-$1"
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 300 1000 3000; do
    bench/make-spiral.sh "$n" "$work/spiral$n.dat" >/dev/null
done
# 100,000 lines: the 3000 points of spiral3000.dat, then 97,000 lines that are not plotted.
bench/make-spiral.sh 97000 "$work/rest.dat" >/dev/null
cat "$work/spiral3000.dat" "$work/rest.dat" >"$work/lines100k.dat"
cd "$work"
unset PLOT_PORT PLOT_SETUP PLOTTER

option_sets=("-f -t -m 211 102" "-f -t -m 354 -25 227 111")
data_sets=(spiral300 spiral1000 spiral3000 lines100k)
have_callgrind=0
command -v valgrind >/dev/null 2>&1 && have_callgrind=1

for options in "${option_sets[@]}"; do
    echo "options: $options"
    printf '%-10s %-11s %9s %10s %11s %6s %14s\n' program data bytes "run (ms)" "write (ms)" \
        ratio instructions
    for p in "${programs[@]}"; do
        exe=$(executable "$p")
        [ -x "$exe" ] || { echo "orbel-$p: not built" >&2; continue; }
        for d in "${data_sets[@]}"; do
            "$exe" "$d.dat" $options </dev/null >/dev/null 2>&1
            bytes=$(stat -c %s "$d.$p")
            hyperfine --style none --warmup 3 --runs "$runs" --export-csv "$p.csv" \
                --command-name run "$exe $d.dat $options </dev/null >/dev/null 2>&1" \
                --command-name write "head -c $bytes /dev/zero > bare.$p" >/dev/null 2>"$p.log"
            # CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
            run=$(awk -F, '$1 == "run" { print $4 * 1000 }' "$p.csv")
            write=$(awk -F, '$1 == "write" { print $4 * 1000 }' "$p.csv")
            instructions=-
            if [ "$have_callgrind" = 1 ]; then
                valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
                    "$exe" "$d.dat" $options </dev/null >/dev/null 2>callgrind.log
                instructions=$(awk '/Collected/ { print $4 }' callgrind.log)
            fi
            printf '%-10s %-11s %9d %10.2f %11.2f %6.2f %14s\n' "orbel-$p" "$d" "$bytes" \
                "$run" "$write" "$(awk -v r="$run" -v w="$write" 'BEGIN { print r / w }')" \
                "$instructions"
        done
    done
    echo
done
