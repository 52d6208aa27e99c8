// SPDX-License-Identifier: GPL-3.0-or-later
// key_feed_test.cpp: which keys the key feed gives a program on a real pty, driven by a
// fake of what a look at the program finds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <deque>

#include "platform/host/key_feed.h"

namespace {

using host::KeyWord;
using host::ReaderLook;
using Kind = host::ReaderLook::Kind;

// Looks in the order given; the last one stays.
class FakeReaders : public host::ReaderSource {
public:
    explicit FakeReaders(std::deque<ReaderLook> looks) : looks_(std::move(looks)) {}
    ReaderLook look() override {
        const ReaderLook look = looks_.front();
        if (looks_.size() > 1) looks_.pop_front();
        ++count;
        return look;
    }
    int count = 0;

private:
    std::deque<ReaderLook> looks_;
};

struct Pty {
    Pty() {
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios modes{};
        ::tcgetattr(slave, &modes);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // only what the program is given
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // What the program's side holds, line ended or not.
    std::string given() const {
        termios modes{};
        ::tcgetattr(slave, &modes);
        termios raw = modes;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        // Each read waits a tenth of a second for what the pty still passes on.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(slave, TCSANOW, &raw);
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = ::read(slave, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        ::tcsetattr(slave, TCSANOW, &modes);
        return text;
    }
    // Waits (against a deadline) until what was written has reached the program's side:
    // the pty passes it on in the background.
    void settle() const {
        termios modes{};
        ::tcgetattr(slave, &modes);
        termios raw = modes;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        ::tcsetattr(slave, TCSANOW, &raw);
        pollfd fd{slave, POLLIN, 0};
        ::poll(&fd, 1, 5000);
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    int master = -1, slave = -1;
};

KeyWord key(char c) { return static_cast<KeyWord>(static_cast<unsigned char>(c)); }

std::string typed(host::Keyboard& keyboard) {
    std::string text;
    while (const auto word = keyboard.take()) text += static_cast<char>(*word & 0xFF);
    return text;
}

const ReaderLook NONE{Kind::None, {}};
const ReaderLook UNWATCHABLE{Kind::Unwatchable, {}};
ReaderLook reading(pid_t tid, long switches) { return {Kind::Reading, {tid, switches}}; }

TEST(KeyFeed, KeysGoOnlyAsTheProgramReads) {
    struct Case {
        const char* name;
        std::deque<ReaderLook> looks;
        std::string keys;
        bool up;
        std::string given, left;  // what the program got; what stays in the buffer
    };
    const std::vector<Case> cases = {
        {"no reader: nothing goes", {NONE}, "ab\r", true, "", "ab\r"},
        {"a reader takes up to the end of its line", {reading(7, 1)}, "ab\rcd", true, "ab\n", "cd"},
        {"once it has woken for the line, the next goes",
         {reading(7, 1), reading(7, 1), reading(7, 1), reading(7, 1), reading(7, 2)},
         "ab\rcd",
         true,
         "ab\ncd",
         ""},
        // One look for each key, and one more that finds the line's reader not yet woken.
        {"another reader takes the next line", {reading(7, 1), reading(7, 1), reading(8, 1)}, "a\rb", true, "a\nb", ""},
        {"a program that cannot be watched gets all at once", {UNWATCHABLE}, "ab\rcd", true, "ab\ncd", ""},
        {"an interrupt goes at once, ahead of the rest",
         {NONE},
         "a\x03"
         "b",
         true,
         "\x03",
         "ab"},
        {"but not before the program is up", {NONE}, "a\x03", false, "", "a\x03"},
    };
    for (const Case& c : cases) {
        Pty pty;
        termios modes{};
        ::tcgetattr(pty.slave, &modes);
        modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);  // the interrupt as a byte to read
        ::tcsetattr(pty.slave, TCSANOW, &modes);
        FakeReaders readers(c.looks);
        host::KeyFeed feed(pty.master, readers);
        host::Keyboard keyboard;
        for (const char k : c.keys) keyboard.type(key(k));
        feed.feed(keyboard, c.up);
        feed.feed(keyboard, c.up);
        feed.feed(keyboard, c.up);
        EXPECT_EQ(pty.given(), c.given) << c.name;
        EXPECT_EQ(typed(keyboard), c.left) << c.name;
    }
}

TEST(KeyFeed, WhatTheProgramLeftUnreadGoesBackAheadOfTheBuffer) {
    Pty pty;
    FakeReaders readers({reading(7, 1), reading(7, 1), NONE});
    host::KeyFeed feed(pty.master, readers);
    host::Keyboard keyboard;
    for (const char k : std::string("ab")) keyboard.type(key(k));
    feed.feed(keyboard, true);  // "ab" given, no end of line: one read still waits
    ASSERT_TRUE(keyboard.empty());
    keyboard.type(key('z'));
    feed.feed(keyboard, true);  // no reader now: z stays
    pty.settle();
    feed.takeBack(keyboard, pty.slave);
    EXPECT_EQ(typed(keyboard), "abz");
    EXPECT_EQ(pty.given(), "");
}

TEST(KeyFeed, ExtendedKeysAreTheTerminalsSequences) {
    struct Case {
        KeyWord word;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{
             {0x4800, "\x1b[A"}, {0x47E0, "\x1b[H"}, {0x3B00, "\x1bOP"}, {0x1E61, "a"}, {0x0000, "\x03"}, {0x8500, ""}})
        EXPECT_EQ(host::bytesForKey(c.word), c.bytes) << std::hex << c.word;
}

}  // namespace
