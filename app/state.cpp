/*
 * Defines the two objects through which option parsing, view setup and drawing share their data.
 */
#include "app/app.h"

AppState app;
PointStore points;
