// The environment variables that choose how much data is kept and how it is read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"

namespace {

// A limit variable: digits only (a sign, a blank, an exponent or an empty value is refused), a
// positive value not above no_limit, or "none". Unset leaves `limit` as it is.
void read_limit(const char* name, long& limit) {
    const char* value = std::getenv(name);
    if (value == nullptr) return;
    if (std::strcmp(value, "none") == 0) {
        limit = no_limit;
        return;
    }
    long n = 0;
    bool good = *value != '\0';
    for (const char* p = value; good && *p != '\0'; ++p) {
        good = *p >= '0' && *p <= '9' && n <= (no_limit - (*p - '0')) / 10;
        if (good) n = n * 10 + (*p - '0');
    }
    if (good && n > 0) {
        limit = n;
        return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s=%s: the value must be a positive whole number or none\n", name, value);
    std::exit(1);
}

void read_layout() {
    const char* value = std::getenv("ORBEL_DATA");
    if (value == nullptr || std::strcmp(value, "seed") == 0) {
        app.data_layout = DataLayout::seed;
    } else if (std::strcmp(value, "columns") == 0) {
        app.data_layout = DataLayout::columns;
    } else {
        std::fflush(stdout);
        std::fprintf(stderr, "ORBEL_DATA=%s: the value must be seed or columns\n", value);
        std::exit(1);
    }
}

}  // namespace

void read_environment() {
    read_limit("ORBEL_MAX_POINTS", app.point_limit);
    read_limit("ORBEL_MAX_LABELS", app.label_limit);
    read_layout();
}
