// What the PDF driver offers beyond the device contract (device/device.h): the character mapping
// of its labels and a way for its tests to start again from the driver's initial state.
#pragma once

// The WinAnsiEncoding byte (32 to 255) of Unicode character `c`, or -1 when the encoding has no
// such character (control characters among them).
int pdf_win_ansi_code(char32_t c);

// Closes an open output without finishing it and puts every setting of the driver (state,
// configured defaults, ask flags, device description values) back to its initial value, as
// though the program had just started. dev_config_file is left alone: the application owns it.
void pdf_reset();
