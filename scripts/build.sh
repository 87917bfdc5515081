#!/usr/bin/env bash
# Builds every ORBEL executable in the release build, build/release/, installing the Debian
# packages the build needs first when they are missing (as root; otherwise it says which).
#   scripts/build.sh [PRESET]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}"

preset=${1:-release}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target programs -j "$(nproc)" >/dev/null
echo "built in $top/build/$preset:" $(cd "build/$preset" && ls -d orbel-*)
