#include "app/app.h"

// Placeholders until the interactive commands are written.
int read_key() { return 'Q'; }
void key_command() { finish_run(); }
void show_status() {}
