#!/usr/bin/env bash
# Dragging across the orbel-web page in headless Chromium (Debian's chromium, driven by
# Playwright): the pictures a second on the screen and how far the picture is behind the
# pointer, for a helix of 3000 points drawn as asterisks with their names off (-m -13), about
# 420 KB of SVG a picture. The goals: 30 pictures a second or more, 50 ms behind at most.
#   bench/web-drag.sh [seconds, default 3] [degrees a pixel, default 0.4]
# ORBEL_BIN_DIR=dir takes orbel-web from dir (for instance a build of an older version, whose
# page turned in steps: give 0.3 degrees a pixel then) instead of building the release preset.
set -euo pipefail
seconds=${1:-3}
degrees=${2:-0.4}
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
LC_ALL=C awk 'BEGIN { for (i = 0; i < 3000; i++)
    printf "%.6f %.6f %.6f\n", cos(i * 0.02), sin(i * 0.02), -1 + 2 * i / 2999 }' \
    >"$work/helix.dat"
(cd "$work" && exec "$exe" helix.dat -m -13 </dev/null >"$work/out" 2>"$work/err") &
pid=$!
url=
for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*' "$work/err" 2>/dev/null || true)
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "orbel-web did not start" >&2; cat "$work/err" >&2; exit 1; }
printf '%-22s ' "helix 3000, -m -13"
node bench/web_drag.cjs "$playwright/node_modules/playwright-core" "$url" "$chromium" "$seconds" \
    "$degrees"
