// The lips driver, compiled here so that its state record and device description return to
// their initial values before each input.
#include "drivers/lips/lips.cpp"

#include "fuzz/harness.h"

namespace {
const auto initial_driver_state = lips;
const DeviceDescription initial_device = device;
}  // namespace

void fuzz_reset_driver() {
    lips = initial_driver_state;
    device = initial_device;
}
