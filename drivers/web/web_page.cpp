// The embedded page and script of orbel-web.
#include "drivers/web/web_page.h"

// The picture fills the window above the view line; the line wraps in a narrow window. The
// status screen's lines are set in a monospaced font, so that its columns line up.
const char web_page_html[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ORBEL</title>
<style>
html { height: 100%; color-scheme: light dark; }
body { margin: 0; height: 100%; display: flex; flex-direction: column; background: #ffffff;
  color: #000000; font-family: Helvetica, Arial, sans-serif; overflow: hidden; }
#picture { flex: 1 1 auto; min-height: 0; position: relative; cursor: grab; touch-action: none;
  user-select: none; outline: none; }
#picture.dragging { cursor: grabbing; }
#picture svg { position: absolute; left: 0; top: 0; display: block; width: 100%; height: 100%; }
#picture.status svg text { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
#view { flex: none; padding: 0.4em 0.5em; line-height: 1.4em; text-align: center;
  white-space: normal; overflow-wrap: anywhere; border-top: 1px solid #cccccc; }
body.ended #view, body.failed #view, body.silent #view { background: #eeeeee;
  font-weight: bold; }
#save { flex: none; padding: 0.2em 0.5em 0.4em; text-align: center; font-size: 0.9em; }
#save a { color: inherit; }
/* A window taller than wide (a phone held upright): the picture fills the width at its own
   proportions, and the line below takes the rest. */
@media (max-aspect-ratio: 1/1) {
  #picture { flex: none; width: 100%; height: auto; aspect-ratio: 2399 / 1874; }
  #view { flex: 1 1 auto; overflow-y: auto; }
}
/* Dark mode for everything round the picture; the picture keeps the drivers' colours. */
@media (prefers-color-scheme: dark) {
  body { background: #121212; color: #e6e6e6; }
  #view { border-top-color: #444444; }
  body.ended #view, body.failed #view, body.silent #view { background: #2a2a2a; }
}
</style>
</head>
<body>
<div id="picture" tabindex="0" aria-label="picture: drag to turn, wheel to zoom, ? for help"></div>
<div id="view" role="status">waiting for the first picture</div>
<nav id="save">save the view as <a id="save-svg" href="/save.svg" download>SVG</a>,
<a id="save-png" href="/save.png" download>PNG</a> or
<a id="save-pdf" href="/save.pdf" download>PDF</a></nav>
<script src="/page.js"></script>
</body>
</html>
)html";

