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

inline void batch_put(OutputBatch& batch, const char* text) {
    batch_put(batch, text, std::strlen(text));
}

// Writes the decimal digits of `value` (with a "-" when negative) at p, which has room for 20
// characters; returns the end.
inline char* batch_digits(char* p, long value) {
    return std::to_chars(p, p + 20, value).ptr;
}
