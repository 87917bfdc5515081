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
source "$(dirname "$0")/web-bench-common.sh"

# The helix: one turn every 314 points, radius 1, from z = -1 to 1.
LC_ALL=C awk 'BEGIN { for (i = 0; i < 3000; i++)
    printf "%.6f %.6f %.6f\n", cos(i * 0.02), sin(i * 0.02), -1 + 2 * i / 2999 }' \
    >"$work/helix.dat"
cp examples/cities.dat "$work/"
web_bench_keys "helix 3000, -m -13" helix.dat -m -13
web_bench_keys "cities.dat, -ll -f -m -13" cities.dat -ll -f -m -13
