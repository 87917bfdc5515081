#!/usr/bin/env bash
# Draws the bundled example with orbel-png: by default doc/cities.png, the picture shown in the
# README, 1000 pixels wide (8 by 6.25 inches at 125 pixels per inch, set in the run's VECTOPN.CFG);
# the image is the plot area and nothing else. Run it again whenever the drawing changes.
#   scripts/render-readme-picture.sh [OUTPUT.png]
# With ORBEL_PNG set, that executable draws and nothing is built (the tests use this).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$top/doc/cities.png}")
cd "$top"
source scripts/ensure-packages.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "${ORBEL_PNG:-}" ]; then
    ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" fonts-urw-base35 fontconfig
    cmake --preset release >/dev/null
    cmake --build --preset release --target orbel-png -j "$(nproc)" >/dev/null
    ORBEL_PNG=$top/build/release/orbel-png
fi
cp examples/cities.dat "$work/"
printf -- '-r 125   ; pixels per inch\n' >"$work/VECTOPN.CFG"
(cd "$work" && env -u PLOT_PORT "$ORBEL_PNG" cities.dat -ll -f -m -13 </dev/null >/dev/null)
cp "$work/cities.png" "$output"
echo "rendered $output"
