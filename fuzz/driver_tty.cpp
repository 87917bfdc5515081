// The terminal driver, compiled here so that its state record and device description return to
// their initial values before each input.
#include "drivers/tty/tty.cpp"

#include "fuzz/harness.h"

namespace {
const DeviceDescription initial_device = device;
}  // namespace

void fuzz_reset_driver() {
    tty_reset();
    device = initial_device;
}
