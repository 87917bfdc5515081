// Input that never ends: once 3000 points are stored and one more data line has been seen, the
// rest is not read, so the run ends and says that data were left out; later data files are
// still opened, so a missing one still ends the run.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

const std::string left_out = "only the first 3000 points are plotted";

TEST(EndlessInput, EndlessStandardInputEndsTheDataAndTheDialogueTakesItsDefaults) {
    TempDir dir;
    RunOptions options = in_dir(dir.path());
    options.timeout_seconds = 30;
    options.env = {{"PLOT_PORT", "endless.ps"}};
    // yes's own complaint about the closed pipe (where SIGPIPE is ignored) is not the program's.
    RunResult r = run_program(
        "/bin/sh", {"-c", "yes '1 2 3' 2>/dev/null | \"$0\" -f", orbel_ps_path()}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.rfind(left_out, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(left_out, 1), std::string::npos) << "told once: " << r.err;
    PsDocument doc = ps_decode(dir.read("endless.ps"));
    EXPECT_EQ(doc.error, "");
    EXPECT_TRUE(doc.page_shown);
}

TEST(EndlessInput, EndlessDataFileEndsTheData) {
    TempDir dir;
    RunOptions options = in_dir(dir.path());
    options.timeout_seconds = 30;
    options.env = {{"PLOT_PORT", "random.ps"}};
    RunResult r = run_program(orbel_ps_path(), {"/dev/urandom", "-f"}, options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.rfind(left_out, 0), 0u) << r.err;
    EXPECT_TRUE(ps_decode(dir.read("random.ps")).page_shown);
}

TEST(EndlessInput, MissingFileAfterAFullOneStillEndsTheRun) {
    TempDir dir;
    std::string data;
    for (int i = 0; i < 3100; ++i)
        data += std::to_string(i % 7) + " 1 2\n";
    dir.write("full.dat", data);
    RunResult r = run_program(orbel_ps_path(), {"full.dat", "missing.dat"}, in_dir(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("file missing.dat not found\n"), std::string::npos) << r.out;
}

}  // namespace
