// Asking the terminal: the answers read from the bytes a terminal sends, and the whole exchange
// on a pseudo-terminal that answers with and without sixel graphics, or never.
#include "drivers/tty/terminal_query.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

struct AnswerCase {
    const char* name;
    const char* bytes;
    bool complete, sixel;
    int width, height;
    int width_max = 0, height_max = 0;
    bool kitty = false;
};

class TerminalAnswersRead : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswersRead, FromTheBytes) {
    const AnswerCase& c = GetParam();
    TerminalAnswers answers;
    EXPECT_EQ(terminal_read_answers(c.bytes, answers), c.complete);
    EXPECT_EQ(answers.answered, c.complete);
    EXPECT_EQ(answers.sixel, c.sixel);
    EXPECT_EQ(answers.area_width, c.width);
    EXPECT_EQ(answers.area_height, c.height);
    EXPECT_EQ(answers.image_width_max, c.width_max);
    EXPECT_EQ(answers.image_height_max, c.height_max);
    EXPECT_EQ(answers.kitty, c.kitty);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalAnswersRead,
    ::testing::Values(
        AnswerCase{"Vt340", "\x1b[?63;1;2;4;6;9;15;22c", true, true, 0, 0},
        AnswerCase{"SixelFirst", "\x1b[?4;2c", true, true, 0, 0},
        AnswerCase{"Vt220", "\x1b[?62;1;2;6;9;15;22c", true, false, 0, 0},
        AnswerCase{"FourteenIsNotFour", "\x1b[?64;14;24;44c", true, false, 0, 0},
        AnswerCase{"Vt100", "\x1b[?1;2c", true, false, 0, 0},
        AnswerCase{"SizeThenAttributes", "\x1b[4;700;1000t\x1b[?63;4c", true, true, 1000, 700},
        AnswerCase{"KeysBefore", "a\x1b[A\x1b[4;480;640t\x1b[?62c", true, false, 640, 480},
        AnswerCase{"SizeOnly", "\x1b[4;480;640t", false, false, 640, 480},
        AnswerCase{"OtherWindowReport", "\x1b[8;40;100t\x1b[?1;2c", true, false, 0, 0},
        AnswerCase{"CutShort", "\x1b[?63;1;4", false, false, 0, 0},
        AnswerCase{"SecondaryAttributes", "\x1b[>41;379;0c", false, false, 0, 0},
        AnswerCase{"Nothing", "", false, false, 0, 0},
        AnswerCase{"LargestImage", "\x1b[?2;0;1000;1000S\x1b[?63;4c", true, true, 0, 0, 1000, 1000},
        AnswerCase{"LargestImageRefused", "\x1b[?2;3;0S\x1b[?63;4c", true, true, 0, 0, 0, 0},
        // kitty: the graphics query answered OK, attributes without sixel.
        AnswerCase{"Kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, 0, 0, 0, 0, true},
        AnswerCase{"KittyRefused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", true, false, 0, 0,
                   0, 0, false},
        AnswerCase{"OtherImageAnswered", "\x1b_Gi=7;OK\x1b\\\x1b[?62;c", true, false, 0, 0, 0, 0,
                   false},
        AnswerCase{"KittyCutShort", "\x1b_Gi=31;OK", false, false, 0, 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo-terminal whose far end a thread plays: it answers the first requests with `answer`
// and the second ones, those to a terminal that shows sixel images, with `sixel_answer` (nothing
// when empty), and keeps what it was sent.
class PlayedTerminal {
   public:
    explicit PlayedTerminal(std::string answer, std::string sixel_answer = "") {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        ::grantpt(master_);
        ::unlockpt(master_);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave_, 0);
        player_ = std::thread([this, answer, sixel_answer] {
            std::string heard;
            bool answered[2] = {false, false};
            const std::string_view requests[2] = {terminal_requests, terminal_sixel_requests};
            const std::string replies[2] = {answer, sixel_answer};
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0) {
                    char chunk[64];
                    const ssize_t n = ::read(master_, chunk, sizeof chunk);
                    if (n > 0) heard.append(chunk, static_cast<std::size_t>(n));
                }
                for (int k = 0; k < 2; ++k) {
                    if (answered[k] || heard.find(requests[k]) == std::string::npos) continue;
                    answered[k] = true;
                    if (!replies[k].empty()) {
                        EXPECT_EQ(::write(master_, replies[k].data(), replies[k].size()),
                                  static_cast<ssize_t>(replies[k].size()));
                    }
                }
            }
            heard_ = heard;
        });
    }
    ~PlayedTerminal() {
        heard();
        ::close(slave_);
        ::close(master_);
    }
    int fd() const { return slave_; }
    // What the terminal was sent; the player stops.
    std::string heard() {
        stop_ = true;
        if (player_.joinable()) player_.join();
        return heard_;
    }

   private:
    int master_ = -1, slave_ = -1;
    std::thread player_;
    std::atomic<bool> stop_{false};
    std::string heard_;
};

TEST(TerminalQuery, ATerminalWithSixelGraphics) {
    PlayedTerminal terminal("\x1b[4;720;1000t\x1b[?63;1;2;4;6;9;15;22c",
                            "\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c");
    termios before{};
    ASSERT_EQ(tcgetattr(terminal.fd(), &before), 0);
    const TerminalAnswers answers = terminal_query(terminal.fd(), 2000);
    EXPECT_TRUE(answers.answered);
    EXPECT_TRUE(answers.sixel);
    EXPECT_EQ(answers.area_width, 1000);
    EXPECT_EQ(answers.area_height, 720);
    EXPECT_EQ(answers.image_width_max, 1000);
    EXPECT_EQ(answers.image_height_max, 1000);
    EXPECT_EQ(terminal.heard(),
              std::string(terminal_requests) + std::string(terminal_sixel_requests));
    // Echo and line editing are back.
    termios after{};
    ASSERT_EQ(tcgetattr(terminal.fd(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// Asked nothing more: a terminal without sixel graphics might take the graphics request for a
// scroll; unless sixel images are asked for, when it is asked all the same.
TEST(TerminalQuery, ATerminalWithoutSixelGraphics) {
    for (const bool wanted : {false, true}) {
        PlayedTerminal terminal("\x1b[?62;1;2;6;9;15;22c", "\x1b[?62;1;2;6;9;15;22c");
        const TerminalAnswers answers = terminal_query(terminal.fd(), 2000, wanted);
        EXPECT_TRUE(answers.answered);
        EXPECT_FALSE(answers.sixel);
        EXPECT_EQ(answers.area_width, 0);
        const std::string sent = std::string(terminal_requests) +
                                 (wanted ? std::string(terminal_sixel_requests) : std::string());
        EXPECT_EQ(terminal.heard(), sent);
    }
}

// The wait ends with the time given (well before the test's own limit), the answers unknown.
TEST(TerminalQuery, ATerminalThatNeverAnswers) {
    PlayedTerminal terminal("");
    termios before{};
    ASSERT_EQ(tcgetattr(terminal.fd(), &before), 0);
    const auto start = std::chrono::steady_clock::now();
    const TerminalAnswers answers = terminal_query(terminal.fd(), 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(answers.answered);
    EXPECT_FALSE(answers.sixel);
    termios after{};
    ASSERT_EQ(tcgetattr(terminal.fd(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(TerminalQuery, NoTerminalIsNotAsked) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const TerminalAnswers answers = terminal_query(pipe_ends[1], 2000);
    EXPECT_FALSE(answers.answered);
    ::close(pipe_ends[1]);
    char c;
    EXPECT_EQ(::read(pipe_ends[0], &c, 1), 0);  // nothing was written
    ::close(pipe_ends[0]);
}

}  // namespace
