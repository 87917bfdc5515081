// The key names of the page and the keyboard bytes they stand for, row by row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/keyboard.h"
#include "drivers/web/web.h"

namespace {

// Checks how the web driver turns key names into keyboard bytes and how it queues posted input.
// The first two tests call web_key_bytes directly, with names it accepts and names it refuses. The
// last sends whole HTTP requests through the in-memory server, then compares what web_take_keys
// hands over. Keys without a character are written as a zero byte followed by a scan code, which
// pair builds with an explicit length because a C string would end at the zero.
std::string pair(int scan) {
    return std::string(1, '\0') + static_cast<char>(scan);
}

TEST(WebKeyNames, EachNameGivesTheKeyboardBytesOfItsKey) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // A character up to Latin-1 becomes one byte, so the two UTF-8 bytes c3 a9 give e9. Ctrl with
    // a letter of either case gives its place in the alphabet: e is 5, X is 24 (0x18). A
    // well-formed name with no key of its own is still accepted and gives the unknown scan code.
    const Row rows[] = {
        {"ArrowUp", pair(0x48)},
        {"ArrowDown", pair(0x50)},
        {"ArrowLeft", pair(0x4B)},
        {"ArrowRight", pair(0x4D)},
        {"Home", pair(0x47)},
        {"End", pair(0x4F)},
        {"PageUp", pair(0x49)},
        {"PageDown", pair(0x51)},
        {"Insert", pair(0x52)},
        {"Delete", pair(0x53)},
        {"ctrl+Home", pair(0x77)},
        {"ctrl+End", pair(0x75)},
        {"ctrl+ArrowRight", pair(0x74)},
        {"ctrl+ArrowLeft", pair(0x73)},
        {"F1", pair(0x3B)},
        {"F2", pair(0x3C)},
        {"F3", pair(0x3D)},
        {"F4", pair(0x3E)},
        {"F5", pair(0x3F)},
        {"F6", pair(0x40)},
        {"F7", pair(0x41)},
        {"F8", pair(0x42)},
        {"F9", pair(0x43)},
        {"F10", pair(0x44)},
        {"Enter", "\r"},
        {"Escape", "\x1b"},
        {"Tab", "\t"},
        {"Backspace", "\b"},
        {"Q", "Q"},
        {"q", "q"},
        {"?", "?"},
        {"+", "+"},
        {"-", "-"},
        {" ", " "},
        {"\xc3\xa9", "\xe9"},
        {"ctrl+e", "\x05"},
        {"ctrl+X", "\x18"},
        {"ctrl+d", "\x04"},
        {"ctrl+S", "\x13"},
        {"F11", pair(keyboard_unknown_scan)},
        {"ContextMenu", pair(keyboard_unknown_scan)},
        {"\xe2\x82\xac", pair(keyboard_unknown_scan)},  // a character beyond Latin-1
        {"ctrl+1", pair(keyboard_unknown_scan)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes;
        EXPECT_TRUE(web_key_bytes(row.name, bytes));
        EXPECT_EQ(bytes, row.bytes);
    }
}

TEST(WebKeyNames, MalformedNamesAreRefused) {
    // Among these are a lone lead byte (c3), an overlong zero (c0 80), a UTF-16 surrogate (ed a0
    // 80) and ff, none of them valid UTF-8.
    for (const std::string& name :
         {std::string(), std::string(33, 'x'), std::string("Q\n"), std::string(1, '\0'),
          std::string("\x7f"), std::string("\xc3"), std::string("\xc0\x80"),
          std::string("\xed\xa0\x80"), std::string("\xff")}) {
        // Filled beforehand so that the test shows a refusal empties the output.
        std::string bytes = "left over";
        EXPECT_FALSE(web_key_bytes(name, bytes)) << name;
        EXPECT_EQ(bytes, "");
    }
}

// Moves that come while the program draws are joined into the one waiting last, so they never
// pile up and are never dropped; a key between them keeps its place, and a zoom joins a zoom.
TEST(WebMoves, MovesWaitingAreJoinedKeysKeepTheirPlace) {
    const std::string token(64, 'a');
    web_serve_in_memory(token, 8080);
    auto post = [&](const char* path, const std::string& body) {
        const std::string request =
            std::string("POST ") + path + "?token=" + token +
            " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        // "HTTP/1.1 " takes nine characters, so the three status digits start at index 9.
        const std::string answer = web_answer_in_memory(request);
        return std::atoi(answer.substr(9, 3).c_str());
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(post("/move", "1.5 0.25 1"), 204) << i;
    EXPECT_EQ(post("/key", "ArrowUp"), 204);
    EXPECT_EQ(post("/move", "0 0 2"), 204);
    EXPECT_EQ(post("/move", "0 0 1.5"), 204);
    EXPECT_EQ(post("/move", "3 0 1"), 204);
    const std::string move = pair(0xFE);
    // The twenty turns leave one entry, the arrow key one, the zooms 2 and 1.5 one together, and
    // the last turn its own, since it does not join a zoom.
    EXPECT_EQ(web_take_keys(), (std::vector<std::string>{move, pair(0x48), move, move}));
}

}  // namespace
