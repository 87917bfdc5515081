#!/usr/bin/env bash
# Times whole runs of every executable on examples/spiral3000.dat (3000 points with labels),
# with frame, drop lines and a style list whose wide dashed lines the library dashes and widens
# in software on every device that lacks its own widths. Beside each it times the bare cost of
# a process that writes the same number of bytes (head -c N /dev/zero > file) and prints the
# median wall times and their ratio.
#   bench/whole-run.sh [runs per command, default 30]
set -euo pipefail
runs=${1:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" hyperfine

cmake --preset release >/dev/null
cmake --build --preset release --target orbel-ps orbel-hp orbel-hi orbel-li orbel-svg \
    -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/spiral3000.dat "$work/"
cd "$work"
unset PLOT_PORT PLOT_SETUP PLOTTER
# Widths 3 and 2 with dash styles 4 and 7, a marker curve and a plain solid one.
options=(-f -t -m 354 "-25" 227 111)

printf '%-10s %12s %12s %12s %8s\n' program bytes "run (ms)" "write (ms)" ratio
for p in ps hp hi li svg; do
    exe="$top/build/release/orbel-$p"
    [ -x "$exe" ] || continue
    "$exe" spiral3000.dat "${options[@]}" </dev/null >/dev/null
    bytes=$(stat -c %s "spiral3000.$p")
    hyperfine --style none --warmup 3 --runs "$runs" --export-csv "$p.csv" \
        --command-name run "$exe spiral3000.dat ${options[*]} </dev/null >/dev/null" \
        --command-name write "head -c $bytes /dev/zero > bare.$p" >/dev/null 2>"$p.log"
    # CSV columns: command, mean, stddev, median, user, system, min, max (seconds).
    run=$(awk -F, '$1 == "run" { print $4 * 1000 }' "$p.csv")
    write=$(awk -F, '$1 == "write" { print $4 * 1000 }' "$p.csv")
    printf '%-10s %12d %12.2f %12.2f %8.1f\n' "orbel-$p" "$bytes" "$run" "$write" \
        "$(awk -v r="$run" -v w="$write" 'BEGIN { print r / w }')"
done
