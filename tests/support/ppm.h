// A binary PPM (P6) image read back, as pdftoppm and ImageMagick's convert write them, for the
// tests that look at a real renderer's pixels.
#pragma once

#include <string>
#include <vector>

struct PpmImage {
    // Empty when the bytes were an 8-bit P6 image; otherwise why not.
    std::string error;
    int width = 0, height = 0;       // pixels
    std::vector<unsigned char> rgb;  // 8 bits a channel, rows from the top

    // The red, green and blue of pixel (x, y), x right and y down from the top left corner;
    // null outside the image.
    const unsigned char* pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        return &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    }
    // Ink of a stroke, not the white page: the darkest channel below 160. False outside.
    bool dark(int x, int y) const;
    // The blank page: every channel above 230. False outside.
    bool white(int x, int y) const;
};

// Decodes the bytes of a PPM file with a maximum value of 255; a fault leaves width and height
// 0 and says why in error.
PpmImage ppm_decode(const std::string& bytes);
