#!/usr/bin/env bash
# Writes the spiral data of the whole-run benchmark: N points (default 3000) of a spiral that
# winds 30 times round the z axis from the south to the north pole of a sphere of radius 1.5,
# with a label every 100 points.
#   bench/make-spiral.sh               writes examples/spiral3000.dat
#   bench/make-spiral.sh N FILE        writes N points to FILE
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-3000}
file=${2:-$top/examples/spiral3000.dat}
LC_ALL=C awk -v n="$n" 'BEGIN {
    pi = 3.14159265358979;
    printf "; spiral of %d points round a sphere of radius 1.5, a label every 100 points\n", n;
    for (i = 0; i < n; i++) {
        t = i / (n - 1);
        lat = -pi / 2 + pi * t;
        lon = 2 * pi * 30 * t;
        x = 1.5 * cos(lat) * cos(lon);
        y = 1.5 * cos(lat) * sin(lon);
        z = 1.5 * sin(lat);
        if (i % 100 == 50) printf "%.6f %.6f %.6f p%d\n", x, y, z, i;
        else printf "%.6f %.6f %.6f\n", x, y, z;
    }
}' >"$file"
echo "wrote $file"
