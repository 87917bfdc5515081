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

constexpr int register_max = 1 + palette_color_count * blend_steps;

// The encoder's one state record, kept from picture to picture.
struct SixelState {
    std::uint16_t colors = 0;  // the palette colours that `registers` holds
    int register_count = 0;
    std::array<unsigned char, 3 * register_max> registers{};  // r, g, b of each
    std::array<std::uint32_t, cache_size> cache_pixel{};      // 0x00RRGGBB, or no_pixel
    std::array<unsigned char, cache_size> cache_register{};
    std::vector<unsigned char> indexed;  // one register number per pixel, row by row
};

SixelState sixel;

// Register 0 is white, then the shades of each colour of `colors` in turn, the lightest first.
void make_registers(std::uint16_t colors) {
    auto& r = sixel.registers;
    r[0] = r[1] = r[2] = 255;
    int index = 1;
    for (int c = 0; c < palette_color_count; ++c) {
        if ((colors & (1u << c)) == 0) continue;
        const PaletteColor& p = palette_color(static_cast<std::int16_t>(c));
        const int channel[3] = {p.red, p.green, p.blue};
        for (int k = 1; k <= blend_steps; ++k, ++index) {
            for (int i = 0; i < 3; ++i)
                r[static_cast<std::size_t>(3 * index + i)] = static_cast<unsigned char>(
                    (255 * (blend_steps - k) + channel[i] * k + blend_steps / 2) / blend_steps);
        }
    }
    sixel.register_count = index;
    sixel.colors = colors;
    sixel.cache_pixel.fill(no_pixel);
}

unsigned char nearest_register(std::uint32_t pixel) {
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    const int green = static_cast<int>((pixel >> 8) & 0xFF);
    const int blue = static_cast<int>(pixel & 0xFF);
    int best = 0;
    long best_distance = -1;
    for (int index = 0; index < sixel.register_count; ++index) {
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

bool sixel_encode_image(const unsigned char* pixels, int width, int height, int stride,
                        std::uint16_t colors, std::string& out) {
    if (width <= 0 || height <= 0) return true;
    if (sixel.register_count == 0 || colors != sixel.colors) make_registers(colors);

    // Each pixel's register; then only the registers in use are defined, numbered in the order
    // of their first use, since the encoder's work grows with the number of registers.
    sixel.indexed.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::array<int, register_max> compact;
    compact.fill(-1);
    std::array<unsigned char, 3 * register_max> used{};
    int used_count = 0;
    unsigned char* to = sixel.indexed.data();
    int last_register = -1, last_compact = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + 4 * static_cast<std::size_t>(x), sizeof pixel);
            const int r = register_of(pixel);
            if (r != last_register) {
                if (compact[static_cast<std::size_t>(r)] < 0) {
                    compact[static_cast<std::size_t>(r)] = used_count;
                    std::memcpy(&used[static_cast<std::size_t>(3 * used_count)],
                                &sixel.registers[static_cast<std::size_t>(3 * r)], 3);
                    ++used_count;
                }
                last_register = r;
                last_compact = compact[static_cast<std::size_t>(r)];
            }
            *to++ = static_cast<unsigned char>(last_compact);
        }
    }

    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&dither, used_count, nullptr))) return false;
    sixel_dither_set_palette(dither, used.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);

    const std::size_t size_before = out.size();
    sixel_output_t* output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, append_to_string, &out, nullptr))) {
        sixel_dither_unref(dither);
        return false;
    }
    sixel_output_set_8bit_availability(output, 0);
    sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
    sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_FAST);
    const SIXELSTATUS status = sixel_encode(sixel.indexed.data(), width, height, 8, dither, output);
    sixel_output_unref(output);
    sixel_dither_unref(dither);
    if (SIXEL_FAILED(status)) {
        out.resize(size_before);
        return false;
    }
    return true;
}

void sixel_release() {
    sixel.indexed = {};
}

const ImageProtocol sixel_protocol = {
    .append_image = sixel_encode_image,
    .release = sixel_release,
    .erase = nullptr,  // the terminal's erasing takes the image with the text
};
