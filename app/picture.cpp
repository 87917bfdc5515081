#include <cstdlib>

#include "app/app.h"

// Placeholders until the picture loop is written: the run ends after the data are read.
void run_pictures() { std::exit(0); }
void setup_view() {}
void main_loop() { std::exit(0); }
void finish_run() { std::exit(0); }
