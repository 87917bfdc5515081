#!/usr/bin/env bash
# The time from a key on the orbel-web page to the new picture on the screen, in headless
# Chromium (Debian's chromium, driven by Playwright): the median of 50 arrow keys, each pressed
# once the picture of the one before is on the screen, for two data sets:
#   - a helix of 3000 points drawn as asterisks with their names off (-m -13), about 420 KB of
#     SVG a picture;
#   - examples/cities.dat with -ll -f -m -13.
#   bench/web-keys.sh [keys, default 50]
# ORBEL_BIN_DIR=dir takes orbel-web from dir (for instance a copy of an older build) instead of
# building the release preset.
set -euo pipefail
keys=${1:-50}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ -z "${ORBEL_BIN_DIR:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 6 --target orbel-web >/dev/null
    exe=$top/build/release/orbel-web
else
    exe=$ORBEL_BIN_DIR/orbel-web
fi
playwright=$top/build/release/playwright
tests/web/install_playwright.sh "$playwright" >/dev/null
chromium=$(command -v chromium)

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The helix: one turn every 314 points, radius 1, from z = -1 to 1.
LC_ALL=C awk 'BEGIN { for (i = 0; i < 3000; i++)
    printf "%.6f %.6f %.6f\n", cos(i * 0.02), sin(i * 0.02), -1 + 2 * i / 2999 }' \
    >"$work/helix.dat"
cp examples/cities.dat "$work/"

run() {
    local name=$1
    shift
    (cd "$work" && exec "$exe" "$@" </dev/null >"$work/out" 2>"$work/err") &
    pid=$!
    local url=
    for _ in $(seq 100); do
        url=$(grep -o 'http://[^ ]*' "$work/err" 2>/dev/null || true)
        [ -n "$url" ] && break
        sleep 0.1
    done
    [ -n "$url" ] || { echo "orbel-web did not start" >&2; cat "$work/err" >&2; exit 1; }
    printf '%-28s ' "$name"
    node bench/web_keys.cjs "$playwright/node_modules/playwright-core" "$url" "$chromium" "$keys"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}
run "helix 3000, -m -13" helix.dat -m -13
run "cities.dat, -ll -f -m -13" cities.dat -ll -f -m -13
