#!/usr/bin/env bash
# orbel-png and orbel-pdf side by side with gnuplot's cairo terminals (pngcairo, pdfcairo) on the
# same data, in one run: the 3000-point helix (examples/spiral3000.dat, one line with a label
# every 100 points) and the cities (examples/cities.dat -ll -f -m -13), at 150 pixels per inch
# on 8 by 6.25 inches (1200 by 938 pixels). For each it prints the median wall time of the runs,
# the file's bytes and the instructions counted by callgrind (when valgrind is installed), and
# the ratio of gnuplot's time to orbel's. Measured, not asserted.
#
#   bench/png-pdf-speed.sh [runs per command, default 20]
# ORBEL_BIN_DIR=dir takes orbel-png and orbel-pdf from dir (for instance a copy of an older build)
# instead of building the release preset.
set -euo pipefail
runs=${1:-20}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" hyperfine gnuplot-x11

if [ -z "${ORBEL_BIN_DIR:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 6 --target orbel-png orbel-pdf >/dev/null
    bin="$top/build/release"
else
    bin=$ORBEL_BIN_DIR
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/spiral3000.dat examples/cities.dat "$work/"
cd "$work"
unset PLOT_PORT PLOT_SETUP PLOTTER

# gnuplot: the same points (the cities from longitude and latitude on the unit sphere, with
# their names), a bold 13-point label font as orbel's, no key.
sphere='cos($2*pi/180)*cos($1*pi/180)):(cos($2*pi/180)*sin($1*pi/180)):(sin($2*pi/180)'
for t in png pdf; do
    if [ "$t" = png ]; then
        terminal="pngcairo size 1200,938 font 'Helvetica Bold,13'"
    else
        terminal="pdfcairo size 8in,6.25in font 'Helvetica Bold,13'"
    fi
    cat >"gnuplot-helix.$t.gp" <<GP
set terminal $terminal
set output 'gnuplot-helix.$t'
unset key
splot 'spiral3000.dat' using 1:2:3 with lines, '' using 1:2:3:4 with labels
GP
    cat >"gnuplot-cities.$t.gp" <<GP
set terminal $terminal
set output 'gnuplot-cities.$t'
unset key
set view equal xyz
splot 'cities.dat' using ($sphere) with points pt 3, '' using ($sphere):3 with labels left offset 1
GP
done

have_callgrind=0
command -v valgrind >/dev/null 2>&1 && have_callgrind=1

# One row: name, data, the command (run in $work), the file it writes. Sets `ms`.
row() {
    local name=$1 data=$2 command=$3 file=$4 ratio=${5:-}
    eval "$command" </dev/null >/dev/null 2>&1
    local bytes
    bytes=$(stat -c %s "$file")
    hyperfine --style none --warmup 3 --runs "$runs" --export-csv row.csv \
        --command-name run "$command </dev/null >/dev/null 2>&1" >/dev/null 2>row.log
    # CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
    ms=$(awk -F, '$1 == "run" { print $4 * 1000 }' row.csv)
    local instructions=-
    if [ "$have_callgrind" = 1 ]; then
        eval "valgrind --tool=callgrind --callgrind-out-file=callgrind.out $command" \
            </dev/null >/dev/null 2>callgrind.log || true
        instructions=$(awk '/Collected/ { print $4 }' callgrind.log)
    fi
    [ -n "$ratio" ] && ratio=$(awk -v g="$ms" -v o="$ratio" 'BEGIN { printf "%.1f", g / o }')
    printf '%-17s %-7s %9.1f %9d %14s %10s\n' "$name" "$data" "$ms" "$bytes" "$instructions" \
        "$ratio"
}

# The last column: gnuplot's time over orbel's on the same data.
printf '%-17s %-7s %9s %9s %14s %10s\n' program data "time (ms)" bytes instructions "gnuplot/x"
for t in png pdf; do
    row "orbel-$t" helix "$bin/orbel-$t spiral3000.dat" "spiral3000.$t"
    row "gnuplot ${t}cairo" helix "gnuplot gnuplot-helix.$t.gp" "gnuplot-helix.$t" "$ms"
    row "orbel-$t" cities "$bin/orbel-$t cities.dat -ll -f -m -13" "cities.$t"
    row "gnuplot ${t}cairo" cities "gnuplot gnuplot-cities.$t.gp" "gnuplot-cities.$t" "$ms"
done
