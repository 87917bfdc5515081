// The page that orbel-web serves and its script, both held in the executable: the browser loads
// nothing else, from the disk or from outside. Neither holds anything of the run.
#pragma once

// The HTML page. It loads the script from "/page.js".
extern const char web_page_html[];

// The page's script: takes the run's token from the page's address (the "token" query
// parameter) and keeps it for the tab, shows each picture as inline SVG at the window's size
// with the view line under it, follows the event stream (or asks for the picture when no stream
// is free), and sends the keys, the mouse drags, the wheel and the touch gestures as key names
// (see web_key_bytes in drivers/web/web.h).
extern const char web_page_script[];
