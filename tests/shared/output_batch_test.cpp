// The output batch writes exactly what printf would: numbers of every length and sign, pairs
// with their texts, and batches that fill up and go to the stream in pieces.
#include "drivers/shared/output_batch.h"

#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string digits_of(long value) {
    char text[24];
    return std::string(text, batch_digits(text, value));
}

std::string printed(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

TEST(OutputBatch, DigitsAreThoseOfPrintf) {
    for (long v = -20000; v <= 20000; ++v)
        ASSERT_EQ(digits_of(v), printed(v)) << v;
    for (long v : {99999L, 100000L, 123456789L, 1000000000000L, LONG_MAX, LONG_MIN, LONG_MIN + 1})
        EXPECT_EQ(digits_of(v), printed(v)) << v;
}

TEST(OutputBatch, PairsReachTheStreamWholeAndInOrder) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    OutputBatch batch;
    batch.out = file;
    std::string expected;
    // Enough pairs to fill the batch several times, across the boundary at every offset.
    for (int i = 0; i < 3000; ++i) {
        const int x = i * 7 - 9000, y = 40000 - i * 13;
        batch_pair(batch, i % 2 ? "MAP " : "", x, y, i % 3 ? ";" : ";\n");
        expected += (i % 2 ? "MAP " : "") + std::to_string(x) + "," + std::to_string(y) +
                    (i % 3 ? ";" : ";\n");
        if (i % 500 == 0) {
            batch_put(batch, "SPD 3;\n");
            expected += "SPD 3;\n";
        }
    }
    batch_flush(batch);
    std::rewind(file);
    std::string written;
    for (int c; (c = std::fgetc(file)) != EOF;)
        written.push_back(static_cast<char>(c));
    std::fclose(file);
    EXPECT_EQ(written, expected);
}

}  // namespace
