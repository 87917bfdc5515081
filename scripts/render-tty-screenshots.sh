#!/usr/bin/env bash
# Draws the README's two pictures of orbel-tty in xterm (as a VT340, on an X server of its own):
# doc/tty-sixel.png, the picture in pixels, and doc/tty-braille.png, the same view in braille
# ('-p braille' in VECTOTY.CFG), both of `orbel-tty cities.dat -ll -f -m -13` in a window of
# 100 by 36 characters of DejaVu Sans Mono.
#   scripts/render-tty-screenshots.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/ensure-packages.sh
ensure_packages "${ORBEL_BUILD_PACKAGES[@]}" xterm xvfb xdotool imagemagick fonts-dejavu-core
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orbel-tty >/dev/null

work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
cp examples/cities.dat "$work/"

shot() {  # shot NAME CONFIG
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$work/cities.dat" "$dir/"
    [ -n "$2" ] && printf '%s\n' "$2" > "$dir/VECTOTY.CFG"
    (cd "$dir" && xterm -ti vt340 -geometry 100x36 -fa 'DejaVu Sans Mono' -fs 9 \
        -e sh -c "$top/build/release/orbel-tty cities.dat -ll -f -m -13 > report.txt; sleep 30") &
    local term=$! window=""
    for _ in $(seq 50); do
        window=$(xdotool search --class xterm 2>/dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.1
    done
    sleep 2
    import -window "$window" "doc/tty-$1.png"
    kill $term
    wait $term 2>/dev/null || true
}
shot sixel ""
shot braille "-p braille"
echo "wrote doc/tty-sixel.png and doc/tty-braille.png"
