#!/usr/bin/env bash
# Writes examples/spiral3000.dat, the data of the whole-run benchmark: 3000 points of a spiral
# that winds 30 times round the z axis from the south to the north pole of a sphere of radius
# 1.5, with a label every 100 points.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
LC_ALL=C awk 'BEGIN {
    pi = 3.14159265358979;
    print "; spiral of 3000 points round a sphere of radius 1.5, a label every 100 points";
    for (i = 0; i < 3000; i++) {
        t = i / 2999;
        lat = -pi / 2 + pi * t;
        lon = 2 * pi * 30 * t;
        x = 1.5 * cos(lat) * cos(lon);
        y = 1.5 * cos(lat) * sin(lon);
        z = 1.5 * sin(lat);
        if (i % 100 == 50) printf "%.6f %.6f %.6f p%d\n", x, y, z, i;
        else printf "%.6f %.6f %.6f\n", x, y, z;
    }
}' >"$top/examples/spiral3000.dat"
echo "wrote $top/examples/spiral3000.dat"
