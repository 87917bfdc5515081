#include "device/config.h"

#include <cstdio>
#include <cstdlib>

// Placeholder until the reader is written: no file is ever found, the driver's defaults stand.
void cfg_read(const char*, const char*, cfg_param*, std::size_t) {}

void cfg_illegal(const std::string& token, const std::string& file_name) {
    std::fprintf(stderr, "illegal parameter %s in configuration file %s\n", token.c_str(),
                 file_name.c_str());
    std::exit(1);
}
