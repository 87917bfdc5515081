// The test decoder of the DMP command stream: strokes only with the pen down, origin commands
// apart from moves, texts up to the terminator, and anything unknown reported.
#include <gtest/gtest.h>

#include "tests/support/dmp_decode.h"

namespace {

TEST(DmpDecode, ReadsStrokesTextsAndSettings) {
    DmpDecoded d = dmp_decode(
        "\r\n\r\n\r\n;: EC5 V8 A 0,40 O @;: V4 299,224 O ET5f "
        "P2 L3 10,0 D 20,0 30,5 U 40,40 S12 a b_ U 1,1 D 2,2 P0@");
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.velocities, (std::vector<int>{8, 4}));
    EXPECT_EQ(d.origins, (std::vector<std::pair<int, int>>{{0, 40}, {299, 224}}));
    ASSERT_EQ(d.strokes.size(), 3U);
    EXPECT_EQ(d.strokes[0].x0, 10);
    EXPECT_EQ(d.strokes[1].x1, 30);
    EXPECT_EQ(d.strokes[1].y1, 5);
    EXPECT_EQ(d.strokes[2].x0, 1);
    EXPECT_EQ(d.strokes[0].pen, 2);
    EXPECT_EQ(d.strokes[0].line_type, '3');
    ASSERT_EQ(d.labels.size(), 1U);
    EXPECT_EQ(d.labels[0].x, 40);
    EXPECT_EQ(d.labels[0].size, "2 ");
    EXPECT_EQ(d.labels[0].text, "a b");
    EXPECT_TRUE(d.ended);

    Picture p = dmp_picture(d, 100, 50);
    EXPECT_DOUBLE_EQ(p.segments[1].y1, 0.1);
    EXPECT_DOUBLE_EQ(p.texts[0].y, 0.8);
}

TEST(DmpDecode, ReportsWhatItCannotRead) {
    for (const char* bad : {"X", "1,2,3", "S12 abc", "D 1,1 S12 a_ U D 2,2", ";"}) {
        EXPECT_NE(dmp_decode(bad).error, "") << bad;
    }
    EXPECT_FALSE(dmp_decode("P0@ 1,1").ended);
}

}  // namespace
