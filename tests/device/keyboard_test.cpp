// The keyboard layer: escape sequences decoded into the PC console's characters and zero byte +
// scan code pairs, the waiting-key test, and the terminal's mode on a real (pseudo) terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/keyboard.h"

namespace {

std::vector<int> read_all() {
    std::vector<int> out;
    for (int c = keyboard_read_char(); c >= 0; c = keyboard_read_char())
        out.push_back(c);
    return out;
}

struct Decoding {
    const char* what;
    std::string bytes;       // as the terminal sends them
    std::vector<int> chars;  // as the PC console would give them
};

constexpr int unknown = keyboard_unknown_scan;

TEST(Keyboard, DecodesTerminalSequencesIntoConsoleCharacters) {
    const std::vector<Decoding> table = {
        {"plain characters, carriage return and 8-bit bytes", "q+\r\xe9", {'q', '+', 13, 0xE9}},
        {"control characters stay characters", "\x05\x18\x04\x13\x1a", {5, 24, 4, 19, 26}},
        {"a typed zero byte is the PC's ctrl+2", std::string("\0", 1), {0, 3}},
        {"the arrows' control characters 28 to 31", "\x1c\x1d\x1e\x1f", {28, 29, 30, 31}},
        {"Backspace's DEL is the PC's 8, alt+Backspace stays unknown",
         "\x7f\x1b\x7f",
         {8, 0, unknown}},
        {"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        {"SS3 arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        {"home and end, xterm forms",
         "\x1b[H\x1bOF\x1b[1~\x1b[4~",
         {0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x4F}},
        {"home and end, rxvt forms", "\x1b[7~\x1b[8~", {0, 0x47, 0, 0x4F}},
        {"ins, del, pg up, pg dn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {0, 0x52, 0, 0x53, 0, 0x49, 0, 0x51}},
        {"ctrl arrows and ctrl home/end, xterm",
         "\x1b[1;5C\x1b[1;5D\x1b[1;5H\x1b[1;5F",
         {0, 0x74, 0, 0x73, 0, 0x77, 0, 0x75}},
        {"ctrl arrows and ctrl home/end, rxvt",
         "\x1bOc\x1bOd\x1b[7^\x1b[8^",
         {0, 0x74, 0, 0x73, 0, 0x77, 0, 0x75}},
        {"F1..F4 in SS3 and old xterm forms",
         "\x1bOP\x1bOS\x1b[11~\x1b[14~",
         {0, 0x3B, 0, 0x3E, 0, 0x3B, 0, 0x3E}},
        {"F5..F10 skip 16", "\x1b[15~\x1b[17~\x1b[21~", {0, 0x3F, 0, 0x40, 0, 0x44}},
        {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {0, 0x3B, 0, 0x3F}},
        {"ctrl F keys", "\x1b[1;5P\x1bO5Q\x1b[21;5~\x1b[11^", {0, 0x5E, 0, 0x5F, 0, 0x67, 0, 0x5E}},
        {"alt F keys, modifier and ESC prefix",
         "\x1b[1;3P\x1b[21;3~\x1b\x1bOP",
         {0, 0x68, 0, 0x71, 0, 0x68}},
        {"unknown: ctrl up, shift tab, F12, alt+x",
         "\x1b[1;5A\x1b[Z\x1b[24~\x1bx",
         {0, unknown, 0, unknown, 0, unknown, 0, unknown}},
        {"a terminal's answers: attributes, largest image, pixel size, kitty query; then a "
         "cut-off sequence",
         "\x1b[?1;2c\x1b[?2;0;1000;1000S\x1b[4;700;1000t\x1b_Gi=31;OK\x1b\\\x1b[1;",
         {0, 0xFC, 0, 0xFC, 0, 0xFC, 0, 0xFC, 0, unknown}},
        {"other window reports stay unknown", "\x1b[8;40;100t", {0, unknown}},
        {"a lone ESC at the end", "a\x1b", {'a', 27}},
        {"SGR mouse reports", "\x1b[<0;10;5M\x1b[<64;3;4m", {0, 0xFD, 0, 0xFD}},
        {"broken mouse reports: two numbers, four, nothing",
         "\x1b[<0;1M\x1b[<0;1;2;3M\x1b[<M",
         {0, unknown, 0, unknown, 0, unknown}},
    };
    for (const auto& row : table) {
        keyboard_use_script(row.bytes);
        EXPECT_EQ(read_all(), row.chars) << row.what;
    }
}

// Each SGR report is handed over once, after its pair: buttons, cell and whether it was a release.
TEST(Keyboard, MouseReportsAreHandedOverAfterTheirPair) {
    keyboard_use_script("\x1b[<32;120;45M\x1b[<65;7;8m");
    MouseReport report;
    EXPECT_FALSE(keyboard_take_mouse(&report));
    EXPECT_EQ(keyboard_read_char(), 0);
    EXPECT_EQ(keyboard_read_char(), 0xFD);
    ASSERT_TRUE(keyboard_take_mouse(&report));
    EXPECT_EQ(report.buttons, 32);
    EXPECT_EQ(report.x, 120);
    EXPECT_EQ(report.y, 45);
    EXPECT_FALSE(report.release);
    EXPECT_FALSE(keyboard_take_mouse(&report));
    EXPECT_EQ(keyboard_read_char(), 0);
    EXPECT_EQ(keyboard_read_char(), 0xFD);
    ASSERT_TRUE(keyboard_take_mouse(&report));
    EXPECT_EQ(report.buttons, 65);
    EXPECT_EQ(report.x, 7);
    EXPECT_EQ(report.y, 8);
    EXPECT_TRUE(report.release);
}

TEST(Keyboard, AScriptedKeyWaitsUntilItIsRead) {
    keyboard_use_script("\x1b[A");
    EXPECT_TRUE(keyboard_key_waiting());
    EXPECT_EQ(keyboard_read_char(), 0);
    EXPECT_TRUE(keyboard_key_waiting());  // the scan code of the pair is still to come
    EXPECT_EQ(keyboard_read_char(), 0x48);
    EXPECT_FALSE(keyboard_key_waiting());
    EXPECT_EQ(keyboard_read_char(), -1);
}

// Without a controlling terminal no key is ever waiting or read, even with bytes waiting on a
// redirected standard input.
TEST(Keyboard, RedirectedInputIsNeverAKey) {
    EXPECT_EXIT(
        {
            setsid();  // leaves the controlling terminal behind
            keyboard_use_terminal();
            int p[2];
            if (pipe(p) != 0 || write(p[1], "x\n", 2) != 2) std::_Exit(3);
            dup2(p[0], 0);
            std::_Exit(keyboard_key_waiting() ? 1 : keyboard_read_char() == -1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- A real terminal: a pseudo terminal whose slave becomes the child's controlling terminal

struct Pty {
    int master = -1;
    int slave = -1;  // kept open by the parent so the slave's mode can be read at any time
    std::string slave_name;
    bool open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slave_name = ptsname(master);
        slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        return slave >= 0;
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// In the child: a new session with the slave as its controlling terminal.
void take_terminal(const std::string& name) {
    setsid();
    int fd = open(name.c_str(), O_RDWR);
    if (fd < 0) std::_Exit(90);
    keyboard_use_terminal();
}

bool keyboard_mode(int slave) {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_iflag & IXON) == 0;
}

enum class WayOut { exit_normally, exit_with_error, interrupt, terminate, hang_up };

struct ExitCase {
    const char* what;
    WayOut way;
};

TEST(KeyboardTerminal, ModeIsRestoredOnEveryWayOut) {
    const ExitCase cases[] = {
        {"normal end", WayOut::exit_normally}, {"error exit", WayOut::exit_with_error},
        {"SIGINT", WayOut::interrupt},         {"SIGTERM", WayOut::terminate},
        {"SIGHUP", WayOut::hang_up},
    };
    for (const auto& c : cases) {
        Pty pty;
        if (!pty.open()) GTEST_SKIP() << "no pseudo terminal available";
        termios before{};
        tcgetattr(pty.slave, &before);
        ASSERT_FALSE(keyboard_mode(pty.slave));
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);  // the parent's end alone: its end closing ends the wait
            take_terminal(pty.slave_name);
            keyboard_key_waiting();  // first look at the keyboard: the mode is entered
            if (write(ready[1], "r", 1) != 1) std::_Exit(91);
            char order = 0;
            if (read(go[0], &order, 1) != 1) std::_Exit(92);  // signals arrive while here
            std::exit(order == '0' ? 0 : 1);
        }
        char r = 0;
        ASSERT_EQ(read(ready[0], &r, 1), 1) << c.what;
        EXPECT_TRUE(keyboard_mode(pty.slave)) << c.what;
        int expected_signal = 0;
        switch (c.way) {
            case WayOut::exit_normally:
                ASSERT_EQ(write(go[1], "0", 1), 1);
                break;
            case WayOut::exit_with_error:
                ASSERT_EQ(write(go[1], "1", 1), 1);
                break;
            case WayOut::interrupt:
                expected_signal = SIGINT;
                break;
            case WayOut::terminate:
                expected_signal = SIGTERM;
                break;
            case WayOut::hang_up:
                expected_signal = SIGHUP;
                break;
        }
        if (expected_signal) kill(child, expected_signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (expected_signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.what;
            EXPECT_EQ(WTERMSIG(status), expected_signal) << c.what;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.what;
            EXPECT_EQ(WEXITSTATUS(status), c.way == WayOut::exit_normally ? 0 : 1) << c.what;
        }
        termios after{};
        tcgetattr(pty.slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.what;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << c.what;
        EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]) << c.what;
        EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]) << c.what;
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            close(fd);
    }
}

// Keys typed on the terminal: read one at a time without waiting for a line end, a sequence
// decoded, a lone ESC told apart from the start of a sequence, and a waiting key seen but left.
TEST(KeyboardTerminal, ReadsTypedKeysOneAtATime) {
    Pty pty;
    if (!pty.open()) GTEST_SKIP() << "no pseudo terminal available";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        take_terminal(pty.slave_name);
        while (!keyboard_key_waiting())
            usleep(1000);
        if (write(report[1], "w", 1) != 1) std::_Exit(91);
        for (int c = keyboard_read_char(); c >= 0 && c != 'z'; c = keyboard_read_char()) {
            unsigned char b = static_cast<unsigned char>(c);
            if (write(report[1], &b, 1) != 1) std::_Exit(92);
        }
        std::exit(0);
    }
    close(report[1]);  // a child that dies ends the reports instead of leaving the reads waiting
    auto next_report = [&] {
        unsigned char b = 0;
        return read(report[0], &b, 1) == 1 ? int{b} : -1;
    };
    ASSERT_EQ(write(pty.master, "q", 1), 1);
    EXPECT_EQ(next_report(), 'w');  // seen waiting, then read below
    EXPECT_EQ(next_report(), 'q');
    ASSERT_EQ(write(pty.master, "\x1b", 1), 1);
    EXPECT_EQ(next_report(), 27);  // nothing followed: the ESC key itself
    ASSERT_EQ(write(pty.master, "\x1b[6~\x13\x1c\x7fz", 8), 8);
    EXPECT_EQ(next_report(), 0);
    EXPECT_EQ(next_report(), 0x51);
    EXPECT_EQ(next_report(), 19);  // ctrl S reaches the program: no flow control
    EXPECT_EQ(next_report(), 28);  // ctrl \ too: no quit signal
    EXPECT_EQ(next_report(), 8);   // Backspace as on the PC
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(report[0]);
}

}  // namespace
