#!/usr/bin/env bash
# Builds every ORBEL executable in the release build, build/release/, installing the Debian
# packages the build needs first when they are missing (as root; otherwise it says which).
#   scripts/build.sh [PRESET]
# JOBS bounds the compiler jobs (default: one a core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}"

preset=${1:-release}
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a positive whole number, not '$jobs'" >&2
    exit 2
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target programs -j "$jobs" >/dev/null
echo "built in $top/build/$preset:" $(cd "build/$preset" && ls -d orbel-*)
