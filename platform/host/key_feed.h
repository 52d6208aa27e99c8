// SPDX-License-Identifier: GPL-3.0-or-later
// key_feed.h: giving a started program the PC's keys as it reads its terminal.
//
// A key typed while the program runs waits in the PC's keyboard buffer, as it would on
// the PC, until the program reads its terminal. Only then does the key go to the pty,
// whose line discipline echoes it if the program left echo on. Keys it never read are
// still in the buffer when it ends. Ctrl+C and Ctrl+Break go at once, as its interrupt,
// once the program is up. A program that cannot be watched gets its keys at once, as a
// terminal would give them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "platform/pc/keyboard.h"

namespace host {

// The bytes a terminal would send for a PC key, for the started program's input.
std::string bytesForKey(KeyWord word);

// A thread blocked waiting for the terminal, and how often it had given up the processor
// then: when that count moves on, it has woken and taken what it was given.
struct Reader {
    pid_t tid = 0;
    long switches = 0;
};

// What a look at the program finds.
struct ReaderLook {
    enum class Kind { None, Reading, Unwatchable } kind = Kind::None;
    Reader reader;
};

// Where the feed looks for a reader: the program's processes in /proc, or a test's fake.
class ReaderSource {
public:
    virtual ~ReaderSource() = default;
    virtual ReaderLook look() = 0;
};

// The first thread of the terminal's foreground group (within the program's session)
// blocked reading the terminal: its descriptor is the pty's own device or the
// controlling terminal (/dev/tty). A foreground process whose system call cannot be read
// (set-uid, or made undumpable) makes the program unwatchable.
class ProcReaderSource : public ReaderSource {
public:
    ProcReaderSource(int master, pid_t session, dev_t terminal)
        : master_(master), session_(session), terminal_(terminal) {}
    ReaderLook look() override;

private:
    int master_;
    pid_t session_;
    dev_t terminal_;
};

class KeyFeed {
public:
    // `master` is the pty's side the program's input is written to.
    KeyFeed(int master, ReaderSource& readers) : master_(master), readers_(readers) {}

    // Gives the program the keys it may have. `up`: the program has had time to start,
    // and an interrupt reaches it, not its start.
    void feed(Keyboard& keyboard, bool up);

    // Once the program has ended: what it was given but never read (part of a line it did
    // not finish reading) goes back to the front of the keyboard buffer, in order, as keys
    // the PC would still hold. `slave` is an open descriptor of the pty's program side.
    void takeBack(Keyboard& keyboard, int slave);

private:
    void send(const std::string& bytes);

    // Enough of the keys sent, newest last, to put back what a program left unread.
    static constexpr std::size_t SENT_KEPT = 256;

    int master_;
    ReaderSource& readers_;
    Reader delivered_;                                  // the reader a key that ended its read went to; tid 0: none
    std::deque<std::pair<KeyWord, std::size_t>> sent_;  // each key and its byte count
};

}  // namespace host
