#!/usr/bin/env bash
# Builds the release build (as scripts/build.sh does, installing the Debian packages the build
# and the packaging need first when they are missing: as root; otherwise it says which) and
# makes the Debian package of it with CPack, build/release/orbel_<version>-<revision>_<arch>.deb;
# prints the package's path. Install it with: sudo apt install ./build/release/orbel_...deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" "${ORBEL_PACKAGE_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
build="$top/build/release"
# CPack prints the package it wrote as "CPack: - package: PATH generated."
log=$(cd "$build" && cpack -G DEB 2>&1) || {
    echo "$log" >&2
    exit 1
}
package=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
[ -f "$package" ] || {
    echo "$log" >&2
    echo "cpack wrote no package" >&2
    exit 1
}
echo "$package"
