// Dragging on the orbel-web page in headless Chromium driven by Playwright: the pictures a
// second on the screen while the pointer moves, and how far the picture on the screen is behind
// the pointer. Arguments: the playwright-core package folder, the page's address, the chromium
// executable, the seconds to drag (default 3), and the degrees the view turns for a pixel of the
// drag (default 0.4; a page that turns in the arrow keys' steps of 15 degrees for a 24th of the
// width turns 0.3 on average at this window's width). Prints one line:
//   drag S s  pointer moves: R a second  pictures on screen: N a second  behind the pointer:
//   median M ms (90% P ms)
// The pointer moves one pixel to the left each frame for S seconds (pressed by the mouse, moved
// by events that the page dispatches at each frame). Each picture shown (the
// page's data-picture changes once the frame with it is drawn) tells its viewpoint in the line
// under it; "behind the pointer" is the time from the pointer's move that reached that view to
// the picture on the screen. The pointer's moves and the pictures are timed on the page's own
// clock.
'use strict';
const [playwrightDir, url, chromiumPath, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || '3');
const degreesPerPixel = Number(process.argv[6] || '0.4');
const { chromium } = require(playwrightDir);
const { launchChromium } = require('../tests/web/launch_browser.cjs');

function quantile(values, q) {
  const s = [...values].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

const angleOf = (line) => {
  const m = /\((\S+), (\S+), (\S+)\)/.exec(line || '');
  return m ? Math.atan2(Number(m[2]), Number(m[1])) * 180 / Math.PI : NaN;
};

(async () => {
  const browser = await launchChromium(chromium, chromiumPath);
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    await page.goto(url);
    await page.waitForSelector('body[data-picture="1"]', { timeout: 30000 });
    await page.evaluate(() => {
      window.benchMoves = [];
      window.benchShown = [];
      window.addEventListener('pointermove', (e) => {
        window.benchMoves.push({ x: e.clientX, at: e.timeStamp });
      }, true);
      new MutationObserver(() => {
        window.benchShown.push({ at: performance.now(),
          line: document.getElementById('view').textContent });
      }).observe(document.body, { attributes: true, attributeFilter: ['data-picture'] });
    });
    const start = await page.evaluate(() => document.getElementById('view').textContent);
    const box = await page.locator('#picture').boundingBox();
    const x0 = Math.round(box.x + box.width * 0.9), y0 = Math.round(box.y + box.height / 2);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    // The moves come from the page itself, one each frame, so that their pace is the screen's
    // and not that of the calls from here.
    await page.evaluate(([x, y, s]) => new Promise((done) => {
      const picture = document.getElementById('picture');
      const until = performance.now() + s * 1000;
      let i = 0;
      function frame() {
        if (performance.now() >= until) { done(); return; }
        ++i;
        picture.dispatchEvent(new PointerEvent('pointermove', { pointerId: 1, isPrimary: true,
          pointerType: 'mouse', clientX: x - i, clientY: y, bubbles: true }));
        requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
    }), [x0, y0, seconds]);
    await page.mouse.up();
    const data = await page.evaluate(() => ({ moves: window.benchMoves,
      shown: window.benchShown }));
    // The turn that each pointer position stands for, from the angle at the start: the pointer
    // moved left, so the view turned as the right arrow turns it (the angle grows).
    const a0 = angleOf(start);
    const first = data.moves[0];
    const end = data.moves[data.moves.length - 1].at;
    const behind = [];
    let during = 0;
    for (const s of data.shown) {
      if (s.at > end) continue;
      ++during;
      let turn = angleOf(s.line) - a0;
      while (turn < -1e-6) turn += 360;
      // The first move whose turn reached the picture's.
      const reached = data.moves.find((m) => (x0 - m.x) * degreesPerPixel >= turn - 0.01);
      if (reached) behind.push(s.at - reached.at);
    }
    const f = (v) => v.toFixed(1);
    const span = (end - first.at) / 1000;
    console.log(`drag ${seconds} s  pointer moves: ${f(data.moves.length / span)} a second  ` +
      `pictures on screen: ${f(during / span)} ` +
      `a second  behind the pointer: median ${f(quantile(behind, 0.5))} ms ` +
      `(90% ${f(quantile(behind, 0.9))} ms)`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
