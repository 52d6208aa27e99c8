// SPDX-License-Identifier: GPL-3.0-or-later
// key_feed.cpp: the keys a started program reads, one by one as it waits for them.
#include "platform/host/key_feed.h"

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/host/proc_files.h"
#include "platform/pc/pc_keyboard.h"

namespace host {

namespace {

// The controlling terminal, as a program that opened /dev/tty holds it.
const dev_t CONTROLLING_TERMINAL = makedev(5, 0);

bool isSyscall(long number, std::initializer_list<long> list) {
    for (const long n : list)
        if (n == number) return true;
    return false;
}

// The system calls with which a program waits for its terminal's input.
bool isRead(long number) { return isSyscall(number, {SYS_read, SYS_readv, SYS_pread64, SYS_preadv, SYS_preadv2}); }
// Newer Linux architectures such as arm64 have only the ppoll, pselect6 and epoll_pwait forms, so
// the older numbers are used only where defined.
bool isPollLike(long number) {
    return isSyscall(number, {
                                 SYS_ppoll,
                                 SYS_pselect6,
                                 SYS_epoll_pwait,
#ifdef SYS_poll
                                 SYS_poll,
#endif
#ifdef SYS_select
                                 SYS_select,
#endif
#ifdef SYS_epoll_wait
                                 SYS_epoll_wait,
#endif
                             });
}

// Tells a process that may not be inspected from one that has merely gone, which gives other
// errors.
bool deniedError(int error) { return error == EACCES || error == EPERM; }

// Whether these bytes complete what a read of the terminal waits for: in canonical mode a
// line, otherwise anything.
bool endsARead(const std::string& bytes, const termios& modes) {
    if (!(modes.c_lflag & ICANON)) return true;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // The line discipline turns a carriage return into a newline under ICRNL, unless IGNCR
        // discards it first. Enter arrives here as a carriage return.
        if (u == '\n' || (u == '\r' && (modes.c_iflag & ICRNL) && !(modes.c_iflag & IGNCR))) return true;
        // Linux marks an unset control character with 0, a byte that bytesForKey never produces.
        if (u == modes.c_cc[VEOF] || u == modes.c_cc[VEOL] || u == modes.c_cc[VEOL2]) return true;
    }
    return false;
}

bool isInterrupt(KeyWord word) { return word == CTRL_BREAK || (word & 0xFF) == 0x03; }

}  // namespace

ReaderLook ProcReaderSource::look() {
    const pid_t foreground = ::tcgetpgrp(master_);
    if (foreground <= 0) return {};
    // Only remembered for now: a thread found reading later in the walk outranks a process that
    // could not be inspected.
    bool unwatchable = false;
    const auto isTerminal = [&](pid_t pid, long fd) {
        int error = 0;
        const auto device = proc::characterDevice(pid, fd, &error);
        if (!device && deniedError(error)) unwatchable = true;
        return device && (*device == terminal_ || *device == CONTROLLING_TERMINAL);
    };
    for (const pid_t pid : proc::processTree(session_)) {
        const auto stat = proc::statOf(pid);
        // Processes come and go during the walk, so one without a stat is passed over.
        if (!stat || stat->session != session_ || stat->group != foreground) continue;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
        for (const pid_t tid : proc::threadsOf(pid)) {
            int error = 0;
            const auto text = proc::readSmallFile(tasks + std::to_string(tid) + "/syscall", &error);
            if (!text) {
                if (deniedError(error)) unwatchable = true;
                continue;
            }
            const auto call = proc::parseSystemCall(*text);
            if (!call || call->running) continue;
            // A read names its descriptor as its first argument. The first argument of a poll-like
            // call is no such descriptor, so the program's standard input, 0, is tested instead.
            const bool waits = (isRead(call->number) && isTerminal(pid, static_cast<long>(call->first))) ||
                               (isPollLike(call->number) && isTerminal(pid, 0));
            if (waits) return {ReaderLook::Kind::Reading, Reader{tid, proc::voluntarySwitches(pid, tid)}};
        }
    }
    return {unwatchable ? ReaderLook::Kind::Unwatchable : ReaderLook::Kind::None, {}};
}

