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
    bool has_alpha = false;          // the file has an alpha channel (or a transparent colour)
    std::vector<unsigned char>
        alpha;  // when it has: 0 transparent to 255 opaque, rows from the top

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
// `work_dir`, and the alpha channel as a grey PPM when there is one).
PngImage png_read(const std::filesystem::path& file, const std::filesystem::path& work_dir);

// The chunks of a PNG stream in file order (type, data), read by their lengths after the
// signature; empty when the bytes are no PNG stream.
struct PngChunk {
    std::string type;
    std::string data;
};
std::vector<PngChunk> png_chunks(const std::string& file_bytes);

// ImageMagick's report of the file ("identify -verbose"): its chunks ("png:pHYs: x_res=5906,
// y_res=5906, units=1", "png:sRGB: ..."), its text chunks ("Title: cities") and the rest.
std::string png_report(const std::filesystem::path& file);
