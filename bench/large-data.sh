#!/usr/bin/env bash
# Large data: every file-writing executable on a helix of 10^4, 10^5, 10^6 and 10^7 points read
# with ORBEL_MAX_POINTS=none, beside gnuplot's cairo terminals (pngcairo, pdfcairo, the same
# points as one line, 1200 by 938 pixels and 8 by 6.25 inches as orbel-png's and orbel-pdf's
# defaults), the bare write of orbel-ps's and orbel-svg's bytes (head -c N /dev/zero > file),
# and numpy's compiled reading of the same text (numpy.fromfile(name, sep=' ')). orbel-png and
# orbel-pdf also draw the helix as asterisk markers (-m -13). For each run: the mean wall time
# (hyperfine) and the peak memory (/usr/bin/time -v, maximum resident set size); for orbel-ps
# also the bytes each stored point adds to the peak above a run of two points. A peer that
# takes longer than the time limit is left out at that size. Measured, not asserted.
#
#   bench/large-data.sh [sizes, default "10000 100000 1000000 10000000"]
# ORBEL_BIN_DIR=dir takes the executables from dir instead of building the release preset;
# ORBEL_BENCH_LIMIT=seconds is the peers' time limit (default 120).
set -euo pipefail
sizes=${1:-10000 100000 1000000 10000000}
limit=${ORBEL_BENCH_LIMIT:-120}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" hyperfine gnuplot-nox python3-numpy time

programs=(ps hp hi li svg pdf png)
if [ -z "${ORBEL_BIN_DIR:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 8 $(printf -- '--target orbel-%s ' "${programs[@]}") >/dev/null
    bin="$top/build/release"
else
    bin=$ORBEL_BIN_DIR
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset PLOT_PORT PLOT_SETUP PLOTTER ORBEL_DATA
export ORBEL_MAX_POINTS=none ORBEL_MAX_LABELS=none

# The helix: 1000 points a turn, radius 1.5, rising 0.005 a turn.
helix() {
    LC_ALL=C awk -v n="$1" 'BEGIN {
        for (i = 0; i < n; i++) { t = i / 1000; printf "%.6f %.6f %.6f\n", 1.5 * cos(t), 1.5 * sin(t), t / 200 }
    }' >"$2"
}

# Mean seconds of a command (hyperfine, 2 to 10 runs by size).
mean_time() {
    local runs=$1
    shift
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json t.json -- "$*" >/dev/null 2>&1 ||
        { echo "-"; return; }
    /usr/bin/python3 -c 'import json; print("%.3f" % json.load(open("t.json"))["results"][0]["mean"])'
}
# Peak resident memory of a command in MB.
peak_mb() {
    /usr/bin/time -v "$@" >/dev/null 2>time.txt </dev/null || true
    awk '/Maximum resident set size/ { printf "%.1f", $6 / 1024 }' time.txt
}
# A peer, if it finishes within the limit: "time s, memory MB", else "-".
peer() {
    local runs=$1
    shift
    if ! timeout "$limit" "$@" >/dev/null 2>&1 </dev/null; then
        echo "- (over ${limit} s)"
        return
    fi
    echo "$(mean_time "$runs" "$*") s, $(peak_mb "$@") MB"
}

printf '0 0 0\n1 1 1\n' >two.dat
printf "import numpy\nnumpy.fromfile('helix.dat', sep=' ')\n" >read.py
base_kb=$( /usr/bin/time -v "$bin/orbel-ps" two.dat </dev/null 2>&1 >/dev/null |
    awk '/Maximum resident set size/ { print $6 }')

printf '| points | program | time | peak memory |\n|---|---|---|---|\n'
for n in $sizes; do
    runs=10
    [ "$n" -ge 1000000 ] && runs=3
    [ "$n" -ge 10000000 ] && runs=2
    helix "$n" helix.dat
    for p in "${programs[@]}"; do
        cmd="$bin/orbel-$p helix.dat"
        printf '| %d | orbel-%s | %s s | %s MB |\n' "$n" "$p" "$(mean_time $runs "$cmd")" \
            "$(peak_mb $cmd)"
        case $p in
        ps | svg)
            bytes=$(stat -c %s "helix.$p")
            printf '| %d | bare write of orbel-%s bytes (%d) | %s s | |\n' "$n" "$p" "$bytes" \
                "$(mean_time $runs "sh -c 'head -c $bytes /dev/zero > bare.$p'")"
            ;;
        png | pdf)
            cmd="$bin/orbel-$p helix.dat -m -13"
            printf '| %d | orbel-%s -m -13 | %s s | %s MB |\n' "$n" "$p" \
                "$(mean_time $runs "$cmd")" "$(peak_mb $cmd)"
            ;;
        esac
    done
    kb=$( /usr/bin/time -v "$bin/orbel-ps" helix.dat </dev/null 2>&1 >/dev/null |
        awk '/Maximum resident set size/ { print $6 }')
    printf '| %d | orbel-ps: bytes a stored point above the base | %s | |\n' "$n" \
        "$(( (kb - base_kb) * 1024 / n ))"
    for t in png pdf; do
        if [ $t = png ]; then
            terminal="pngcairo size 1200,938"
        else
            terminal="pdfcairo size 8in,6.25in"
        fi
        printf "set terminal %s\nset output 'gnuplot.%s'\nunset key\nsplot 'helix.dat' using 1:2:3 with lines\n" \
            "$terminal" "$t" >"helix.$t.gp"
        printf '| %d | gnuplot %scairo | %s |\n' "$n" "$t" "$(peer $runs gnuplot "helix.$t.gp" | sed 's/, / | /')"
    done
    printf '| %d | numpy.fromfile | %s |\n' "$n" \
        "$(peer $runs /usr/bin/python3 read.py | sed 's/, / | /')"
done
