#!/usr/bin/env bash
# orbel-web at 10^5 points (ORBEL_MAX_POINTS=none): the time from a key on the page to the new
# picture on the screen in headless Chromium (bench/web_keys.cjs: the median of the keys, each
# pressed once the picture of the one before is on the screen), for a helix of 100,000 points as
# one line and as asterisk markers.
#   bench/large-web-keys.sh [keys, default 20]
# ORBEL_BIN_DIR=dir takes orbel-web from dir instead of building the release preset.
set -euo pipefail
keys=${1:-20}
source "$(dirname "$0")/web-bench-common.sh"

LC_ALL=C awk 'BEGIN { for (i = 0; i < 100000; i++) { t = i / 1000
    printf "%.6f %.6f %.6f\n", 1.5 * cos(t), 1.5 * sin(t), t / 20 } }' >"$work/helix.dat"
export ORBEL_MAX_POINTS=none
web_bench_keys "helix 100000, one line" helix.dat
web_bench_keys "helix 100000, -m -13" helix.dat -m -13
