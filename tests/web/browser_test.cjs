// Drives the orbel-web page in headless Chromium with Playwright: drags the mouse, turns the
// wheel, presses keys, and checks what the page shows after each. Arguments: the playwright-core
// package folder, the page's address, the chromium executable, a PNG file for a screenshot.
// Prints one line "ended: TEXT" with the page's last line and exits 0 when every check held.
'use strict';
const [playwrightDir, url, chromiumPath, screenshot] = process.argv.slice(2);
const { chromium } = require(playwrightDir);
const { launchChromium } = require('./launch_browser.cjs');

function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
}

(async () => {
  const browser = await launchChromium(chromium, chromiumPath);
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    const failures = [];
    page.on('pageerror', (e) => failures.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') failures.push(m.text()); });
    await page.goto(url);
    await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });

    const state = () => page.evaluate(() => ({
      svg: document.getElementById('picture').innerHTML,
      view: document.getElementById('view').textContent,
      paths: document.querySelectorAll('#picture svg path').length,
      texts: Array.from(document.querySelectorAll('#picture svg text')).map((t) => t.textContent),
      ended: document.body.dataset.ended === 'yes',
    }));
    // Waits until the view line or the picture has changed from `before` and then stays the
    // same for a moment (the keys of one gesture may give more than one picture).
    async function settled(before) {
      await page.waitForFunction(([svg, view]) =>
        document.getElementById('picture').innerHTML !== svg ||
        document.getElementById('view').textContent !== view, [before.svg, before.view],
        { timeout: 15000 });
      let now = await state();
      for (;;) {
        await page.waitForTimeout(300);
        const later = await state();
        if (later.svg === now.svg && later.view === now.view) return later;
        now = later;
      }
    }

    const first = await state();
    check(first.paths > 0, 'the first picture has lines');
    check(first.view.startsWith('viewpoint ('), 'the view line under the picture: ' + first.view);
    const box = await page.locator('#picture').boundingBox();
    const cx = Math.round(box.x + box.width / 2), cy = Math.round(box.y + box.height / 2);

    // Dragging 100 pixels to the left: a turn of 40 degrees, as the right arrow turns.
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx - 100, cy, { steps: 12 });
    await page.mouse.up();
    const turned = await settled(first);
    check(turned.svg !== first.svg, 'the drag turned the picture');
    check(turned.paths > 0, 'the turned picture has lines');

    // 60 pixels down: the observer rises by two height steps.
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx, cy + 60, { steps: 8 });
    await page.mouse.up();
    const raised = await settled(turned);
    check(raised.svg !== turned.svg, 'the vertical drag moved the observer');

    // One notch of the wheel away from the user: enlarged by 1.414.
    await page.mouse.move(cx, cy);
    await page.mouse.wheel(0, -100);
    const enlarged = await settled(raised);
    check(enlarged.view.endsWith('scale factor 1.414000'), 'the wheel enlarged: ' + enlarged.view);

    // "?" shows the status screen; any key brings the picture back.
    await page.keyboard.press('Shift+Slash');
    const status = await settled(enlarged);
    check(status.paths === 0, 'the status screen is text only');
    check(status.texts.includes('            --- Status ---'), 'the status screen: ' + status.texts);
    check(status.texts.includes('   <press any key to continue>'), 'the last status line');
    await page.keyboard.press('Space');
    const back = await settled(status);
    check(back.paths > 0 && back.texts.length === 0, 'the picture is back after the status');
    if (screenshot) await page.screenshot({ path: screenshot });

    // Q ends the run; the page says so.
    await page.keyboard.press('q');
    await page.waitForSelector('body[data-ended="yes"]', { timeout: 15000 });
    const end = await state();
    check(end.view.startsWith('the run has ended: last viewpoint was ('), 'the end: ' + end.view);
    check(failures.length === 0, 'no script errors: ' + failures.join('; '));
    console.log('ended: ' + end.view);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
