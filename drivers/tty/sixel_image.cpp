// The sixel encoder: pixels to colour registers here, registers to sixel bytes by libsixel.
#include "drivers/tty/sixel_image.h"

#include <sixel.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/shared/palette.h"

namespace {

constexpr int blend_steps = 15;          // shades of each palette colour, itself included
constexpr int cache_size = 1 << 12;      // remembered pixel values, direct-mapped
constexpr std::uint32_t no_pixel = ~0u;  // an empty cache slot: no pixel has the top byte set

// The encoder's one state record, kept from picture to picture.
struct SixelState {
    bool palette_ready = false;
    std::array<unsigned char, 3 * sixel_register_count> registers{};  // r, g, b of each
    std::array<std::uint32_t, cache_size> cache_pixel{};              // 0x00RRGGBB, or no_pixel
    std::array<unsigned char, cache_size> cache_register{};
    std::vector<unsigned char> indexed;  // one register number per pixel, row by row
    sixel_dither_t* dither = nullptr;
};

SixelState sixel;

// Register 0 is white; colour c's shade k (1..15, 15 the colour itself) is register
// 1 + 15 c + (k - 1).
void make_palette() {
    auto& r = sixel.registers;
    r[0] = r[1] = r[2] = 255;
    for (int c = 0; c < palette_color_count; ++c) {
        const PaletteColor& p = palette_color(static_cast<std::int16_t>(c));
        const int channel[3] = {p.red, p.green, p.blue};
        for (int k = 1; k <= blend_steps; ++k) {
            const int index = 1 + c * blend_steps + (k - 1);
            for (int i = 0; i < 3; ++i)
                r[static_cast<std::size_t>(3 * index + i)] = static_cast<unsigned char>(
                    (255 * (blend_steps - k) + channel[i] * k + blend_steps / 2) / blend_steps);
        }
    }
    sixel.cache_pixel.fill(no_pixel);
    sixel.palette_ready = true;
}

unsigned char nearest_register(std::uint32_t pixel) {
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    const int green = static_cast<int>((pixel >> 8) & 0xFF);
    const int blue = static_cast<int>(pixel & 0xFF);
    int best = 0;
    long best_distance = -1;
    for (int index = 0; index < sixel_register_count; ++index) {
        const unsigned char* r = &sixel.registers[static_cast<std::size_t>(3 * index)];
        const long dr = red - r[0], dg = green - r[1], db = blue - r[2];
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
            if (distance == 0) break;
        }
    }
    return static_cast<unsigned char>(best);
}

unsigned char register_of(std::uint32_t pixel) {
    pixel &= 0xFFFFFF;
    if (pixel == 0xFFFFFF) return 0;
    const std::uint32_t slot = (pixel ^ (pixel >> 12) ^ (pixel >> 7)) & (cache_size - 1);
    if (sixel.cache_pixel[slot] != pixel) {
        sixel.cache_pixel[slot] = pixel;
        sixel.cache_register[slot] = nearest_register(pixel);
    }
    return sixel.cache_register[slot];
}

int append_to_string(char* data, int size, void* out) {
    static_cast<std::string*>(out)->append(data, static_cast<std::size_t>(size));
    return 0;
}

}  // namespace

int sixel_register_of_color(int color) {
    return 1 + color * blend_steps + (blend_steps - 1);
}

bool sixel_encode_image(const unsigned char* pixels, int width, int height, int stride,
                        std::string& out) {
    if (width <= 0 || height <= 0) return true;
    if (!sixel.palette_ready) make_palette();
    if (sixel.dither == nullptr) {
        if (SIXEL_FAILED(sixel_dither_new(&sixel.dither, sixel_register_count, nullptr))) {
            sixel.dither = nullptr;
            return false;
        }
        sixel_dither_set_palette(sixel.dither, sixel.registers.data());
        sixel_dither_set_pixelformat(sixel.dither, SIXEL_PIXELFORMAT_PAL8);
        sixel_dither_set_diffusion_type(sixel.dither, SIXEL_DIFFUSE_NONE);
    }

    sixel.indexed.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    unsigned char* to = sixel.indexed.data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + 4 * static_cast<std::size_t>(x), sizeof pixel);
            *to++ = register_of(pixel);
        }
    }

    const std::size_t size_before = out.size();
    sixel_output_t* output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, append_to_string, &out, nullptr))) return false;
    sixel_output_set_8bit_availability(output, 0);
    sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
    const SIXELSTATUS status =
        sixel_encode(sixel.indexed.data(), width, height, 8, sixel.dither, output);
    sixel_output_unref(output);
    if (SIXEL_FAILED(status)) {
        out.resize(size_before);
        return false;
    }
    return true;
}

void sixel_release() {
    if (sixel.dither) sixel_dither_unref(sixel.dither);
    sixel.dither = nullptr;
    sixel.indexed = {};
}
