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
source "$(dirname "$0")/web-bench-common.sh"

LC_ALL=C awk 'BEGIN { for (i = 0; i < 3000; i++)
    printf "%.6f %.6f %.6f\n", cos(i * 0.02), sin(i * 0.02), -1 + 2 * i / 2999 }' \
    >"$work/helix.dat"
web_bench_start helix.dat -m -13
printf '%-22s ' "helix 3000, -m -13"
node bench/web_drag.cjs "$playwright" "$url" "$chromium" "$seconds" "$degrees"
