// A picture in memory turned into a sixel image for the terminal, encoded by libsixel.
//
// The picture's colours are known before it is drawn: the palette colours
// (drivers/shared/palette.h) that it selected, on white, and, where anti-aliasing covers a pixel in
// part, blends of one of them with white. The sixel colour registers hold exactly those: white,
// then for each colour of the picture fifteen steps from a fifteenth of it on white to the colour
// itself (at most 241 registers; a terminal offers 256). Each pixel takes the register nearest to
// it (sums of squared channel differences), so a palette colour keeps its value, a pixel at the
// edge of a line the shade of that line's colour, and the few pixels where two strokes blend the
// nearest shade. There is no dithering: a line stays a clean line. Only the registers that pixels
// use are sent.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/tty/pixels.h"

// Appends the sixel image (the whole DCS ... ST sequence, 7-bit controls, with its raster
// attributes and colour registers) of the `width` by `height` pixels at `pixels`: rows of `stride`
// bytes, each pixel a native-endian 32-bit word 0x??RRGGBB, as in a cairo image surface of format
// RGB24 or ARGB32 (opaque). `colors` has bit c set for each palette colour c drawn in the picture.
// Returns false, `out` as it was, when libsixel fails (out of memory).
bool sixel_encode_image(const unsigned char* pixels, int width, int height, int stride,
                        std::uint16_t colors, std::string& out);

// Releases what the encoder keeps between pictures (its libsixel objects and buffers).
void sixel_release();

// Pixel pictures sent as sixel images.
extern const ImageProtocol sixel_protocol;
