#include "tests/png/png_image.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/support/process.h"

double PngImage::ink(int x, int y) const {
    if (!inside(x, y)) return 0.0;
    const unsigned char* p = pixel(x, y);
    return 1.0 - std::min({p[0], p[1], p[2]}) / 255.0;
}

std::string PngImage::hex(int x, int y) const {
    if (!inside(x, y)) return "";
    const unsigned char* p = pixel(x, y);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", p[0], p[1], p[2]);
    return text;
}

PngImage png_read(const std::filesystem::path& file, const std::filesystem::path& work_dir) {
    PngImage image;
    RunResult id = run_program("/usr/bin/identify", {"-format", "%m", file.string()});
    if (id.status != 0) {
        image.error = "identify: " + id.err;
        return image;
    }
    image.format = id.out;
    std::filesystem::path ppm = work_dir / "decoded.ppm";
    RunResult conv = run_program("/usr/bin/convert", {file.string(), "-depth", "8", ppm.string()});
    if (conv.status != 0) {
        image.error = "convert: " + conv.err;
        return image;
    }
    std::FILE* in = std::fopen(ppm.c_str(), "rb");
    if (!in) {
        image.error = "no PPM written";
        return image;
    }
    int max = 0;
    char magic[3] = {};
    if (std::fscanf(in, "%2s %d %d %d", magic, &image.width, &image.height, &max) != 4 ||
        std::string(magic) != "P6" || max != 255 || image.width <= 0 || image.height <= 0) {
        image.error = "not an 8-bit P6 image";
    } else {
        std::fgetc(in);
        image.rgb.resize(3 * static_cast<std::size_t>(image.width) * image.height);
        if (std::fread(image.rgb.data(), 1, image.rgb.size(), in) != image.rgb.size()) {
            image.error = "short PPM";
        }
    }
    std::fclose(in);
    return image;
}
