#include <cstdlib>

#include "app/app.h"

// Placeholder until the data reader is written.
void read_points(int, char**) { std::exit(0); }
