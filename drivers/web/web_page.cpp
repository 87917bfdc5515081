// The embedded page and script of orbel-web.
#include "drivers/web/web_page.h"

const char web_page_html[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ORBEL</title>
<style>
html, body { margin: 0; height: 100%; background: #ffffff; color: #000000;
  font-family: Helvetica, Arial, sans-serif; overflow: hidden; }
#picture { position: absolute; left: 0; top: 0; right: 0; bottom: 2.2em; cursor: grab;
  touch-action: none; user-select: none; outline: none; }
#picture.dragging { cursor: grabbing; }
#picture svg { display: block; width: 100%; height: 100%; }
#view { position: absolute; left: 0; right: 0; bottom: 0; height: 2.2em; line-height: 2.2em;
  text-align: center; white-space: nowrap; overflow: hidden; border-top: 1px solid #cccccc; }
body.ended #view { background: #eeeeee; font-weight: bold; }
</style>
</head>
<body>
<div id="picture" tabindex="0" aria-label="picture: drag to turn, wheel to zoom, ? for help"></div>
<div id="view">waiting for the first picture</div>
<script src="/page.js?token=@TOKEN@"></script>
</body>
</html>
)html";

// Keys go out one request at a time, in order; at most a few wait in the page, so that a held
// key or a fast drag never piles up pictures that arrive long after the hand has stopped. A drag
// of one step (a 24th of the picture's width or height, 16 pixels at least) is one arrow key;
// the picture follows the pointer: dragging to the right turns the observer to the left, dragging
// down raises it. One notch of the wheel away from the user enlarges (Home), towards the user
// shrinks (End).
const char web_page_script[] = R"js('use strict';
(function () {
  const token = new URLSearchParams(window.location.search).get('token') || '';
  const query = '?token=' + encodeURIComponent(token);
  const picture = document.getElementById('picture');
  const view = document.getElementById('view');
  const maxWaiting = 4;
  const waiting = [];
  let sending = false;
  let ended = false;
  let shown = 0;
  let newest = 0;
  let loading = false;

  function showEnded(text) {
    ended = true;
    waiting.length = 0;
    document.body.classList.add('ended');
    document.body.dataset.ended = 'yes';
    view.textContent = 'the run has ended: ' + text;
  }

  async function load() {
    if (loading) return;
    loading = true;
    try {
      while (newest > shown && !ended) {
        const response = await fetch('/picture' + query, { cache: 'no-store' });
        if (!response.ok) break;
        const number = Number(response.headers.get('X-Orbel-Picture') || '0');
        const line = response.headers.get('X-Orbel-View') || '';
        const text = await response.text();
        const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
        const svg = doc.documentElement;
        if (svg.namespaceURI !== 'http://www.w3.org/2000/svg' || svg.localName !== 'svg') break;
        picture.replaceChildren(document.importNode(svg, true));
        if (!ended) view.textContent = line;
        shown = Math.max(number, shown);
        document.body.dataset.picture = String(shown);
      }
    } catch (e) {
      // The program has gone; the event stream tells.
    } finally {
      loading = false;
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

  const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock',
    'NumLock', 'ScrollLock', 'OS', 'Fn', 'Dead', 'Unidentified', 'Process', 'Compose']);

  document.addEventListener('keydown', function (event) {
    if (modifierKeys.has(event.key) || event.altKey || event.metaKey || event.isComposing) return;
    let name = event.key;
    if (event.ctrlKey) {
      if (!/^([A-Za-z]|Home|End|ArrowLeft|ArrowRight)$/.test(name)) return;
      name = 'ctrl+' + name;
    }
    event.preventDefault();
    send(name);
  });

  let drag = null;
  function stepSize(length) { return Math.max(16, length / 24); }

  picture.addEventListener('pointerdown', function (event) {
    if (event.button !== 0) return;
    picture.focus();
    picture.setPointerCapture(event.pointerId);
    picture.classList.add('dragging');
    drag = { x: event.clientX, y: event.clientY };
    event.preventDefault();
  });
  picture.addEventListener('pointermove', function (event) {
    if (drag === null) return;
    const across = stepSize(picture.clientWidth);
    const down = stepSize(picture.clientHeight);
    while (event.clientX - drag.x >= across) { drag.x += across; send('ArrowLeft'); }
    while (drag.x - event.clientX >= across) { drag.x -= across; send('ArrowRight'); }
    while (event.clientY - drag.y >= down) { drag.y += down; send('ArrowUp'); }
    while (drag.y - event.clientY >= down) { drag.y -= down; send('ArrowDown'); }
  });
  function endDrag() { drag = null; picture.classList.remove('dragging'); }
  picture.addEventListener('pointerup', endDrag);
  picture.addEventListener('pointercancel', endDrag);

  let wheel = 0;
  picture.addEventListener('wheel', function (event) {
    event.preventDefault();
    const notch = event.deltaMode === 0 ? 100 : event.deltaMode === 1 ? 3 : 1;
    wheel += event.deltaY;
    while (wheel <= -notch) { wheel += notch; send('Home'); }
    while (wheel >= notch) { wheel -= notch; send('End'); }
  }, { passive: false });

  const events = new EventSource('/events' + query);
  events.addEventListener('picture', function (event) {
    newest = Math.max(newest, Number(event.data));
    load();
  });
  events.addEventListener('ended', function (event) {
    events.close();
    showEnded(event.data);
  });
  events.onerror = function () {
    if (!ended && events.readyState === EventSource.CLOSED) {
      view.textContent = 'the program does not answer any more';
    }
  };
  picture.focus();
})();
)js";
