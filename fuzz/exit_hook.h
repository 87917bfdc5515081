// Included before every source of the fuzz build (-include): the program ends on errors with
// std::exit, which would end the fuzzer too. Here every exit of the code under test becomes
// orbel_fuzz_exit, which throws FuzzExit; the target catches it, so the stack unwinds with all
// destructors run (no leak) and the next input starts. Faults still abort the fuzzer.
#pragma once

#include <cstdlib>

struct FuzzExit {
    int status;
};

[[noreturn]] void orbel_fuzz_exit(int status);

namespace std {
using ::orbel_fuzz_exit;
}  // namespace std

#define exit orbel_fuzz_exit
