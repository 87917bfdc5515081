// What the PDF driver offers beyond the device contract (device/device.h): a way for its tests to
// start again from the driver's initial state.
#pragma once

// Closes an open output without finishing it and puts every setting of the driver (state,
// configured defaults, ask flags, device description values) back to its initial value, as
// though the program had just started. dev_config_file is left alone: the application owns it.
void pdf_reset();