// The low byte goes out as it is unless it is 0 or 0xE0; then the scan code picks an escape
// sequence. Enter, 0x1C0D, gives a carriage return, and Up, 0x4800, gives ESC [ A. A key with
// neither, such as Alt+A (0x1E00), gives an empty string.
std::string bytesForKey(KeyWord word) {
    const char code = static_cast<char>(word & 0xFF);
    if (word == CTRL_BREAK) return "\x03";
    if (code != 0 && static_cast<unsigned char>(code) != 0xE0) return std::string(1, code);
    switch (word >> 8) {
    case scan::UP: return "\x1b[A";
    case scan::DOWN: return "\x1b[B";
    case scan::RIGHT: return "\x1b[C";
    case scan::LEFT: return "\x1b[D";
    case scan::HOME: return "\x1b[H";
    case scan::END: return "\x1b[F";
    case scan::PGUP: return "\x1b[5~";
    case scan::PGDN: return "\x1b[6~";
    case scan::INS: return "\x1b[2~";
    case scan::DEL: return "\x1b[3~";
    case scan::function(1): return "\x1bOP";
    case scan::function(2): return "\x1bOQ";
    case scan::function(3): return "\x1bOR";
    case scan::function(4): return "\x1bOS";
    default: return {};
    }
}

// Meant to be called again and again, as it returns whenever the program is not ready for more.
// Interrupts overtake keys typed before them, but only while up is true; until then they keep
// their place in the buffer.
void KeyFeed::feed(Keyboard& keyboard, bool up) {
    while (up && keyboard.removeFirst(isInterrupt)) send(bytesForKey(CTRL_BREAK));
    while (!keyboard.empty()) {
        const ReaderLook look = readers_.look();
        if (look.kind == ReaderLook::Kind::None) return;
        const bool watched = look.kind == ReaderLook::Kind::Reading;
        // The last key that completed a read: wait until the reader has woken for it.
        if (watched && look.reader.tid == delivered_.tid && look.reader.switches >= 0 &&
            look.reader.switches == delivered_.switches)
            return;
        const KeyWord word = *keyboard.take();
        const std::string bytes = bytesForKey(word);
        // A key with no bytes is dropped without being recorded, so takeBack cannot return it.
        if (bytes.empty()) continue;
        termios modes{};
        // The master reads and sets the program side's modes.
        const bool known = ::tcgetattr(master_, &modes) == 0;
        send(bytes);
        sent_.emplace_back(word, bytes.size());
        if (sent_.size() > SENT_KEPT) sent_.pop_front();
        // In line mode the letters of a line clear delivered_, so they follow one another at once;
        // Enter sets it and the next key waits. If the modes cannot be read, each key counts as
        // ending a read. An unwatchable program leaves it cleared.
        delivered_ = watched && (!known || endsARead(bytes, modes)) ? look.reader : Reader{};
    }
}

void KeyFeed::takeBack(Keyboard& keyboard, int slave) {
    termios modes{};
    if (slave < 0 || ::tcgetattr(slave, &modes) != 0) return;
    // Out of line mode a line not yet ended can be counted and read.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // With both at 0 a read returns at once when nothing is left, which ends the draining loop
    // below instead of blocking it.
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    int unread = 0;
    if (::tcsetattr(slave, TCSANOW, &modes) != 0 || ::ioctl(slave, FIONREAD, &unread) != 0 || unread <= 0) return;
    char scratch[256];
    // Emptied so that the same keys are not both in the terminal and back in the buffer.
    while (::read(slave, scratch, sizeof scratch) > 0) {
    }
    // The unread bytes are the end of what was sent; whole keys only.
    std::deque<KeyWord> back;
    std::size_t counted = 0;
    // Counts back from the newest key. With a (1 byte), Up (3) and b (1) sent and 3 bytes unread,
    // b fits, but Up would make 4, so only b returns.
    for (auto it = sent_.rbegin(); it != sent_.rend() && counted + it->second <= static_cast<std::size_t>(unread);
         ++it) {
        counted += it->second;
        back.push_front(it->first);
    }
    while (const auto word = keyboard.take()) back.push_back(*word);
    // The buffer was emptied first, so returned keys come before those still waiting. If it fills
    // up, the newest keys are the ones refused.
    for (const KeyWord word : back) keyboard.type(word);
}

// A write may accept only part of the bytes, so it resumes where the last one stopped. An
// interrupted call is repeated; another failure abandons the rest without a report.
void KeyFeed::send(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t put = ::write(master_, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        at += static_cast<std::size_t>(put);
    }
}

}  // namespace host
