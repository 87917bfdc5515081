#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds with the given preset (default:
# release) and runs every test. JOBS bounds the compiler jobs and the tests run at once (default:
# one a core).
set -euo pipefail
preset=${1:-release}
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a positive whole number, not '$jobs'" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" "${ORBEL_TEST_PACKAGES[@]}"
# Debian ships npm on its own; other builds of Node.js carry it inside.
command -v npm >/dev/null 2>&1 || ensure_packages npm

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
