// Apart from the routines in shared.cpp because it reads the linked driver's description, which
// they do not need (their tests link no driver).
#include "device/device.h"
#include "drivers/shared/shared.h"

void set_aspect_longer_side() {
    if (device.dev_width >= device.dev_height) {
        device.dev_aspect_x = 1.0;
        device.dev_aspect_y = static_cast<double>(device.dev_height) / device.dev_width;
    } else {
        device.dev_aspect_y = 1.0;
        device.dev_aspect_x = static_cast<double>(device.dev_width) / device.dev_height;
    }
}
