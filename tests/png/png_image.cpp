/*
 * Runs ImageMagick's identify and convert on a file, loads the resulting PPM into memory, and
 * answers per-pixel queries from those bytes, with a failed step reported in `error` instead of
 * thrown.
 */
#include "tests/png/png_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/ppm.h"
#include "tests/support/process.h"

double PngImage::ink(int x, int y) const {
    // Outside the image counts as blank, so callers may sample past an edge.
    if (!inside(x, y)) return 0.0;
    const unsigned char* p = pixel(x, y);
    // The lowest channel decides, so pure blue (0, 0, 255) gives 1 - 0/255 = 1, full ink.
    return 1.0 - std::min({p[0], p[1], p[2]}) / 255.0;
}

std::string PngImage::hex(int x, int y) const {
    if (!inside(x, y)) return "";
    const unsigned char* p = pixel(x, y);
    // "#", six digits and the terminating null fill exactly 8 bytes.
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
    // Eight bits a channel keeps to the three bytes a pixel that `pixel` steps by.
    RunResult conv = run_program("/usr/bin/convert", {file.string(), "-depth", "8", ppm.string()});
    if (conv.status != 0) {
        image.error = "convert: " + conv.err;
        return image;
    }
    std::ifstream in(ppm, std::ios::binary);
    if (!in) {
        image.error = "no PPM written";
        return image;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    PpmImage decoded = ppm_decode(bytes.str());
    image.error = decoded.error;
    image.width = decoded.width;
    image.height = decoded.height;
    image.rgb = std::move(decoded.rgb);
    return image;
}
