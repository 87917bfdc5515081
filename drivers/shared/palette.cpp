#include "drivers/shared/palette.h"

#include <algorithm>

namespace {

// Black first, then strong hues and dark tones that are told apart easily and keep a contrast of
// at least 3:1 against a white page.
constexpr PaletteColor palette[palette_color_count] = {
    {"black", "#000000", 0x00, 0x00, 0x00},       //
    {"red", "#c00000", 0xc0, 0x00, 0x00},         //
    {"green", "#007a00", 0x00, 0x7a, 0x00},       //
    {"blue", "#0033cc", 0x00, 0x33, 0xcc},        //
    {"magenta", "#a000a0", 0xa0, 0x00, 0xa0},     //
    {"orange", "#b35c00", 0xb3, 0x5c, 0x00},      //
    {"teal", "#007b7b", 0x00, 0x7b, 0x7b},        //
    {"grey", "#595959", 0x59, 0x59, 0x59},        //
    {"maroon", "#800000", 0x80, 0x00, 0x00},      //
    {"olive", "#4d6b00", 0x4d, 0x6b, 0x00},       //
    {"navy", "#000080", 0x00, 0x00, 0x80},        //
    {"violet", "#6a2c91", 0x6a, 0x2c, 0x91},      //
    {"rose", "#d1006f", 0xd1, 0x00, 0x6f},        //
    {"brown", "#7a4b1e", 0x7a, 0x4b, 0x1e},       //
    {"steel blue", "#2f6f9f", 0x2f, 0x6f, 0x9f},  //
    {"dark gold", "#8f7a00", 0x8f, 0x7a, 0x00},   //
};

}  // namespace

const PaletteColor& palette_color(std::int16_t color) {
    return palette[std::clamp<int>(color, 0, palette_color_count - 1)];
}