// The token comes with the page's address; the script keeps it for this tab (sessionStorage,
// which a reload keeps and no other site reads) and takes it out of the address bar and the
// history.
//
// Keys and moves go out one request at a time, in order; at most a few keys wait in the page,
// so that a held key never piles up pictures that arrive long after the hand has stopped. A drag
// moves the observer as the arrow keys do, but by any amount: the picture follows the pointer,
// dragging to the right turns the observer to the left by 0.4 degrees a pixel, dragging down
// raises it by one height step for 30 pixels. A pinch zooms by the factor of the fingers'
// distance, the wheel by 1.414 for each notch away from the user (1/1.414 towards the user).
// Moves that come while one is on its way are joined into the next one, so the page sends one
// move at a time and the program, which joins those that wait, draws the latest; what was not
// sent (the rest of a rounding) stays for the next, so that the view stops where the pointer
// stops.
//
// The server's event stream beats every second; when nothing comes for three seconds, the page
// says that the program does not answer, and takes that back once it answers again.
//
// Only the keys that the key commands define and printable characters go to the program; every
// other key (reload, full screen, Tab, the browser's ctrl shortcuts, ...) is the browser's.
//
// The links under the line (and Ctrl+Alt+S, P, F) save the view on the screen as SVG, PNG or PDF
// (the file that orbel-svg, orbel-png or orbel-pdf writes for the same data and view), named after
// the data file.
//
// The event stream tells of each new picture; when the program has no stream free for this tab,
// the page asks for the picture twice a second instead. The picture's number (data-picture on
// the body) changes once the picture has been drawn on the screen.
const char web_page_script[] = R"js('use strict';
(function () {
  const tokenKey = 'orbel-token';
  const given = new URLSearchParams(window.location.search).get('token');
  if (given !== null) {
    try { window.sessionStorage.setItem(tokenKey, given); } catch (e) { /* kept in memory */ }
    window.history.replaceState(null, '', window.location.pathname);
  }
  let token = given;
  if (token === null) {
    try { token = window.sessionStorage.getItem(tokenKey); } catch (e) { token = null; }
  }
  const query = '?token=' + encodeURIComponent(token || '');
  for (const kind of ['svg', 'png', 'pdf']) {
    document.getElementById('save-' + kind).href = '/save.' + kind + query;
  }
  const picture = document.getElementById('picture');
  const view = document.getElementById('view');
  const maxWaiting = 4;
  const pollInterval = 500;
  const waiting = [];
  let sending = false;
  let ended = false;
  let shown = 0;
  let newest = 0;
  let loading = false;
  let polling = false;
  let events = null;

  function stop(text, state) {
    ended = true;
    waiting.length = 0;
    if (events) events.close();
    document.body.classList.add(state);
    document.body.dataset.ended = state === 'ended' ? 'yes' : state;
    view.textContent = text;
  }
  function showEnded(text) { stop('the run has ended: ' + text, 'ended'); }
  function showGone() { stop('the program does not answer any more', 'failed'); }
  function showRefused() {
    stop('the program refuses this page: open the whole address that it told, ' +
      'with its token, in this tab', 'failed');
  }

  // Draws the picture, then tells its number once the browser has drawn that frame.
  function draw(text, number, line, screen) {
    // A template's content is inert (nothing in it runs or loads), and the browser's HTML
    // parser reads a large picture several times faster than its XML parser.
    const holder = document.createElement('template');
    holder.innerHTML = text;
    const svg = holder.content.querySelector('svg');
    if (svg === null || svg.namespaceURI !== 'http://www.w3.org/2000/svg') return;
    picture.classList.toggle('status', screen === 'status');
    picture.replaceChildren(document.adoptNode(svg));
    if (!ended && !silent) view.textContent = line;
    lineBefore = line;
    shown = Math.max(number, shown);
    const told = shown;
    requestAnimationFrame(function () {
      setTimeout(function () { document.body.dataset.picture = String(told); }, 0);
    });
  }

  // Asks for the picture; true when the program answered.
  async function fetchPicture() {
    let response;
    try {
      response = await fetch('/picture' + query, {
        cache: 'no-store', headers: shown > 0 ? { 'If-None-Match': '"' + shown + '"' } : {} });
    } catch (e) {
      if (!ended) showGone();
      return false;
    }
    if (response.status === 403) {
      showRefused();
      return false;
    }
    heard();
    const number = Number(response.headers.get('X-Orbel-Picture') || '0');
    if (response.status === 200 && number > shown) {
      const text = await response.text();
      draw(text, number, response.headers.get('X-Orbel-View') || '',
        response.headers.get('X-Orbel-Screen') || 'picture');
    }
    const end = response.headers.get('X-Orbel-Ended');
    if (end !== null && !ended) showEnded(end);
    return true;
  }

  async function load() {
    if (loading) return;
    loading = true;
    try {
      while (newest > shown && !ended) {
        if (!await fetchPicture()) break;
      }
    } finally {
      loading = false;
    }
  }

  async function poll() {
    if (polling) return;
    polling = true;
    while (!ended) {
      if (!loading) await fetchPicture();
      await new Promise(function (done) { setTimeout(done, pollInterval); });
    }
  }

  // Each waiting item is a key ({ key: name }) or a move ({ turn, raise, zoom }).
  async function post(item) {
    if (item.key !== undefined) {
      return fetch('/key' + query, {
        method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: item.key });
    }
    // What is sent is rounded; the rest stays in the move for the next request.
    const limit = function (v, most) { return Math.max(-most, Math.min(most, v)); };
    const turn = limit(item.turn, 360).toFixed(6);
    const raise = limit(item.raise, 100).toFixed(6);
    const zoom = Math.max(1 / 64, Math.min(64, item.zoom)).toFixed(6);
    item.turn -= Number(turn);
    item.raise -= Number(raise);
    item.zoom /= Number(zoom);
    return fetch('/move' + query, {
      method: 'POST', headers: { 'Content-Type': 'text/plain' },
      body: turn + ' ' + raise + ' ' + zoom });
  }
  function isMove(item) { return item.key === undefined; }
  function stillToMove(item) {
    return Math.abs(item.turn) >= 5e-7 || Math.abs(item.raise) >= 5e-7 ||
      Math.abs(item.zoom - 1) >= 5e-7;
  }

  async function pump() {
    if (sending) return;
    sending = true;
    try {
      while (waiting.length > 0 && !ended) {
        const item = waiting[0];
        if (!isMove(item)) waiting.shift();
        const response = await post(item);
        if (isMove(item) && !stillToMove(item)) waiting.splice(waiting.indexOf(item), 1);
        if (response.status === 403) showRefused();
      }
    } catch (e) {
      waiting.length = 0;
    } finally {
      sending = false;
    }
  }

  function send(name) {
    if (ended || waiting.filter(function (w) { return !isMove(w); }).length >= maxWaiting) return;
    waiting.push({ key: name });
    pump();
  }

  // A move joins the last one waiting when both zoom only or neither zooms.
  function sendMove(turn, raise, zoom) {
    if (ended) return;
    const last = waiting.length > 0 ? waiting[waiting.length - 1] : null;
    const zooms = zoom !== 1;
    if (last !== null && isMove(last) &&
        (zooms ? last.turn === 0 && last.raise === 0 : last.zoom === 1)) {
      last.turn += turn;
      last.raise += raise;
      last.zoom *= zoom;
    } else {
      waiting.push({ turn, raise, zoom });
    }
    pump();
  }

  const commandKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End',
    'PageUp', 'PageDown']);

  // The name of the key for the program, or null when the key is the browser's.
  function keyName(event) {
    if (event.isComposing) return null;
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (!altGraph && (event.altKey || event.metaKey)) return null;
    if (event.ctrlKey && !altGraph) {
      // ctrl E, X, S and D are the arrows' other keys.
      return /^[dsexDSEX]$/.test(event.key) ? 'ctrl+' + event.key.toLowerCase() : null;
    }
    if (commandKeys.has(event.key)) return event.key;
    return Array.from(event.key).length === 1 ? event.key : null;
  }

  // Ctrl+Alt+S, P and F save the view as SVG, PNG and PDF, as the links do; no key command and
  // no shortcut of the browser has them.
  const saveKeys = { s: 'svg', p: 'png', f: 'pdf' };
  document.addEventListener('keydown', function (event) {
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const kind = saveKeys[event.key.toLowerCase()];
    if (event.ctrlKey && event.altKey && !altGraph && !event.metaKey && kind !== undefined) {
      event.preventDefault();
      document.getElementById('save-' + kind).click();
      return;
    }
    const name = keyName(event);
    if (name === null) return;
    event.preventDefault();
    send(name);
  });

  // Pointers down on the picture: one is a drag, two a pinch.
  const pointers = new Map();
  let drag = null;
  let pinch = null;
  const degreesPerPixel = 0.4;
  const pixelsPerHeightStep = 30;
  function distance() {
    const [a, b] = Array.from(pointers.values());
    return Math.hypot(a.x - b.x, a.y - b.y);
  }
  function follow(event) {
    if (drag === null) return;
    const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
    drag = { x: event.clientX, y: event.clientY };
    if (dx !== 0 || dy !== 0) sendMove(-dx * degreesPerPixel, dy / pixelsPerHeightStep, 1);
  }

  picture.addEventListener('pointerdown', function (event) {
    if (event.button !== 0) return;
    picture.focus();
    picture.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    event.preventDefault();
    if (pointers.size === 1) {
      picture.classList.add('dragging');
      drag = { x: event.clientX, y: event.clientY };
    } else if (pointers.size === 2) {
      drag = null;
      pinch = distance();
    }
  });
  picture.addEventListener('pointermove', function (event) {
    if (!pointers.has(event.pointerId)) return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pinch !== null && pointers.size === 2) {
      const now = distance();
      if (now > 0 && pinch > 0 && now !== pinch) sendMove(0, 0, now / pinch);
      pinch = now;
      return;
    }
    follow(event);
  });
  function endPointer(event) {
    if (!pointers.has(event.pointerId)) return;
    if (event.type === 'pointerup') follow(event);  // the last stretch of the move
    pointers.delete(event.pointerId);
    if (pointers.size < 2) pinch = null;
    if (pointers.size === 0) {
      drag = null;
      picture.classList.remove('dragging');
    }
  }
  picture.addEventListener('pointerup', endPointer);
  picture.addEventListener('pointercancel', endPointer);

  picture.addEventListener('wheel', function (event) {
    event.preventDefault();
    const notch = event.deltaMode === 0 ? 100 : event.deltaMode === 1 ? 3 : 1;
    if (event.deltaY !== 0) sendMove(0, 0, Math.pow(1.414, -event.deltaY / notch));
  }, { passive: false });

  // The heartbeat: any message of the program (a beat, a picture, an answer) counts.
  const beatLimit = 3000;
  let lastBeat = Date.now();
  let silent = false;
  let lineBefore = '';
  function heard() {
    lastBeat = Date.now();
    if (silent && !ended) {
      silent = false;
      document.body.classList.remove('silent');
      view.textContent = lineBefore;
    }
  }
  setInterval(function () {
    if (ended || silent || Date.now() - lastBeat < beatLimit) return;
    silent = true;
    lineBefore = view.textContent;
    document.body.classList.add('silent');
    view.textContent = 'the program does not answer';
  }, 250);

  if (!token) {
    stop('no token: open the whole address that the program told, with its token', 'failed');
    return;
  }
  events = new EventSource('/events' + query);
  events.addEventListener('beat', heard);
  events.addEventListener('picture', function (event) {
    heard();
    newest = Math.max(newest, Number(event.data));
    load();
  });
  events.addEventListener('ended', function (event) {
    showEnded(event.data);
  });
  events.onerror = function () {
    if (ended) return;
    if (events.readyState === EventSource.CLOSED) {
      // No stream for this tab (or none any more): ask for the picture instead; the answers
      // also tell whether the program is there and whether the run has ended.
      poll();
    } else {
      fetchPicture();  // the stream broke: does the program still answer?
    }
  };
  picture.focus();
})();
)js";
