// SPDX-License-Identifier: GPL-3.0-or-later
// proc_files_test.cpp: what the menu reads of /proc: the fields of stat, the system call a
// thread waits in, a process's descendants and a descriptor's device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/host/proc_files.h"

namespace {

using host::proc::Stat;
using host::proc::SystemCall;

// A program's name stands in parentheses and may itself hold parentheses and spaces, so only what
// follows the last one can be split into fields.
TEST(ProcFiles, TheFieldsOfStatFollowTheLastParenthesis) {
    struct Case {
        const char* name;
        const char* text;
        bool parsed;
        Stat want;
    };
    // In the second row, reading on from the first ") " would give state T and parent 9; from the
    // last it gives R, 5, 6 and 7. A line with too few fields is refused as a whole, not filled
    // with zeros.
    const std::vector<Case> cases = {
        {"plain", "123 (sh) S 1 123 120 34816 123 4194560", true, {'S', 1, 123, 120}},
        {"a name with ') ' in it", "77 (a) T 9 (x) R 5 6 7 8 0", true, {'R', 5, 6, 7}},
        {"stopped", "9 (less) T 8 9 4 0", true, {'T', 8, 9, 4}},
        {"no parenthesis", "9 less T 8 9 4 0", false, {}},
        {"cut short", "9 (less) T 8", false, {}},
    };
    for (const Case& c : cases) {
        const auto got = host::proc::parseStat(c.text);
        ASSERT_EQ(got.has_value(), c.parsed) << c.name;
        // Refused rows have done their work at the ASSERT above and hold nothing to compare.
        if (!got) continue;
        EXPECT_EQ(got->state, c.want.state) << c.name;
        EXPECT_EQ(got->parent, c.want.parent) << c.name;
        EXPECT_EQ(got->group, c.want.group) << c.name;
        EXPECT_EQ(got->session, c.want.session) << c.name;
    }
}

TEST(ProcFiles, TheSystemCallAThreadWaitsIn) {
    struct Case {
        const char* name;
        const char* text;
        bool parsed;
        SystemCall want;
    };
    // The number is -1 both for a running thread and for one in no call, so `running` tells them
    // apart. In the third row `first` receives the field after the -1, which is no argument there.
    // Arguments are hexadecimal, the call's number decimal.
    const std::vector<Case> cases = {
        {"running", "running\n", true, {true, -1, 0}},
        {"a read of descriptor 3", "0 0x3 0x7ffd1234 0x2000 0x0 0x0 0x0 0x7ffd0000 0x7f00\n", true, {false, 0, 3}},
        {"in no call (a fault)", "-1 0x7ffd0000 0x7f0012\n", true, {false, -1, 0x7ffd0000}},
        {"empty", "", false, {}},
    };
    for (const Case& c : cases) {
        const auto got = host::proc::parseSystemCall(c.text);
        ASSERT_EQ(got.has_value(), c.parsed) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->running, c.want.running) << c.name;
        EXPECT_EQ(got->number, c.want.number) << c.name;
        EXPECT_EQ(got->first, c.want.first) << c.name;
    }
    // The space after the last number must not add another entry.
    EXPECT_EQ(host::proc::numbersIn("12 345 "), (std::vector<pid_t>{12, 345}));
    EXPECT_TRUE(host::proc::numbersIn("").empty());
}

// Checks the field positions against a real line of the kernel's, with the expected values from
// independent calls.
TEST(ProcFiles, OurOwnStatSaysWhatTheSystemCallsSay) {
    const auto stat = host::proc::statOf(::getpid());
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'R');  // reading its own stat, it runs
    EXPECT_EQ(stat->parent, ::getppid());
    EXPECT_EQ(stat->group, ::getpgrp());
    EXPECT_EQ(stat->session, ::getsid(0));
}

TEST(ProcFiles, TheTreeHoldsAGrandchildAndAStoppedOneShowsT) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The test knows only the child's number; the grandchild's comes back through the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::raise(SIGSTOP);
            // Ends a forked copy of the test program without its exit handlers or a second flush
            // of its buffered output. Reached only if something continues the stopped process.
            _exit(0);
        }
        (void)!::write(ends[1], &grandchild, sizeof grandchild);
        ::pause();
        // The child waits above so that the grandchild keeps its parent and remains in the tree.
        _exit(0);
    }
    ::close(ends[1]);
    pid_t grandchild = 0;
    // Blocks until the number arrives, so the grandchild surely exists when the tree is read. It
    // may not have stopped yet.
    ASSERT_EQ(::read(ends[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(ends[0]);
    const auto tree = host::proc::processTree(child);
    EXPECT_EQ(tree.front(), child);
    EXPECT_NE(std::find(tree.begin(), tree.end(), grandchild), tree.end());
    // Poll against a deadline until the grandchild has stopped itself.
    char state = 0;
    // At most 500 waits of 10 ms, about five seconds, so a grandchild that never stops fails the
    // test rather than hanging it.
    for (int i = 0; i < 500 && state != 'T'; ++i) {
        if (const auto stat = host::proc::statOf(grandchild)) state = stat->state;
        if (state != 'T') ::usleep(10'000);
    }
    EXPECT_EQ(state, 'T');
    // A process with one thread lists just its own number.
    EXPECT_EQ(host::proc::threadsOf(grandchild), std::vector<pid_t>{grandchild});
    ::kill(grandchild, SIGKILL);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(ProcFiles, ADescriptorsDeviceOnlyWhenItIsACharacterDevice) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    int error = -1;
    // On Linux /dev/null is the character device 1, 3.
    EXPECT_EQ(host::proc::characterDevice(::getpid(), null, &error), std::optional<dev_t>(makedev(1, 3)));
    ::close(null);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(host::proc::characterDevice(::getpid(), ends[0], &error), std::nullopt);
    // No device but error 0 means that the descriptor was found and is something else, here a
    // pipe. A descriptor that is not open gives ENOENT instead, so callers can tell the two apart.
    EXPECT_EQ(error, 0);
    ::close(ends[0]);
    ::close(ends[1]);
    // 999 is taken to be a number that this process has not opened.
    EXPECT_EQ(host::proc::characterDevice(::getpid(), 999, &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(host::proc::readSmallFile("/proc/self/no-such-file", &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
