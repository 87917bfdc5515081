/*
 * Reads a PPM as a text header followed by raw samples, and sorts pixels into ink and page, with a
 * band between that is neither.
 */
#include "tests/support/ppm.h"

#include <algorithm>
#include <sstream>

bool PpmImage::dark(int x, int y) const {
    const unsigned char* p = pixel(x, y);
    return p && std::min({p[0], p[1], p[2]}) < 160;
}

bool PpmImage::white(int x, int y) const {
    const unsigned char* p = pixel(x, y);
    return p && std::min({p[0], p[1], p[2]}) > 230;
}

PpmImage ppm_decode(const std::string& bytes) {
    PpmImage image;
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    in >> magic >> image.width >> image.height >> max;
    // Takes exactly one separator byte; skipping whitespace with >> could swallow first samples
    // whose values are whitespace codes.
    in.get();
    if (!in || magic != "P6" || max != 255 || image.width <= 0 || image.height <= 0) {
        PpmImage fault;
        fault.error = "not an 8-bit P6 image";
        return fault;
    }
    image.rgb.resize(3 * static_cast<std::size_t>(image.width) * image.height);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    // A read that ends early sets the fail state; bytes beyond the expected size are ignored.
    if (!in) {
        PpmImage fault;
        fault.error = "short PPM";
        return fault;
    }
    return image;
}
