#include "drivers/shared/png_encode.h"

#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/shared/label_text.h"

namespace {

constexpr int palette_max = 256;
constexpr std::uint32_t slot_empty = 0;  // a transparent black pixel is stored as 1 + index

// The distinct pixel values of an image, up to palette_max, in the order they first appear; an
// open-addressing table of pixel value to palette index.
struct ColorTable {
    static constexpr std::size_t slots = 1024;  // a power of two, well above palette_max
    std::uint32_t key[slots] = {};
    std::uint16_t index_plus_one[slots] = {};
    std::uint32_t colors[palette_max] = {};
    int count = 0;

    // The palette index of `pixel`, added when new; -1 when the palette is full.
    int find_or_add(std::uint32_t pixel) {
        std::size_t h = (pixel * 2654435761u) >> 22;  // top 10 bits
        for (;; h = (h + 1) & (slots - 1)) {
            if (index_plus_one[h] == slot_empty) {
                if (count == palette_max) return -1;
                key[h] = pixel;
                colors[count] = pixel;
                index_plus_one[h] = static_cast<std::uint16_t>(++count);
                return count - 1;
            }
            if (key[h] == pixel) return index_plus_one[h] - 1;
        }
    }
};

// One channel of a premultiplied pixel back to straight colour, rounded as cairo's own PNG
// writer does.
std::uint8_t unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<std::uint8_t>((channel * 255 + alpha / 2) / alpha);
}

struct Rgba {
    std::uint8_t r, g, b, a;
};

inline Rgba straight(std::uint32_t pixel, bool has_alpha) {
    std::uint32_t a = has_alpha ? pixel >> 24 : 255;
    std::uint32_t r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    if (a == 255)
        return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                static_cast<std::uint8_t>(b), 255};
    return {unpremultiply(r, a), unpremultiply(g, a), unpremultiply(b, a),
            static_cast<std::uint8_t>(a)};
}

// The text as Latin-1, or false when it has a character beyond.
bool to_latin1(const std::string& utf8, std::string& latin1) {
    latin1.clear();
    for (char32_t c : label_code_points(utf8)) {
        if (c > 0xff) return false;
        latin1 += static_cast<char>(c);
    }
    return true;
}

}  // namespace

