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

// The pixels of the surface as the encoder reads them: 32-bit premultiplied values, row by row.
struct SurfacePixels {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next
    const unsigned char* data = nullptr;
    bool has_alpha = false;  // ARGB32; RGB24 leaves the top byte of a pixel undefined

    const std::uint32_t* row(int y) const {
        return reinterpret_cast<const std::uint32_t*>(data +
                                                      static_cast<std::ptrdiff_t>(y) * stride);
    }
    std::size_t count() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// The surface's pixels, or false when it is not of a format the encoder takes or holds none.
bool surface_pixels(cairo_surface_t* surface, SurfacePixels& pixels) {
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    pixels.data = cairo_image_surface_get_data(surface);
    pixels.has_alpha = format == CAIRO_FORMAT_ARGB32;
    return pixels.data && pixels.width > 0 && pixels.height > 0;
}

// Indexed when the picture has at most palette_max pixel values: one pass that maps every pixel
// to its palette index in `table` and stops at the first value beyond them. The indices, one byte
// a pixel; null when the picture has more values or the memory for them cannot be had.
std::unique_ptr<std::uint8_t[]> palette_indices(const SurfacePixels& pixels, ColorTable& table) {
    const std::uint32_t mask = pixels.has_alpha ? 0xffffffffu : 0x00ffffffu;
    // Not cleared: every byte is written before it is read.
    std::unique_ptr<std::uint8_t[]> indices(new (std::nothrow) std::uint8_t[pixels.count()]);
    if (!indices) return indices;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint32_t* row = pixels.row(y);
        std::uint8_t* dst = indices.get() + static_cast<std::size_t>(y) * pixels.width;
        std::uint32_t last = ~row[0] & mask;
        std::uint8_t last_index = 0;
        for (int x = 0; x < pixels.width; ++x) {
            std::uint32_t pixel = row[x] & mask;
            if (pixel != last) {
                int index = table.find_or_add(pixel);
                if (index < 0) return nullptr;
                last = pixel;
                last_index = static_cast<std::uint8_t>(index);
            }
            dst[x] = last_index;
        }
    }
    return indices;
}

// True when no pixel is partly or wholly transparent (always so without an alpha channel).
bool all_opaque(const SurfacePixels& pixels) {
    for (int y = 0; y < pixels.height && pixels.has_alpha; ++y) {
        const std::uint32_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            if ((row[x] >> 24) != 255) return false;
        }
    }
    return true;
}

// The image header, and for an indexed image its palette with the transparency of its entries.
void set_header(spng_ctx* ctx, const SurfacePixels& pixels, const ColorTable* palette,
                bool opaque) {
    spng_ihdr ihdr = {};
    ihdr.width = static_cast<std::uint32_t>(pixels.width);
    ihdr.height = static_cast<std::uint32_t>(pixels.height);
    ihdr.bit_depth = 8;
    if (palette == nullptr) {
        ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        spng_set_ihdr(ctx, &ihdr);
        return;
    }
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx, &ihdr);
    spng_plte plte = {};
    spng_trns trns = {};
    plte.n_entries = static_cast<std::uint32_t>(palette->count);
    for (int i = 0; i < palette->count; ++i) {
        Rgba c = straight(palette->colors[i], pixels.has_alpha);
        plte.entries[i] = {c.r, c.g, c.b, 0};
        trns.type3_alpha[i] = c.a;
        if (c.a != 255) trns.n_type3_entries = static_cast<std::uint32_t>(i + 1);
    }
    spng_set_plte(ctx, &plte);
    if (trns.n_type3_entries) spng_set_trns(ctx, &trns);
}

// The texts of the title and program chunks; they stay with the caller until the stream is made.
struct TextChunks {
    std::string title;
    std::string software;
    spng_text texts[2] = {};
};

// 1. the resolution in pixels per metre 2. sRGB, perceptual intent 3. title and program
void set_metadata(spng_ctx* ctx, const PngMetadata& metadata, TextChunks& chunks) {
    const auto per_metre = static_cast<std::uint32_t>(std::lround(metadata.resolution / 0.0254));
    spng_phys phys = {per_metre, per_metre, 1};
    spng_set_phys(ctx, &phys);
    spng_set_srgb(ctx, 0);
    spng_text* texts = chunks.texts;
    std::string& title = chunks.title;
    std::string& software = chunks.software;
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
}

