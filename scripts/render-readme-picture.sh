#!/usr/bin/env bash
# Draws the bundled example with orbel-ps and renders it to a PNG with ghostscript: by default
# doc/cities.png, the picture shown in the README. Run it again whenever the drawing changes.
#   scripts/render-readme-picture.sh [OUTPUT.png]
# With ORBEL_PS set, that executable draws and nothing is built (the tests use this).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$top/doc/cities.png}")
cd "$top"
source scripts/ensure-packages.sh
ensure_packages ghostscript imagemagick

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "${ORBEL_PS:-}" ]; then
    ensure_packages "${ORBEL_BUILD_PACKAGES[@]}"
    cmake --preset release >/dev/null
    cmake --build --preset release --target orbel-ps -j "$(nproc)" >/dev/null
    ORBEL_PS=$top/build/release/orbel-ps
fi
cp examples/cities.dat "$work/"
(cd "$work" && env -u PLOT_PORT "$ORBEL_PS" cities.dat -ll -f -m -13 </dev/null >/dev/null)
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r72 -sOutputFile="$work/page.png" \
   "$work/cities.ps"
# The landscape plot lies across the letter page: turn it upright and cut the blank paper away.
"${CONVERT:-/usr/bin/convert}" "$work/page.png" -rotate 90 -trim +repage -bordercolor white -border 24 "$output"
echo "rendered $output"
