// Reading the DOS text streams of the printer and plotter drivers (DMP, LIPS 10, HP-GL), whose
// every line feed reaches the file as carriage return and line feed.
#pragma once

#include <string>

// Marks a line feed that came without its carriage return in the text from_dos_text gives.
inline constexpr const char* bare_line_feed_mark = "<LF without CR>";

// The text of a DOS text stream with each CR LF as LF. A line feed without its carriage return
// is kept, preceded by bare_line_feed_mark, so that a comparison with the expected text fails
// and shows where.
inline std::string from_dos_text(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += bare_line_feed_mark;
        text.push_back(bytes[i]);
    }
    return text;
}
