// A batch of output bytes for the drivers whose commands are many and short (a PostScript lineto,
// an SVG path point): the commands are formatted into the batch and handed to the output stream
// with one fwrite when the batch is full, instead of one formatted write each. The stream sees
// the same bytes in the same order; only the calls that carry them are fewer.
//
// The batch must be flushed before anything else is written to its stream and before the stream
// is closed.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "device/output.h"

struct OutputBatch {
    std::FILE* out = nullptr;  // lent by the driver
    std::size_t used = 0;      // bytes collected in `bytes`
    char bytes[4096];
};

// Hands the collected bytes to batch.out (nothing when it is null) and empties the batch.
inline void batch_flush(OutputBatch& batch) {
    if (batch.used > 0 && batch.out != nullptr) std::fwrite(batch.bytes, 1, batch.used, batch.out);
    batch.used = 0;
}

// Flushes the batch and ends its driver's output stream `out` (the batch's own) with
// dev_close_output; both forget the stream.
inline void batch_close_output(OutputBatch& batch, std::FILE*& out) {
    batch_flush(batch);
    dev_close_output(out);
    batch.out = nullptr;
    out = nullptr;
}

// Room for at least n bytes (n at most sizeof batch.bytes) at the end of the batch; the caller
// writes into it and keeps what it wrote with batch_commit.
inline char* batch_room(OutputBatch& batch, std::size_t n) {
    if (sizeof batch.bytes - batch.used < n) batch_flush(batch);
    return batch.bytes + batch.used;
}

// Keeps the bytes written into the room from batch_room, up to `end`.
inline void batch_commit(OutputBatch& batch, const char* end) {
    batch.used = static_cast<std::size_t>(end - batch.bytes);
}

// Appends n bytes of any length.
inline void batch_put(OutputBatch& batch, const char* text, std::size_t n) {
    if (n > sizeof batch.bytes) {
        batch_flush(batch);
        if (batch.out != nullptr) std::fwrite(text, 1, n, batch.out);
        return;
    }
    char* p = batch_room(batch, n);
    std::memcpy(p, text, n);
    batch_commit(batch, p + n);
}

// Appends a text; with a literal, where the call is inlined, its length is known when compiling.
inline void batch_put(OutputBatch& batch, std::string_view text) {
    batch_put(batch, text.data(), text.size());
}

// Writes the decimal digits of `value` (with a "-" when negative) at p, which has room for 20
// characters; returns the end. Device coordinates have at most five digits: those are written
// two at a time from a table, longer numbers by std::to_chars.
inline char* batch_digits(char* p, long value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    if (value < 0) *p++ = '-';
    const unsigned long u =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    if (u >= 10000) return std::to_chars(p, p + 20, u).ptr;
    // Four digits at most: 32-bit arithmetic, the length first, then the digits from the right.
    const auto v = static_cast<unsigned>(u);
    const int length = v < 100 ? (v < 10 ? 1 : 2) : (v < 1000 ? 3 : 4);
    char* const end = p + length;
    if (length >= 3) {
        std::memcpy(end - 2, pairs + 2 * (v % 100), 2);
        const unsigned high = v / 100;
        if (length == 4) {
            std::memcpy(p, pairs + 2 * high, 2);
        } else {
            *p = static_cast<char>('0' + high);
        }
    } else if (length == 2) {
        std::memcpy(p, pairs + 2 * v, 2);
    } else {
        *p = static_cast<char>('0' + v);
    }
    return end;
}

// Appends before, x, ",", y and after, as "<before>%ld,%ld<after>" would: the coordinate pair of
// a move or a draw. With literal texts the whole append is a few stores.
inline void batch_pair(OutputBatch& batch, std::string_view before, long x, long y,
                       std::string_view after) {
    char* p = batch_room(batch, before.size() + 2 * 20 + 1 + after.size());
    std::memcpy(p, before.data(), before.size());
    p = batch_digits(p + before.size(), x);
    *p++ = ',';
    p = batch_digits(p, y);
    std::memcpy(p, after.data(), after.size());
    batch_commit(batch, p + after.size());
}
