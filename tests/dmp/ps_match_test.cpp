// orbel-hi and orbel-ps draw the same picture of the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/dmp_decode.h"
#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

constexpr int area_width = 1599;  // the default 8.0 by 6.25 inches in units of 0.005 inch
constexpr int area_height = 1249;

// The DMP driver's initial height factor (0.648) makes its picture 0.9 times the PostScript
// one's (0.72) at the same scale factor, so the PostScript run is scaled by 0.9.
TEST(DmpMatchesPostScript, SamePictureAsPostScript) {
    TempDir dir;
    dir.write("alpha.dat", helix_data());
    RunResult hi = run_program(orbel_hi_path(), {"alpha.dat", "-f"}, in_dir(dir.path()));
    RunResult ps =
        run_program(orbel_ps_path(), {"alpha.dat", "-f", "-s", "0.9"}, in_dir(dir.path()));
    ASSERT_EQ(hi.status, 0) << hi.out << hi.err;
    ASSERT_EQ(ps.status, 0) << ps.out << ps.err;

    DmpDecoded d = dmp_decode(dir.read("alpha.hi"));
    ASSERT_EQ(d.error, "");
    PsDocument p = ps_decode_file(dir.path() / "alpha.ps");
    ASSERT_EQ(p.error, "");
    ASSERT_FALSE(p.picture.segments.empty());
    std::string why;
    EXPECT_TRUE(pictures_match(dmp_picture(d, area_width, area_height), p.picture, 0.005, &why))
        << why;
}

}  // namespace
