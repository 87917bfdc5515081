// The key source a driver may install in place of the terminal.
#include "device/key_source.h"

namespace {

const KeySource* installed_source = nullptr;

}  // namespace

void keyboard_use_source(const KeySource* source) {
    installed_source = source;
}

const KeySource* keyboard_source() {
    return installed_source;
}

bool keyboard_take_move(ViewMove* move) {
    if (installed_source == nullptr || installed_source->take_move == nullptr) return false;
    return installed_source->take_move(move);
}
