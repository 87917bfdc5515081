// The keyboard as the application sees it: the controlling terminal, read one key at a time
// without echo.
#pragma once

// True when a key has been pressed and is waiting to be read; the key is left unread. Looks only
// at the controlling terminal: redirected standard input is never taken for a key, and without a
// terminal no key is ever waiting.
bool keyboard_key_waiting();
