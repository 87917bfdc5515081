#!/usr/bin/env bash
# Builds every executable (scripts/build.sh) and plots the bundled example: cities on the unit
# sphere, read as longitude-latitude pairs with labels, as asterisks, with a frame. The dialogue
# takes its default answers, and the picture is written to out/cities.ps.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/build.sh >/dev/null

mkdir -p out
cp examples/cities.dat out/
cd out
../build/release/orbel-ps cities.dat -ll -f -m -13 </dev/null
echo "picture written to $top/out/cities.ps"
