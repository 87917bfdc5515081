# What the orbel-web benchmarks share, sourced by bench/web-keys.sh, bench/web-drag.sh and
# bench/large-web-keys.sh: orbel-web (ORBEL_BIN_DIR=dir takes it from dir, else the release
# preset is built), Playwright and Debian's chromium, a work directory removed at the end, and
# one orbel-web run at a time in it.
#   web_bench_start DATA ARGS...   starts orbel-web on DATA in the work directory; sets `url`
#   web_bench_stop                 ends it
#   web_bench_keys NAME DATA ARGS... one run of bench/web_keys.cjs with `keys` keys, named NAME
# After sourcing: `top` (the tree, also the current directory), `work`, `exe`, `playwright` (the
# folder of playwright-core's node_modules) and `chromium`.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
if [ -z "${ORBEL_BIN_DIR:-}" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 6 --target orbel-web >/dev/null
    exe=$top/build/release/orbel-web
else
    exe=$ORBEL_BIN_DIR/orbel-web
fi
playwright=$top/build/release/playwright
tests/web/install_playwright.sh "$playwright" >/dev/null
playwright=$playwright/node_modules/playwright-core
chromium=$(command -v chromium)

work=$(mktemp -d)
pid=
web_bench_cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap web_bench_cleanup EXIT

web_bench_start() {
    (cd "$work" && exec "$exe" "$@" </dev/null >"$work/out" 2>"$work/err") &
    pid=$!
    url=
    for _ in $(seq 100); do
        url=$(grep -o 'http://[^ ]*' "$work/err" 2>/dev/null || true)
        [ -n "$url" ] && break
        sleep 0.1
    done
    [ -n "$url" ] || { echo "orbel-web did not start" >&2; cat "$work/err" >&2; exit 1; }
}

web_bench_stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

web_bench_keys() {
    local name=$1
    shift
    web_bench_start "$@"
    printf '%-30s ' "$name"
    node bench/web_keys.cjs "$playwright" "$url" "$chromium" "$keys"
    web_bench_stop
}
