// The pdf driver, compiled here so that its state record and device description return to their
// initial values before each input.
#include "drivers/pdf/pdf.cpp"

#include "fuzz/harness.h"

namespace {
const DeviceDescription initial_device = device;
}  // namespace

void fuzz_reset_driver() {
    // pdf_reset releases a document that a run ended in the middle (by the exit hook) left open.
    pdf_reset();
    device = initial_device;
}
