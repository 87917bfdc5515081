// A picture in memory sent to the terminal by the kitty graphics protocol (kitty, Konsole).
//
// The image goes as raw 24-bit RGB pixels (f=24), compressed with zlib (o=z) and written in
// base64 in chunks of at most kitty_chunk_size bytes, each an APC G ... ST command (m=1 on every
// chunk but the last). It is image 1 of the program: the previous image 1 and its placement are
// deleted first, so the new picture replaces it; every way out deletes it too. The terminal's
// answers are suppressed (q=2), since they would reach the program as keys, and the cursor stays
// where it is (C=1).
#pragma once

#include <cstdint>
#include <string>

#include "drivers/tty/pixels.h"

// Base64 bytes of one chunk, as the protocol allows at most.
inline constexpr std::size_t kitty_chunk_size = 4096;

// Deletes every image of the program (written on every way out and before the screen is erased).
inline constexpr char kitty_delete_images[] = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

// Appends the commands that delete image 1 and send the `width` by `height` pixels at `pixels`
// (rows of `stride` bytes, each pixel a native-endian 32-bit word 0x??RRGGBB) as image 1 at the
// cursor. `colors` is not used. Returns false, `out` as it was, when memory runs short.
bool kitty_encode_image(const unsigned char* pixels, int width, int height, int stride,
                        std::uint16_t colors, std::string& out);

// Releases the buffers kept between pictures.
void kitty_release();

// Pixel pictures sent by the kitty graphics protocol.
extern const ImageProtocol kitty_protocol;
