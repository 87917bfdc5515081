// The time from a key pressed on the orbel-web page to the new picture on the screen, in
// headless Chromium driven by Playwright. Arguments: the playwright-core package folder, the
// page's address, the chromium executable, the number of keys (default 50). Prints one line:
//   keys N  to data-picture: median M ms (min A, max B)  to the next frame: median P ms
// "to data-picture" ends when the page's body says that the new picture is on screen
// (data-picture, which the page changes once the frame with the picture has been drawn); "to the
// next frame" ends once the frame after that change has been drawn, which for a page that
// changes data-picture before the picture is drawn (as an older page did) is the time to the
// picture on screen. The keydown's own time stamp starts both.
'use strict';
const [playwrightDir, url, chromiumPath, countText] = process.argv.slice(2);
const count = Number(countText || '50');
const { chromium } = require(playwrightDir);
const { launchChromium } = require('../tests/web/launch_browser.cjs');

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

(async () => {
  const browser = await launchChromium(chromium, chromiumPath);
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    await page.goto(url);
    await page.waitForSelector('body[data-picture="1"]', { timeout: 30000 });
    // The page's own clock: the key's event time, the change of data-picture, and the end of
    // the frame drawn after that change.
    await page.evaluate(() => {
      window.benchKeys = [];
      window.benchShown = [];
      window.addEventListener('keydown', (e) => { window.benchKeys.push(e.timeStamp); }, true);
      new MutationObserver(() => {
        const entry = { number: Number(document.body.dataset.picture), at: performance.now() };
        window.benchShown.push(entry);
        requestAnimationFrame(() => setTimeout(() => { entry.painted = performance.now(); }, 0));
      }).observe(document.body, { attributes: true, attributeFilter: ['data-picture'] });
    });
    const toShown = [];
    const toPainted = [];
    for (let i = 0; i < count; ++i) {
      const before = await page.evaluate(() => Number(document.body.dataset.picture));
      await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
      await page.waitForFunction((n) => Number(document.body.dataset.picture) > n, before,
        { timeout: 30000, polling: 'raf' });
      const t = await page.evaluate(async () => {
        const shown = window.benchShown[window.benchShown.length - 1];
        while (shown.painted === undefined) await new Promise((r) => setTimeout(r, 5));
        const key = window.benchKeys[window.benchKeys.length - 1];
        return { shown: shown.at - key, painted: shown.painted - key };
      });
      toShown.push(t.shown);
      toPainted.push(t.painted);
    }
    const f = (v) => v.toFixed(1);
    console.log(`keys ${count}  to data-picture: median ${f(median(toShown))} ms ` +
      `(min ${f(Math.min(...toShown))}, max ${f(Math.max(...toShown))})  ` +
      `to the next frame: median ${f(median(toPainted))} ms`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