// Chosen by measurement on the 1200 by 938 pixel plots of bench/png-pdf-speed.sh, whose pictures
// are mostly white runs and thin antialiased lines: rows without a filter compress best and cost
// no filter search. An indexed image (the helix: 1.1 MB of indices) takes zlib's run-length
// strategy, matches at distance 1 only, which is much faster than level 4 and its file smaller
// than that of level 1. A true colour image (the cities: 3.4 MB of RGB) repeats at distance 3,
// which that strategy misses; there zlib level 4, the lowest with lazy matching, is the lowest
// whose files are no larger than those of cairo's own encoder (libpng, adaptive filters, level 6).
void set_compression(spng_ctx* ctx, bool indexed) {
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    if (indexed) {
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    } else {
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 4);
    }
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
}

// A true colour image row by row, so that no second copy of the image is made: the colour bytes
// as they are when opaque, else un-premultiplied with their alpha. An spng error code, 0 when
// all went well.
int encode_true_color(spng_ctx* ctx, const SurfacePixels& pixels, bool opaque) {
    const int channels = opaque ? 3 : 4;
    const std::size_t row_bytes = static_cast<std::size_t>(pixels.width) * channels;
    std::unique_ptr<std::uint8_t[]> line(new (std::nothrow) std::uint8_t[row_bytes]);
    int error = line ? spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                                         SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)
                     : SPNG_EMEM;
    for (int y = 0; y < pixels.height && error == 0; ++y) {
        const std::uint32_t* row = pixels.row(y);
        std::uint8_t* dst = line.get();
        if (opaque) {
            for (int x = 0; x < pixels.width; ++x, dst += 3) {
                const std::uint32_t pixel = row[x];
                dst[0] = static_cast<std::uint8_t>(pixel >> 16);
                dst[1] = static_cast<std::uint8_t>(pixel >> 8);
                dst[2] = static_cast<std::uint8_t>(pixel);
            }
        } else {
            for (int x = 0; x < pixels.width; ++x, dst += 4) {
                Rgba c = straight(row[x], true);
                dst[0] = c.r;
                dst[1] = c.g;
                dst[2] = c.b;
                dst[3] = c.a;
            }
        }
        error = spng_encode_row(ctx, line.get(), row_bytes);
        if (error == SPNG_EOI) error = 0;
    }
    return error;
}

// The stream written at once: it is small beside the image, and one write is cheaper than one a
// row.
bool write_stream(spng_ctx* ctx, std::FILE* out) {
    int error = 0;
    std::size_t length = 0;
    void* png = spng_get_png_buffer(ctx, &length, &error);
    const bool written = png && error == 0 && std::fwrite(png, 1, length, out) == length;
    std::free(png);
    return written;
}

}  // namespace

bool png_encode_surface(cairo_surface_t* surface, const PngMetadata& metadata, std::FILE* out) {
    SurfacePixels pixels;
    if (!surface_pixels(surface, pixels)) return false;
    std::unique_ptr<ColorTable> table(new (std::nothrow) ColorTable());
    if (!table) return false;
    const std::unique_ptr<std::uint8_t[]> indices = palette_indices(pixels, *table);
    const bool indexed = indices != nullptr;
    const bool opaque = indexed || all_opaque(pixels);

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) return false;
    set_header(ctx, pixels, indexed ? table.get() : nullptr, opaque);
    TextChunks chunks;
    set_metadata(ctx, metadata, chunks);
    set_compression(ctx, indexed);
    const int error = indexed ? spng_encode_image(ctx, indices.get(), pixels.count(), SPNG_FMT_PNG,
                                                  SPNG_ENCODE_FINALIZE)
                              : encode_true_color(ctx, pixels, opaque);
    const bool written = error == 0 && write_stream(ctx, out);
    spng_ctx_free(ctx);
    return written;
}
