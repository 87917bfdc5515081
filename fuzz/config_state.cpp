// The configuration reader, compiled here so that a file left open by a run that ended with an
// illegal parameter is closed before the next input.
#include "device/config.cpp"

#include "fuzz/harness.h"

void fuzz_reset_config() {
    if (cfg.file != nullptr) std::fclose(cfg.file);
    cfg = ConfigReader{};
}
