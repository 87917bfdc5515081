/*
 * Hands PNG decoding to ImageMagick's programs and turns their results into an image in memory.
 * png_read asks identify for the format, has convert write a PPM into the work directory, decodes
 * it with ppm_decode, and converts once more for the alpha channel only when identify reports one.
 * The first step that fails fills error and ends the reading, so error has to be checked before
 * the pixels are used. png_chunks is independent of this: it walks the raw bytes and runs no
 * program.
 */
#include "tests/support/png_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/ppm.h"
#include "tests/support/process.h"

// The darkest channel decides, so pure red (255, 0, 0) counts as 1 just as black does; a point
// outside the image counts as 0.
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
    if (!image.error.empty()) return image;

    RunResult channel = run_program("/usr/bin/identify", {"-format", "%A", file.string()});
    image.has_alpha = channel.status == 0 && channel.out != "Undefined" && channel.out != "False";
    if (!image.has_alpha) return image;
    std::filesystem::path alpha = work_dir / "alpha.ppm";
    // TrueColor keeps the grey mask in three channels, the P6 layout that ppm_decode reads.
    RunResult a = run_program("/usr/bin/convert", {file.string(), "-alpha", "extract", "-depth",
                                                   "8", "-type", "TrueColor", alpha.string()});
    std::ifstream alpha_in(alpha, std::ios::binary);
    std::ostringstream alpha_bytes;
    alpha_bytes << alpha_in.rdbuf();
    PpmImage mask = ppm_decode(alpha_bytes.str());
    // Equal sizes ensure that alpha gets exactly one value per pixel of rgb.
    if (a.status != 0 || !mask.error.empty() || mask.width != image.width ||
        mask.height != image.height) {
        image.error = "convert -alpha extract: " + a.err + mask.error;
        return image;
    }
    for (std::size_t i = 0; i < mask.rgb.size(); i += 3)
        image.alpha.push_back(mask.rgb[i]);
    return image;
}

std::string png_report(const std::filesystem::path& file) {
    return run_program("/usr/bin/identify", {"-verbose", file.string()}).out;
}

std::vector<PngChunk> png_chunks(const std::string& bytes) {
    std::vector<PngChunk> chunks;
    if (bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return chunks;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. With 13 data
    // bytes the chunk at offset 8 ends at 33, where the next begins.
    for (std::size_t i = 8; i + 12 <= bytes.size();) {
        std::size_t n = 0;
        for (int k = 0; k < 4; ++k)
            n = n << 8 | static_cast<unsigned char>(bytes[i + k]);
        // A chunk cut short by the end of the bytes is dropped; those before it are still
        // returned.
        if (i + 12 + n > bytes.size()) break;
        chunks.push_back({bytes.substr(i + 4, 4), bytes.substr(i + 8, n)});
        i += 12 + n;
    }
    return chunks;
}
