// A stand-in for the viewing library and the device that records, in order, what the scene code
// asks for in world coordinates, so that the scene's logic is checked apart from projection.
#pragma once

#include <string>
#include <vector>

// One line per call: "move x y z", "line x y z", "marker x y z", "text s", "style s", "width w",
// "symbol m", "color c"; coordinates printed with %g.
extern std::vector<std::string> scene_calls;
