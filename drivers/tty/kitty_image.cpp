// The kitty graphics protocol: RGB pixels, zlib, base64, in chunks.
#include "drivers/tty/kitty_image.h"

#include <zlib.h>

#include <new>
#include <vector>

namespace {

// Buffers kept between pictures, so that a picture of the same size allocates nothing.
struct KittyBuffers {
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> compressed;
};

KittyBuffers kitty;

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends `size` bytes at `data` in base64, with padding.
void append_base64(const unsigned char* data, std::size_t size, std::string& out) {
    std::size_t k = 0;
    for (; k + 3 <= size; k += 3) {
        const unsigned v = (data[k] << 16) | (data[k + 1] << 8) | data[k + 2];
        out += base64_digits[(v >> 18) & 63];
        out += base64_digits[(v >> 12) & 63];
        out += base64_digits[(v >> 6) & 63];
        out += base64_digits[v & 63];
    }
    if (k < size) {
        const unsigned v = (data[k] << 16) | (k + 1 < size ? data[k + 1] << 8 : 0);
        out += base64_digits[(v >> 18) & 63];
        out += base64_digits[(v >> 12) & 63];
        out += k + 1 < size ? base64_digits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

bool encode(const unsigned char* pixels, int width, int height, int stride, std::string& out) {
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    kitty.rgb.resize(3 * w * h);
    for (std::size_t y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(pixels + y * static_cast<std::size_t>(stride));
        unsigned char* to = kitty.rgb.data() + 3 * w * y;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            to[3 * x] = static_cast<unsigned char>(p >> 16);
            to[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            to[3 * x + 2] = static_cast<unsigned char>(p);
        }
    }
    uLongf packed = compressBound(static_cast<uLong>(kitty.rgb.size()));
    kitty.compressed.resize(packed);
    // Level 1: the pictures are mostly white, and speed counts more than a few bytes.
    if (compress2(kitty.compressed.data(), &packed, kitty.rgb.data(),
                  static_cast<uLong>(kitty.rgb.size()), 1) != Z_OK)
        return false;

    // 3 input bytes make 4 base64 digits: chunks of kitty_chunk_size digits take 3/4 as many.
    constexpr std::size_t chunk_input = kitty_chunk_size / 4 * 3;
    out.reserve(out.size() + packed / 3 * 4 + packed / chunk_input * 16 + 128);
    out += kitty_delete_images;
    std::size_t at = 0;
    bool first = true;
    do {
        const std::size_t size = std::min<std::size_t>(chunk_input, packed - at);
        const bool last = at + size >= packed;
        out += "\x1b_G";
        if (first) {
            // 1. transmit and show 2. 24-bit RGB of width s and height v 3. zlib 4. image 1
            // 5. no answers 6. cursor left where it is
            out += "a=T,f=24,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                   ",o=z,i=1,q=2,C=1,";
        }
        out += last ? "m=0,q=2;" : "m=1,q=2;";
        append_base64(kitty.compressed.data() + at, size, out);
        out += "\x1b\\";
        at += size;
        first = false;
    } while (at < packed);
    return true;
}

}  // namespace

bool kitty_encode_image(const unsigned char* pixels, int width, int height, int stride,
                        std::uint16_t, std::string& out) {
    const std::size_t size_before = out.size();
    try {
        if (encode(pixels, width, height, stride, out)) return true;
    } catch (const std::bad_alloc&) {
    }
    out.resize(size_before);
    return false;
}

void kitty_release() {
    kitty = KittyBuffers{};
}

const ImageProtocol kitty_protocol = {
    .append_image = kitty_encode_image,
    .release = kitty_release,
    .erase = kitty_delete_images,
};
