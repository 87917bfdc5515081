#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "device/device.h"

void show_usage() {
    std::printf("ORBEL   version %s, interface %s for %s \n", program_version, device.dev_version,
                device.dev_name);
    std::fputs("display 3D vector graphics with a sphere\n", stdout);
    std::exit(0);
}
