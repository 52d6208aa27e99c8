// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_give_back.cpp: precomputed bytes and settings, written from any way out.
#include "platform/host/display/terminal_give_back.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/host/display/console_leds.h"

namespace host {

namespace {

struct GiveBack {
    int fd = -1;
    termios saved{};
    char sequence[1024] = {};
    std::size_t sequenceLength = 0;
    char note[512] = {};
    volatile std::size_t noteLength = 0;
};
GiveBack giveBack;
// Set while there is something to give back; exchanged so that it is given back once.
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How to take the terminal again after a stop.
struct TakeAgain {
    termios modes{};
    char sequence[256] = {};
    std::size_t sequenceLength = 0;
};
TakeAgain takeAgain;
// Given back for a stop of ours, and not yet taken again.
volatile std::sig_atomic_t givenBackForStop = 0;
// Taken again since the display last looked: the screen is to be drawn whole.
volatile std::sig_atomic_t retaken = 0;
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGCONT};
struct sigaction previousStopActions[std::size(STOP_SIGNALS)];
bool stopHandlersInstalled = false;

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[std::size(CAUGHT_SIGNALS)];
bool handlersInstalled = false;

void writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more can be done for a terminal that cannot be written
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void onSignal(int signal) {
    const int savedErrno = errno;
    giveBackNow();
    // Put back what was there before (the default, or a sanitizer's report) and let it act.
    for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i)
        if (CAUGHT_SIGNALS[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    errno = savedErrno;
    raise(signal);
}

void atExit() { giveBackNow(); }

void takeTheTerminalAgain() {
    tcsetattr(giveBack.fd, TCSANOW, &takeAgain.modes);
    writeAll(giveBack.fd, takeAgain.sequence, takeAgain.sequenceLength);
    givenBackForStop = 0;
    armed.store(true);
    retaken = 1;
}

// Continued (after our stop, or after a SIGSTOP while the shell may have changed the
// terminal's settings): the terminal is the display's again.
void onContinue(int) {
    const int savedErrno = errno;
    if (givenBackForStop || armed.load()) takeTheTerminalAgain();
    errno = savedErrno;
}

// Ctrl+Z from outside (the display's own Ctrl+Z is a key): the terminal as it was, for
// the shell, while we are stopped.
void onStop(int signal) {
    const int savedErrno = errno;
    if (armed.exchange(false)) {
        givenBackForStop = 1;
        ConsoleLeds::giveBack();
        writeAll(giveBack.fd, giveBack.sequence, giveBack.sequenceLength);
        tcsetattr(giveBack.fd, TCSADRAIN, &giveBack.saved);
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal, &stop, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    raise(signal);  // stops here; the continue's handler takes the terminal again
    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    sigaction(signal, &again, nullptr);
    // Not stopped at all (a group no shell controls discards the stop): take it back now.
    if (givenBackForStop) takeTheTerminalAgain();
    errno = savedErrno;
}

}  // namespace

void armGiveBack(int fd, const termios& saved, std::string_view sequence) {
    giveBack.fd = fd;
    giveBack.saved = saved;
    giveBack.sequenceLength = std::min(sequence.size(), sizeof giveBack.sequence);
    std::memcpy(giveBack.sequence, sequence.data(), giveBack.sequenceLength);
    armed.store(true);
    if (!handlersInstalled) {
        handlersInstalled = true;
        for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i) {
            struct sigaction action {};
            action.sa_handler = onSignal;
            sigfillset(&action.sa_mask);  // one handler at a time
            sigaction(CAUGHT_SIGNALS[i], &action, &previousActions[i]);
        }
    }
    static bool exitHookSet = false;
    if (!exitHookSet) {
        exitHookSet = true;
        std::atexit(atExit);
    }
}

void armTakeAgain(const termios& modes, std::string_view sequence) {
    takeAgain.modes = modes;
    takeAgain.sequenceLength = std::min(sequence.size(), sizeof takeAgain.sequence);
    std::memcpy(takeAgain.sequence, sequence.data(), takeAgain.sequenceLength);
    if (stopHandlersInstalled) return;
    stopHandlersInstalled = true;
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i) {
        struct sigaction action {};
        action.sa_handler = STOP_SIGNALS[i] == SIGTSTP ? onStop : onContinue;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(STOP_SIGNALS[i], &action, &previousStopActions[i]);
    }
}

bool takenAgain() {
    if (!retaken) return false;
    retaken = 0;
    return true;
}

void setGiveBackNote(std::string_view note) {
    // Made while armed is set: a signal in between would see a half-written note, so it
    // is hidden while it is written.
    giveBack.noteLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::size_t n = std::min(note.size(), sizeof giveBack.note);
    std::memcpy(giveBack.note, note.data(), n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    giveBack.noteLength = n;
}

void giveBackNow() {
    if (!armed.exchange(false)) return;
    ConsoleLeds::giveBack();
    writeAll(giveBack.fd, giveBack.sequence, giveBack.sequenceLength);
    tcsetattr(giveBack.fd, TCSAFLUSH, &giveBack.saved);
    writeAll(STDERR_FILENO, giveBack.note, giveBack.noteLength);
}

void disarmGiveBack() {
    if (stopHandlersInstalled) {
        stopHandlersInstalled = false;
        for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
            sigaction(STOP_SIGNALS[i], &previousStopActions[i], nullptr);
    }
    if (!handlersInstalled) return;
    handlersInstalled = false;
    for (std::size_t i = 0; i < std::size(CAUGHT_SIGNALS); ++i)
        sigaction(CAUGHT_SIGNALS[i], &previousActions[i], nullptr);
}

}  // namespace host
