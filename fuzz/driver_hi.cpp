// The dmp driver, compiled here so that its state record and device description return to
// their initial values before each input.
#include "drivers/dmp/dmp.cpp"

#include "fuzz/harness.h"

namespace {
const auto initial_driver_state = dmp;
const DeviceDescription initial_device = device;
}  // namespace

void fuzz_reset_driver() {
    dmp = initial_driver_state;
    device = initial_device;
}
