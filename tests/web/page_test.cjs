// Checks one behaviour of the orbel-web page in headless Chromium with Playwright. Arguments:
// the playwright-core package folder, the page's address, the chromium executable, the
// program's process id, and the scenario:
//   tabs     six tabs show the picture and follow a key (four by event streams, two by asking)
//   keys     the keys of the key commands and printable characters go to the program, the
//            browser's shortcuts stay the browser's; of a burst of keys, no more than five are
//            under way; the token leaves the address bar and a reload still shows the picture
//   touch    a drag to the right turns the observer left, by the angle the pointer moved; a
//            swipe turns it the other way; a pinch zooms by the fingers' factor, without turning
//   layout   the status screen's columns line up; the view line wraps in a narrow window
//   phone    upright on a phone the picture fills the width; dark mode round the picture only
//   save     the links under the picture and Ctrl+Alt+S, P, F save the view as SVG, PNG and PDF,
//            named after the data
//   stopped  the program is stopped (SIGSTOP) and goes on: the page says so and takes it back
//   gone     the program is killed (SIGTERM): the page says that it no longer answers
// Prints "ok" and exits 0 when every check held.
'use strict';
const [playwrightDir, url, chromiumPath, pidText, scenario] = process.argv.slice(2);
const { chromium } = require(playwrightDir);
const { launchChromium } = require('./launch_browser.cjs');

function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
}

const view = (page) => page.evaluate(() => document.getElementById('view').textContent);
const pictureNumber = (page) => page.evaluate(() => Number(document.body.dataset.picture || 0));

// The observer's angle in degrees round the z axis and the scale factor, from the view line.
function parseView(line) {
  const m = /^viewpoint \((\S+), (\S+), (\S+)\), scale factor (\S+)$/.exec(line);
  check(m !== null, 'a view line: ' + line);
  const [x, y, z, scale] = m.slice(1).map(Number);
  return { angle: Math.atan2(y, x) * 180 / Math.PI, z, scale };
}

// Waits until the picture number has grown past `after` and stayed the same for a moment.
async function settledAfter(page, after) {
  await page.waitForFunction((n) => Number(document.body.dataset.picture || 0) > n, after,
    { timeout: 15000 });
  let now = await pictureNumber(page);
  for (;;) {
    await page.waitForTimeout(400);
    const later = await pictureNumber(page);
    if (later === now) return now;
    now = later;
  }
}

async function tabs(context) {
  const pages = [];
  for (let i = 0; i < 6; ++i) {
    const page = await context.newPage();
    await page.goto(url);
    pages.push(page);
  }
  for (const page of pages) {
    await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
    check((await view(page)).startsWith('viewpoint ('), 'each tab shows the view');
  }
  await pages[5].keyboard.press('ArrowUp');
  for (const page of pages) {
    await page.waitForSelector('body[data-picture="2"]', { timeout: 15000 });
    check(parseView(await view(page)).z > 4.8, 'each tab follows the key');
  }
}

