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
html { height: 100%; }
body { margin: 0; height: 100%; display: flex; flex-direction: column; background: #ffffff;
  color: #000000; font-family: Helvetica, Arial, sans-serif; overflow: hidden; }
#picture { flex: 1 1 auto; min-height: 0; position: relative; cursor: grab; touch-action: none;
  user-select: none; outline: none; }
#picture.dragging { cursor: grabbing; }
#picture svg { position: absolute; left: 0; top: 0; display: block; width: 100%; height: 100%; }
#picture.status svg text { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
#view { flex: none; padding: 0.4em 0.5em; line-height: 1.4em; text-align: center;
  white-space: normal; overflow-wrap: anywhere; border-top: 1px solid #cccccc; }
body.ended #view, body.failed #view { background: #eeeeee; font-weight: bold; }
</style>
</head>
<body>
<div id="picture" tabindex="0" aria-label="picture: drag to turn, wheel to zoom, ? for help"></div>
<div id="view" role="status">waiting for the first picture</div>
<script src="/page.js"></script>
</body>
</html>
)html";

// The token comes with the page's address; the script keeps it for this tab (sessionStorage,
// which a reload keeps and no other site reads) and takes it out of the address bar and the
// history.
//
// Keys go out one request at a time, in order; at most a few wait in the page, so that a held
// key or a fast drag never piles up pictures that arrive long after the hand has stopped. A drag
// of one step (a 24th of the picture's width or height, 16 pixels at least) is one arrow key;
// the picture follows the pointer: dragging to the right turns the observer to the left, dragging
// down raises it. One notch of the wheel away from the user enlarges (Home), towards the user
// shrinks (End); so does a pinch, one key for each factor of 1.414 in the fingers' distance.
//
// Only the keys that the key commands define and printable characters go to the program; every
// other key (reload, full screen, Tab, the browser's ctrl shortcuts, ...) is the browser's.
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
    if (!ended) view.textContent = line;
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

  async function pump() {
    if (sending) return;
    sending = true;
    try {
      while (waiting.length > 0 && !ended) {
        const name = waiting.shift();
        const response = await fetch('/key' + query, {
          method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: name });
        if (response.status === 410) break;
        if (response.status === 403) showRefused();
      }
    } catch (e) {
      waiting.length = 0;
    } finally {
      sending = false;
    }
  }

  function send(name) {
    if (ended || waiting.length >= maxWaiting) return;
    waiting.push(name);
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

  document.addEventListener('keydown', function (event) {
    const name = keyName(event);
    if (name === null) return;
    event.preventDefault();
    send(name);
  });

  // Pointers down on the picture: one is a drag, two a pinch.
  const pointers = new Map();
  let drag = null;
  let pinch = null;
  const pinchStep = 1.414;
  const slack = 1e-6;  // pixels
  function stepSize(length) { return Math.max(16, length / 24); }
  function distance() {
    const [a, b] = Array.from(pointers.values());
    return Math.hypot(a.x - b.x, a.y - b.y);
  }
  function follow(event) {
    if (drag === null) return;
    const across = stepSize(picture.clientWidth);
    const down = stepSize(picture.clientHeight);
    // A step is taken when the pointer is a step away from where the last one was taken, give
    // or take the rounding of the sums of fractional steps: a move of exactly N steps is N.
    const x = event.clientX + slack, y = event.clientY + slack;
    const xBack = event.clientX - slack, yBack = event.clientY - slack;
    while (x - drag.x >= across) { drag.x += across; send('ArrowLeft'); }
    while (drag.x - xBack >= across) { drag.x -= across; send('ArrowRight'); }
    while (y - drag.y >= down) { drag.y += down; send('ArrowUp'); }
    while (drag.y - yBack >= down) { drag.y -= down; send('ArrowDown'); }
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
      while (now >= pinch * pinchStep) { pinch *= pinchStep; send('Home'); }
      while (now * pinchStep <= pinch) { pinch /= pinchStep; send('End'); }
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

  let wheel = 0;
  picture.addEventListener('wheel', function (event) {
    event.preventDefault();
    const notch = event.deltaMode === 0 ? 100 : event.deltaMode === 1 ? 3 : 1;
    wheel += event.deltaY;
    while (wheel <= -notch) { wheel += notch; send('Home'); }
    while (wheel >= notch) { wheel -= notch; send('End'); }
  }, { passive: false });

  if (!token) {
    stop('no token: open the whole address that the program told, with its token', 'failed');
    return;
  }
  events = new EventSource('/events' + query);
  events.addEventListener('picture', function (event) {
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
