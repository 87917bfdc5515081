#include "app/app.h"

// Placeholders until the scene drawing is written.
void draw_frame() {}
void compute_view_rotation(double, double, double) {}
void draw_sphere() {}
bool point_visible(double, double, double) { return true; }
void draw_data() {}
