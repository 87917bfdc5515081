// Reading a PNG file back as a viewer does, for the tests: ImageMagick decodes it, so the file
// is checked by a reader that is not the writer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct PngImage {
    // Empty when the file was read; otherwise why not.
    std::string error;
    std::string format;  // ImageMagick's name of the file format ("PNG")
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // 8 bits a channel, rows from the top

    const unsigned char* pixel(int x, int y) const {
        return &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // How much ink covers the pixel, 0 (white) to 1 (black), from its darkest channel.
    double ink(int x, int y) const;
    // The pixel as "#rrggbb".
    std::string hex(int x, int y) const;
};

// Decodes `file` with ImageMagick (identify for the format, convert into a binary PPM in
// `work_dir`).
PngImage png_read(const std::filesystem::path& file, const std::filesystem::path& work_dir);
