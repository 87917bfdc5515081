// The picture in the README is what the current build draws.
#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

TEST(ReadmePicture, MatchesWhatTheBuildDrawsNow) {
    TempDir dir;
    std::string fresh = (dir.path() / "cities.png").string();
    RunOptions render;
    render.env = {{"ORBEL_PNG", orbel_program_path("orbel-png")}};
    RunResult r = run_program(
        "/bin/bash", {ORBEL_SOURCE_DIR "/scripts/render-readme-picture.sh", fresh}, render);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // ImageMagick's compare prints the number of differing pixels on the error stream.
    RunResult cmp = run_program(
        "/usr/bin/compare", {"-metric", "AE", fresh, ORBEL_SOURCE_DIR "/doc/cities.png", "null:"});
    EXPECT_EQ(cmp.err, "0") << "run scripts/render-readme-picture.sh to renew doc/cities.png";
    // The plot area, 1000 by 781 pixels: wide enough to read the labels.
    RunResult size = run_program("/usr/bin/identify", {"-format", "%w %h", fresh});
    EXPECT_EQ(size.out, "1000 781");
}

}  // namespace
