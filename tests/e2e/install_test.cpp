// Installing into a prefix gives working executables and the manual page.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"

namespace {

TEST(Install, PutsTheExecutablesAndTheManualUnderThePrefix) {
    TempDir prefix;
    RunResult install = run_program(
        ORBEL_CMAKE_COMMAND, {"--install", ORBEL_BINARY_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* page : {"orbel.1", "orbel-ps.1", "orbel-hp.1"})
        EXPECT_TRUE(std::filesystem::exists(prefix.path() / "share/man/man1" / page)) << page;

    RunResult usage = run_program((prefix.path() / "bin/orbel-ps").string(), {"?"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind("ORBEL   version 1.03, interface 1.46 for PostScript \n", 0), 0u)
        << usage.out;
}

TEST(Manual, RendersWithoutWarnings) {
    RunResult r =
        run_program("/bin/sh", {"-c", "groff -ww -z -man " ORBEL_SOURCE_DIR "/doc/orbel.1 2>&1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

}  // namespace
