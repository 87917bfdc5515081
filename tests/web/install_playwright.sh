#!/usr/bin/env bash
# Installs the npm package playwright-core into DIR (a cache in the build tree) for the browser
# test, once. Playwright drives Debian's chromium; it never downloads a browser. Without Node.js
# it says so and leaves DIR alone: the browser test then skips with that message.
set -euo pipefail
dir=$1
version=1.56.1
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "Node.js and npm cannot be found: the browser test will be skipped"
    exit 0
fi
if [ -f "$dir/node_modules/playwright-core/package.json" ] &&
    grep -q "\"version\": \"$version\"" "$dir/node_modules/playwright-core/package.json"; then
    exit 0
fi
mkdir -p "$dir"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
npm install --prefix "$dir" --no-save --no-audit --no-fund --loglevel=error \
    --cache "$dir/npm-cache" "playwright-core@$version"
