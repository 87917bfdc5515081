// What the terminal driver offers beyond the device contract (device/device.h): a stand-in
// terminal for its tests, and a way to start again from the driver's initial state.
#pragma once

// From the next dev_open on, the driver writes to `fd` instead of the controlling terminal and
// takes the terminal to be `columns` character cells wide and `rows` lines high (the last line
// being the message line) instead of asking the terminal. With `pixel_width` and `pixel_height`
// both positive the stand-in shows sixel images, its text area that many pixels (message line
// included); otherwise it is a terminal without images. Called again while the device is open,
// it changes only the size, which the driver reads again at the start of the next picture, as
// it would after a resize. The caller keeps `fd` and closes it.
void tty_use_output(int fd, int columns, int rows, int pixel_width = 0, int pixel_height = 0);

// True while the open device draws pixel pictures (sixel images), false for braille.
bool tty_draws_pixels();

// Leaves an open device without writing to it and puts every setting of the driver (state,
// configured defaults, stand-in terminal, device description values) back to its initial value,
// as though the program had just started. dev_config_file is left alone: the application owns it.
void tty_reset();
