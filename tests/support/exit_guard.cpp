// Linked into every test program: a test that ends the whole program with a normal exit (the
// code under test calls std::exit, for instance through the end of a run) would otherwise make
// the program stop with status 0, and the test and all after it would count as passed. Inside a
// death test's child process, or any child process a test forks itself, an exit is what the test
// expects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

const pid_t test_program = ::getpid();

void fail_on_exit_inside_a_test() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test && ::getpid() == test_program && !::testing::internal::InDeathTestChild()) {
        std::fprintf(stderr, "\n%s.%s ended the test program by calling exit\n",
                     test->test_suite_name(), test->name());
        std::_Exit(1);
    }
}

const bool registered = (std::atexit(fail_on_exit_inside_a_test), true);

}  // namespace