async function keys(context) {
  const page = await context.newPage();
  const posted = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/key') posted.push(r.postData());
  });
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  check(!page.url().includes('token'), 'the token left the address bar: ' + page.url());
  // In the history the page's entry has lost the token too: back is the blank page before it,
  // forward the page without the token.
  await page.goBack();
  check(page.url() === 'about:blank', 'back to the blank page: ' + page.url());
  await page.goForward();
  check(!page.url().includes('token'), 'the token left the history: ' + page.url());
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });

  // Each key as the browser delivers it; whether the page took it from the browser, and what
  // it sent to the program.
  const rows = [
    { key: 'F5', sent: null }, { key: 'r', ctrl: true, sent: null },
    { key: 'F11', sent: null }, { key: 'l', ctrl: true, sent: null },
    { key: 'f', ctrl: true, sent: null }, { key: 'p', ctrl: true, sent: null },
    { key: 'w', ctrl: true, sent: null }, { key: 'Tab', sent: null },
    { key: 'Tab', shift: true, sent: null }, { key: 'F1', sent: null },
    { key: 'Escape', sent: null }, { key: 'Enter', sent: null },
    { key: 'ArrowLeft', alt: true, sent: null }, { key: 'Home', ctrl: true, sent: null },
    { key: 'Shift', shift: true, sent: null },
    { key: 'ArrowUp', sent: 'ArrowUp' }, { key: 'PageDown', sent: 'PageDown' },
    { key: 'Home', sent: 'Home' }, { key: 'q', sent: 'q' }, { key: 'Q', shift: true, sent: 'Q' },
    { key: '+', shift: true, sent: '+' }, { key: ' ', sent: ' ' }, { key: 'é', sent: 'é' },
    { key: 'e', ctrl: true, sent: 'ctrl+e' }, { key: 'X', ctrl: true, shift: true, sent: 'ctrl+x' },
  ];
  // The program is kept from the keys: the page's requests are answered here.
  await page.route('**/key*', (route) => route.fulfill({ status: 204 }));
  for (const row of rows) {
    const before = posted.length;
    const taken = await page.evaluate((r) => {
      const event = new KeyboardEvent('keydown', { key: r.key, ctrlKey: !!r.ctrl,
        shiftKey: !!r.shift, altKey: !!r.alt, bubbles: true, cancelable: true });
      document.getElementById('picture').dispatchEvent(event);
      return event.defaultPrevented;
    }, row);
    // A key sent by mistake would show before the next key that is sent: they go in order.
    const deadline = Date.now() + 5000;
    while (row.sent !== null && posted.length === before && Date.now() < deadline) {
      await page.waitForTimeout(20);
    }
    const what = JSON.stringify(row);
    check(taken === (row.sent !== null), 'taken from the browser or left to it: ' + what);
    check(posted.length === before + (row.sent === null ? 0 : 1), 'sent or not: ' + what);
    if (row.sent !== null) check(posted[before] === row.sent, 'the name sent: ' + posted[before]);
  }
  await page.unroute('**/key*');

  // Twenty fast arrows while the program is slow to answer: one goes out, four wait in the page
  // and the rest are dropped. The answers are held here and given one at a time; once five are
  // out, the next key sent is a Home pressed after them.
  const held = [];
  await page.route('**/key*', (route) => { held.push(route); });
  const start = posted.length;
  const press = (key, times) => page.evaluate(([k, n]) => {
    for (let i = 0; i < n; ++i) {
      document.getElementById('picture').dispatchEvent(new KeyboardEvent('keydown',
        { key: k, bubbles: true, cancelable: true }));
    }
  }, [key, times]);
  const nextHeld = async () => {
    const deadline = Date.now() + 10000;
    while (held.length === 0 && Date.now() < deadline) await page.waitForTimeout(20);
    check(held.length > 0, 'a key request came');
    return held.shift();
  };
  await press('ArrowRight', 20);
  for (let i = 0; i < 5; ++i) await (await nextHeld()).fulfill({ status: 204 });
  await press('Home', 1);
  await (await nextHeld()).fulfill({ status: 204 });
  check(posted.length === start + 6, 'six keys went out: ' + (posted.length - start));
  check(posted.slice(start, start + 5).every((k) => k === 'ArrowRight') &&
    posted[start + 5] === 'Home', 'five arrows, then the Home: ' + posted.slice(start));
  await page.unroute('**/key*');

  // A reload still finds the page and the picture, and its keys still reach the program.
  await page.reload();
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  check(!page.url().includes('token'), 'no token after the reload');
  await page.keyboard.press('ArrowUp');
  await page.waitForSelector('body[data-picture="2"]', { timeout: 15000 });
}

