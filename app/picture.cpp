#include <cstdlib>

#include "app/app.h"

// Placeholder until the picture loop is written: the run ends after the data are read.
void run_pictures() { std::exit(0); }