bool png_encode_surface(cairo_surface_t* surface, const PngMetadata& metadata, std::FILE* out) {
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0) return false;
    const bool has_alpha = format == CAIRO_FORMAT_ARGB32;
    auto row_of = [&](int y) {
        return reinterpret_cast<const std::uint32_t*>(data +
                                                      static_cast<std::ptrdiff_t>(y) * stride);
    };

    // Indexed when the picture has at most palette_max pixel values: one pass that maps every
    // pixel to its palette index and stops at the first value beyond them. The RGB24 format leaves
    // the top byte of a pixel undefined.
    const std::uint32_t mask = has_alpha ? 0xffffffffu : 0x00ffffffu;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto table = std::make_unique<ColorTable>();
    // Not cleared: every byte is written before it is read.
    std::unique_ptr<std::uint8_t[]> indices(new (std::nothrow) std::uint8_t[pixels]);
    bool indexed = indices != nullptr;
    for (int y = 0; y < height && indexed; ++y) {
        const std::uint32_t* row = row_of(y);
        std::uint8_t* dst = indices.get() + static_cast<std::size_t>(y) * width;
        std::uint32_t last = ~row[0] & mask;
        std::uint8_t last_index = 0;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = row[x] & mask;
            if (pixel != last) {
                int index = table->find_or_add(pixel);
                if (index < 0) {
                    indexed = false;
                    break;
                }
                last = pixel;
                last_index = static_cast<std::uint8_t>(index);
            }
            dst[x] = last_index;
        }
    }
    if (!indexed) indices.reset();
    bool opaque = true;
    for (int y = 0; y < height && has_alpha && opaque && !indexed; ++y) {
        const std::uint32_t* row = row_of(y);
        for (int x = 0; x < width; ++x) {
            if ((row[x] >> 24) != 255) {
                opaque = false;
                break;
            }
        }
    }

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) return false;

    spng_ihdr ihdr = {};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    const int channels = indexed ? 1 : opaque ? 3 : 4;
    if (indexed) {
        ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
        spng_set_ihdr(ctx, &ihdr);
        spng_plte plte = {};
        spng_trns trns = {};
        plte.n_entries = static_cast<std::uint32_t>(table->count);
        for (int i = 0; i < table->count; ++i) {
            Rgba c = straight(table->colors[i], has_alpha);
            plte.entries[i] = {c.r, c.g, c.b, 0};
            trns.type3_alpha[i] = c.a;
            if (c.a != 255) trns.n_type3_entries = static_cast<std::uint32_t>(i + 1);
        }
        spng_set_plte(ctx, &plte);
        if (trns.n_type3_entries) spng_set_trns(ctx, &trns);
    } else {
        ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        spng_set_ihdr(ctx, &ihdr);
    }
    // 1. the resolution in pixels per metre 2. sRGB, perceptual intent 3. title and program
    const auto per_metre = static_cast<std::uint32_t>(std::lround(metadata.resolution / 0.0254));
    spng_phys phys = {per_metre, per_metre, 1};
    spng_set_phys(ctx, &phys);
    spng_set_srgb(ctx, 0);
    std::string title, software;
    spng_text texts[2] = {};
    std::uint32_t text_count = 0;
    std::strcpy(texts[0].keyword, "Title");
    if (to_latin1(metadata.title, title)) {
        texts[0].type = SPNG_TEXT;
    } else {
        title = metadata.title;
        texts[0].type = SPNG_ITXT;
        texts[0].language_tag = const_cast<char*>("");
        texts[0].translated_keyword = const_cast<char*>("");
    }
    texts[0].text = title.data();
    texts[0].length = title.size();
    std::strcpy(texts[1].keyword, "Software");
    to_latin1(metadata.software, software);
    texts[1].type = SPNG_TEXT;
    texts[1].text = software.data();
    texts[1].length = software.size();
    // A chunk of empty text says nothing: the title only when there is one.
    if (title.empty()) {
        texts[0] = texts[1];
        text_count = software.empty() ? 0 : 1;
    } else {
        text_count = software.empty() ? 1 : 2;
    }
    if (text_count) spng_set_text(ctx, texts, text_count);

    // Chosen by measurement on the 1200 by 938 pixel plots of bench/png-pdf-speed.sh, whose
    // pictures are mostly white runs and thin antialiased lines: rows without a filter compress
    // best and cost no filter search. An indexed image (the helix: 1.1 MB of indices) takes zlib's
    // run-length strategy, matches at distance 1 only, which is much faster than level 4 and its
    // file smaller than that of level 1. A true colour image (the cities: 3.4 MB of RGB) repeats
    // at distance 3, which that strategy misses; there zlib level 4, the lowest with lazy
    // matching, is the lowest whose files are no larger than those of cairo's own encoder
    // (libpng, adaptive filters, level 6).
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    if (indexed) {
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    } else {
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 4);
    }
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);

    int error = 0;
    if (indexed) {
        error = spng_encode_image(ctx, indices.get(), pixels, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    } else {
        // Row by row, so that no second copy of the image is made.
        const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;
        std::vector<std::uint8_t> line(row_bytes);
        error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
        for (int y = 0; y < height && error == 0; ++y) {
            const std::uint32_t* row = row_of(y);
            std::uint8_t* dst = line.data();
            if (channels == 3) {
                // Opaque: the colour bytes as they are.
                for (int x = 0; x < width; ++x, dst += 3) {
                    const std::uint32_t pixel = row[x];
                    dst[0] = static_cast<std::uint8_t>(pixel >> 16);
                    dst[1] = static_cast<std::uint8_t>(pixel >> 8);
                    dst[2] = static_cast<std::uint8_t>(pixel);
                }
            } else {
                for (int x = 0; x < width; ++x, dst += 4) {
                    Rgba c = straight(row[x], true);
                    dst[0] = c.r;
                    dst[1] = c.g;
                    dst[2] = c.b;
                    dst[3] = c.a;
                }
            }
            error = spng_encode_row(ctx, line.data(), row_bytes);
            if (error == SPNG_EOI) error = 0;
        }
    }
    // The stream written at once: it is small beside the image, and one write is cheaper than one a
    // row.
    bool written = false;
    if (error == 0) {
        std::size_t length = 0;
        void* png = spng_get_png_buffer(ctx, &length, &error);
        written = png && error == 0 && std::fwrite(png, 1, length, out) == length;
        std::free(png);
    }
    spng_ctx_free(ctx);
    return written;
}