async function touch(browser) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 },
    hasTouch: true });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  const start = parseView(await view(page));
  const box = await page.locator('#picture').boundingBox();
  const cx = Math.round(box.x + box.width / 2), cy = Math.round(box.y + box.height / 2);
  const near = (a, b) => Math.abs(a - b) < 0.001;

  // The mouse dragged 50 pixels to the right: the observer turns 20 degrees to the left, as the
  // left arrow turns it.
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 50, cy, { steps: 5 });
  await page.mouse.up();
  const right = await settledAfter(page, 1);
  const dragged = parseView(await view(page));
  check(near(dragged.angle, start.angle - 20), 'the drag to the right: ' + start.angle + ' to ' +
    dragged.angle);
  check(dragged.z === start.z, 'the drag across did not raise the observer');

  const cdp = await context.newCDPSession(page);
  const touchEvent = (type, points) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });

  // A swipe of 75 pixels to the left in ten moves: 30 degrees, whatever the moves were joined
  // into on the way.
  await touchEvent('touchStart', [[cx, cy]]);
  for (let i = 1; i <= 10; ++i) await touchEvent('touchMove', [[cx - i * 7.5, cy]]);
  await touchEvent('touchEnd', []);
  const swipedAt = await settledAfter(page, right);
  const swiped = parseView(await view(page));
  check(near(swiped.angle, dragged.angle + 30), 'the swipe: ' + dragged.angle + ' to ' +
    swiped.angle);

  // The fingers spread from 100 to 170 pixels apart: enlarged by 1.7, and no turn.
  await touchEvent('touchStart', [[cx - 50, cy], [cx + 50, cy]]);
  for (let i = 1; i <= 7; ++i) await touchEvent('touchMove', [[cx - 50 - 5 * i, cy], [cx + 50 + 5 * i, cy]]);
  await touchEvent('touchEnd', []);
  await settledAfter(page, swipedAt);
  const pinched = parseView(await view(page));
  check(Math.abs(pinched.scale - 1.7) < 1e-5, 'the pinch zoomed by 1.7: ' + pinched.scale);
  check(Math.abs(pinched.angle - swiped.angle) < 1e-9 && pinched.z === swiped.z,
    'the pinch did not turn the view');
  await context.close();
}

async function layout(context) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  await page.keyboard.press('Shift+Slash');
  await page.waitForSelector('body[data-picture="2"]', { timeout: 15000 });
  // The lines "    home        enlarge", "    end         shrink" and the "+" and "-" lines
  // have their 17th character in one column.
  const columns = await page.evaluate(() => {
    const texts = Array.from(document.querySelectorAll('#picture svg text'));
    const rows = texts.filter((t) => /^ {4,5}(home|end|\+|-) /.test(t.textContent));
    return rows.map((t) => [t.textContent, t.getStartPositionOfChar(16).x,
      getComputedStyle(t).fontFamily]);
  });
  check(columns.length === 4, 'four lines found: ' + JSON.stringify(columns));
  for (const [line, x, family] of columns) {
    check(Math.abs(x - columns[0][1]) < 0.5, 'one column: ' + line + ' at ' + x);
    check(/mono/i.test(family), 'a monospaced font: ' + family);
  }
  await page.keyboard.press('Space');
  await page.waitForSelector('body[data-picture="3"]', { timeout: 15000 });
  const family = await page.evaluate(() =>
    getComputedStyle(document.querySelector('#picture svg text') ||
      document.querySelector('#picture svg')).fontFamily);
  check(!/mono/i.test(family), 'the data picture keeps its font: ' + family);

  await page.setViewportSize({ width: 260, height: 500 });
  const line = await page.evaluate(() => {
    const v = document.getElementById('view');
    const r = v.getBoundingClientRect();
    return { scroll: v.scrollWidth, client: v.clientWidth, height: r.height, bottom: r.bottom,
      window: window.innerHeight, lineHeight: parseFloat(getComputedStyle(v).lineHeight),
      pictureHeight: document.getElementById('picture').getBoundingClientRect().height };
  });
  check(line.scroll <= line.client, 'nothing cut off at the side: ' + JSON.stringify(line));
  check(line.height >= 2 * line.lineHeight, 'the line wraps: ' + JSON.stringify(line));
  check(line.bottom <= line.window + 0.5, 'the whole line in the window: ' + JSON.stringify(line));
  check(line.pictureHeight > 100, 'the picture keeps the rest: ' + JSON.stringify(line));
}

