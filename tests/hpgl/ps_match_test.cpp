// orbel-hp and orbel-ps draw the same picture of the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/hpgl_decode.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

// The PostScript default area is 8.0 by 6.25 inches; asked for the same size the plotter's
// area has the same shape, and both drivers start from the same height factor 0.72, so the two
// pictures coincide on their areas.
TEST(HpglMatchesPostScript, SamePictureAsPostScript) {
    TempDir dir;
    dir.write("alpha.dat", helix_data());
    RunResult hp =
        run_program(orbel_hp_path(), {"alpha.dat", "-f"}, in_dir(dir.path(), "\n\n8 6.25\n"));
    RunResult ps = run_program(orbel_ps_path(), {"alpha.dat", "-f"}, in_dir(dir.path()));
    ASSERT_EQ(hp.status, 0) << hp.out << hp.err;
    ASSERT_EQ(ps.status, 0) << ps.out << ps.err;

    HpglDecoded h = hpgl_decode(dir.read("alpha.hp"), {1499, 949, 7999, 6249});
    ASSERT_EQ(h.error, "");
    PsDocument p = ps_decode_file(dir.path() / "alpha.ps");
    ASSERT_EQ(p.error, "");
    ASSERT_FALSE(p.picture.segments.empty());
    std::string why;
    EXPECT_TRUE(pictures_match(h.picture, p.picture, 0.005, &why)) << why;
    ASSERT_EQ(h.picture.texts.size(), 1u);
    ASSERT_EQ(p.picture.texts.size(), 1u);
    EXPECT_EQ(h.picture.texts[0].text, "start");
    EXPECT_EQ(p.picture.texts[0].text, "start");
    EXPECT_NEAR(h.picture.texts[0].x, p.picture.texts[0].x, 0.005);
    EXPECT_NEAR(h.picture.texts[0].y, p.picture.texts[0].y, 0.005);
}

}  // namespace
