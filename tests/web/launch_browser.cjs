// Starts Debian's chromium headless through Playwright for the page tests and the benchmark.
// Chromium's sandbox cannot run as root; only then is it turned off.
'use strict';

function launchChromium(chromium, executablePath) {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath,
    headless: true,
    chromiumSandbox: !root,
    args: root ? ['--no-sandbox'] : [],
  });
}

module.exports = { launchChromium };