// A phone held upright: the picture fills the width at its own proportions and the view line
// stays in the window; in dark mode the page round the picture is dark, the picture is not.
async function phone(browser) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 },
    hasTouch: true, isMobile: true, colorScheme: 'dark' });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  const got = await page.evaluate(() => {
    const p = document.getElementById('picture').getBoundingClientRect();
    const v = document.getElementById('view').getBoundingClientRect();
    const rect = document.querySelector('#picture svg rect');
    return { width: p.width, height: p.height, viewBottom: v.bottom, viewTop: v.top,
      window: window.innerWidth, windowHeight: window.innerHeight,
      body: getComputedStyle(document.body).backgroundColor,
      text: getComputedStyle(document.getElementById('view')).color,
      paper: rect && rect.getAttribute('fill') };
  });
  const what = JSON.stringify(got);
  check(Math.abs(got.width - got.window) < 0.5, 'the picture fills the width: ' + what);
  check(Math.abs(got.height - got.width * 1874 / 2399) < 1, 'its own proportions: ' + what);
  check(got.viewTop >= got.height - 0.5 && got.viewBottom <= got.windowHeight + 0.5,
    'the view line below it, in the window: ' + what);
  check(got.body === 'rgb(18, 18, 18)' && got.text === 'rgb(230, 230, 230)',
    'dark round the picture: ' + what);
  check(got.paper === '#ffffff', 'the picture on its white paper: ' + what);
  await context.close();

  const light = await browser.newContext({ viewport: { width: 1000, height: 700 },
    colorScheme: 'light' });
  const lightPage = await light.newPage();
  await lightPage.goto(url);
  await lightPage.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  const lightBody = await lightPage.evaluate(() => getComputedStyle(document.body).backgroundColor);
  check(lightBody === 'rgb(255, 255, 255)', 'light in light mode: ' + lightBody);
  await light.close();
}

// The links under the picture save the view as SVG, PNG and PDF: the program's files, named
// after the data.
async function save(context) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  for (const kind of ['svg', 'png', 'pdf']) {
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 15000 }),
      page.click('#save-' + kind),
    ]);
    check(download.suggestedFilename() === 'axes.' + kind,
      'the name: ' + download.suggestedFilename());
    const saved = require('fs').readFileSync(await download.path()).toString('base64');
    const served = await page.evaluate(async (k) => {
      const token = window.sessionStorage.getItem('orbel-token');
      const bytes = new Uint8Array(await (await fetch('/save.' + k + '?token=' +
        encodeURIComponent(token))).arrayBuffer());
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      return btoa(text);
    }, kind);
    check(saved === served && saved.length > 100, 'the saved file is the view\'s ' + kind);
  }
  // The keys of the links.
  for (const [key, kind] of [['s', 'svg'], ['p', 'png'], ['f', 'pdf']]) {
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 15000 }),
      page.keyboard.press('Control+Alt+' + key),
    ]);
    check(download.suggestedFilename() === 'axes.' + kind, 'the key\'s file: ' + kind);
  }
  check(await pictureNumber(page) === 1, 'the keys went to no key command');
}

// The program stopped (SIGSTOP): within a few seconds the page says that it does not answer,
// and takes that back once it goes on (SIGCONT).
async function stopped(context) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  const line = await view(page);
  process.kill(Number(pidText), 'SIGSTOP');
  try {
    await page.waitForFunction(() => document.getElementById('view').textContent ===
      'the program does not answer', null, { timeout: 15000 });
  } finally {
    process.kill(Number(pidText), 'SIGCONT');
  }
  await page.waitForFunction((l) => document.getElementById('view').textContent === l, line,
    { timeout: 15000 });
}

async function gone(context) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-picture="1"]', { timeout: 15000 });
  process.kill(Number(pidText), 'SIGTERM');
  await page.waitForFunction(() => document.getElementById('view').textContent ===
    'the program does not answer any more', null, { timeout: 5000 });
}

(async () => {
  const browser = await launchChromium(chromium, chromiumPath);
  try {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    const failures = [];
    context.on('page', (page) => {
      page.on('pageerror', (e) => failures.push(e.message));
    });
    const scenarios = { tabs, keys, layout, gone, stopped, save, touch: () => touch(browser),
      phone: () => phone(browser) };
    check(scenario in scenarios, 'a known scenario: ' + scenario);
    await scenarios[scenario](context);
    check(failures.length === 0, 'no script errors: ' + failures.join('; '));
    console.log('ok');
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
