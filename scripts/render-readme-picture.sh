#!/usr/bin/env bash
# Draws the bundled example with orbel-ps and renders it to doc/cities.png with ghostscript, the
# picture shown in the README. Run it again whenever the drawing changes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" ghostscript

scripts/run-example.sh >/dev/null
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r60 -dAutoRotatePages=/None \
   -sOutputFile=doc/cities.png out/cities.ps
echo "rendered doc/cities.png"
