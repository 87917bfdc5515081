// scripts/ensure-packages.sh waits while another program holds the package manager's lock, and
// gives up when the lock stays held longer than it waits. The package tools are stand-ins on the
// PATH: dpkg-query finds no package installed, id says root, and apt-get fails as apt-get does
// when the lock is held ("Could not get lock ...") for as many tries as the test says, then
// succeeds; so the machine's own package manager is never touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace {

struct LockCase {
    const char* what;
    int held_tries;     // apt-get calls that fail on the lock before one succeeds
    const char* wait;   // ORBEL_APT_LOCK_WAIT, seconds
    int status;         // of the script
    bool told_waiting;  // "waiting for the package manager's lock" on the error stream
};

TEST(EnsurePackages, WaitsForThePackageManagersLockAndGivesUpAfterItsLimit) {
    const LockCase cases[] = {
        {"free at once", 0, "180", 0, false},
        {"held for three tries", 3, "180", 0, true},
        {"held longer than the wait", 1000, "1", 1, true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path bin = dir.path() / "bin";
        std::filesystem::create_directory(bin);
        auto tool = [&](const std::string& name, const std::string& body) {
            dir.write("bin/" + name, "#!/bin/sh\n" + body);
            std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
        };
        tool("dpkg-query", "exit 1\n");
        tool("id", "echo 0\n");
        // Each call counts itself in a file; a call past held_tries succeeds.
        tool("apt-get", "n=$(cat '" + (dir.path() / "tries").string() +
                            "' 2>/dev/null || echo 0)\n"
                            "echo $((n + 1)) > '" +
                            (dir.path() / "tries").string() +
                            "'\n"
                            "echo \"$@\" >> '" +
                            (dir.path() / "calls").string() + "'\n" + "if [ $n -lt " +
                            std::to_string(c.held_tries) +
                            " ]; then\n"
                            "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is "
                            "held by process 4242 (apt-get)' >&2\n"
                            "  exit 100\n"
                            "fi\n");
        RunOptions options;
        options.env = {{"PATH", bin.string() + ":" + std::getenv("PATH")},
                       {"ORBEL_APT_LOCK_WAIT", c.wait},
                       {"ORBEL_APT_LOCK_POLL", "0.05"}};
        options.timeout_seconds = 120;
        RunResult r = run_program(
            "/bin/bash",
            {"-c", "set -euo pipefail; source \"$0\"; ensure_packages some-package; echo done",
             ORBEL_SOURCE_DIR "/scripts/ensure-packages.sh"},
            options);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err.find("waiting for the package manager's lock") != std::string::npos,
                  c.told_waiting)
            << r.err;
        const std::string calls = dir.read("calls");
        if (c.status == 0) {
            EXPECT_NE(r.out.find("done"), std::string::npos);
            EXPECT_NE(calls.find("install -y -qq --no-install-recommends some-package"),
                      std::string::npos)
                << calls;
        } else {
            EXPECT_NE(r.err.find("apt-get could not install: some-package"), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("Could not get lock"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
