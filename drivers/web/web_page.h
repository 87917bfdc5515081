// The page that orbel-web serves and its script, both held in the executable: the browser loads
// nothing else, from the disk or from outside.
#pragma once

// The HTML page. It loads the script from "/page.js" with the token of its own address.
// "@TOKEN@" stands where the server puts the run's token (hexadecimal digits only).
extern const char web_page_html[];

// The page's script: shows each picture as inline SVG at the window's size with the view line
// under it, follows the event stream, and sends the keys, the mouse drags and the wheel as key
// names (see web_key_bytes in drivers/web/web.h).
extern const char web_page_script[];
