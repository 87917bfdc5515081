#include "app/keyboard.h"

// Placeholder until the terminal layer is written: no key is ever waiting.
bool keyboard_key_waiting() { return false; }
