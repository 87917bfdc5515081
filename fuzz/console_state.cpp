// The console reader, compiled here so that its end-of-input flag can be cleared between inputs.
#include "device/console.cpp"

#include "fuzz/harness.h"

void fuzz_reset_console() {
    input_ended = false;
}
