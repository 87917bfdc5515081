// The two error exits of device/output.h, in a file of their own: the fuzz build, which replaces
// the creation of outputs (device/output.cpp), links these as they are.
#include <cstdio>
#include <cstdlib>

#include "device/output.h"

void dev_fail_allocation() {
    std::printf("can't allocate buffer\n");
    std::fflush(stdout);
    std::exit(1);
}

void dev_fail_output() {
    std::fflush(stdout);
    std::fputs("output could not be written completely\n", stderr);
    std::exit(1);
}
