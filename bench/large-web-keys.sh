#!/usr/bin/env bash
# orbel-web at 10^5 points (ORBEL_MAX_POINTS=none): the time from a key on the page to the new
# picture on the screen in headless Chromium (bench/web_keys.cjs: the median of the keys, each
# pressed once the picture of the one before is on the screen), for a helix of 100,000 points as
# one line and as asterisk markers.
#   bench/large-web-keys.sh [keys, default 20]
# ORBEL_BIN_DIR=dir takes orbel-web from dir instead of building the release preset.
set -euo pipefail
keys=${1:-20}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ -z "${ORBEL_BIN_DIR:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 8 --target orbel-web >/dev/null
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
LC_ALL=C awk 'BEGIN { for (i = 0; i < 100000; i++) { t = i / 1000
    printf "%.6f %.6f %.6f\n", 1.5 * cos(t), 1.5 * sin(t), t / 20 } }' >"$work/helix.dat"
export ORBEL_MAX_POINTS=none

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
    printf '%-30s ' "$name"
    node bench/web_keys.cjs "$playwright/node_modules/playwright-core" "$url" "$chromium" "$keys"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}
run "helix 100000, one line" helix.dat
run "helix 100000, -m -13" helix.dat -m -13
