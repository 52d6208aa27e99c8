// SPDX-License-Identifier: GPL-3.0-or-later
// child_process.cpp: running a program on a pseudo-terminal whose output the teletype
// draws on the menu screen, its keys given by the key feed.
//
// The run ends as soon as the program has ended and its terminal is closed by all (a
// read of it fails then, with everything it wrote read first). What it left behind that
// still holds the terminal gets a short drain, then its process group is ended and our
// side of the terminal closed, so that nothing a program leaves can hold the menu. This
// PC has no job control: a process of the program that stops is continued.
#include "platform/host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "common/unique_fd.h"
#include "platform/host/proc_files.h"
#include "platform/pc/teletype.h"

namespace host {

namespace {

// What the child reports when the drive's folder cannot be entered (no errno is negative).
constexpr int FOLDER_GONE = -1;

// The process group of the program that runs; 0 when none. Read by signal handlers.
volatile std::sig_atomic_t runningGroup = 0;

void sleepMilliseconds(long milliseconds) {
    timespec pause{0, milliseconds * 1'000'000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// How long what a program left behind may still write once it has ended.
constexpr auto DRAIN = std::chrono::milliseconds(250);
// How often a person's keys are looked for while a program runs.
constexpr int POLL_MILLISECONDS = 15;
// How often the program's processes are looked at for one that stopped.
constexpr auto STOP_LOOK = std::chrono::milliseconds(50);

// A descriptor that becomes readable when the process ends; invalid where the kernel has
// none, and then its end is looked for at every poll.
common::UniqueFd endOf(pid_t pid) {
#ifdef SYS_pidfd_open
    return common::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    return common::UniqueFd();
#endif
}

// Continues every stopped process of the program (the interpreter's children too): with
// no job control, nothing would ever continue it.
void continueStopped(pid_t leader) {
    for (const pid_t pid : proc::processTree(leader))
        if (const auto stat = proc::statOf(pid); stat && stat->state == 'T') ::kill(-stat->group, SIGCONT);
}

void onEndingSignal(int signal) {
    endRunningProgram();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

std::string signalMessage(int signal, bool coreDumped) {
    struct Row {
        int signal;
        const char* message;
    };
    static constexpr Row MESSAGES[] = {
        {SIGHUP, "Hangup"},
        {SIGQUIT, "Quit"},
        {SIGILL, "Illegal instruction"},
        {SIGTRAP, "Trace/breakpoint trap"},
        {SIGABRT, "Aborted"},
        {SIGBUS, "Bus error"},
        {SIGFPE, "Floating point exception"},
        {SIGKILL, "Killed"},
        {SIGUSR1, "User defined signal 1"},
        {SIGSEGV, "Segmentation fault"},
        {SIGUSR2, "User defined signal 2"},
        {SIGALRM, "Alarm clock"},
        {SIGTERM, "Terminated"},
        {SIGSTKFLT, "Stack fault"},
        {SIGXCPU, "CPU time limit exceeded"},
        {SIGXFSZ, "File size limit exceeded"},
        {SIGVTALRM, "Virtual timer expired"},
        {SIGPROF, "Profiling timer expired"},
        {SIGIO, "I/O possible"},
        {SIGPWR, "Power failure"},
        {SIGSYS, "Bad system call"},
    };
    // The shell is silent about the interrupt the user gave and a reader gone away.
    if (signal == SIGINT || signal == SIGPIPE) return {};
    std::string message = "Signal " + std::to_string(signal);
    for (const Row& row : MESSAGES)
        if (row.signal == signal) message = row.message;
    return coreDumped ? message + " (core dumped)" : message;
}

void endRunningProgram() {
    const pid_t group = static_cast<pid_t>(runningGroup);
    if (group <= 0) return;
    runningGroup = 0;
    ::kill(-group, SIGHUP);
    ::kill(-group, SIGCONT);
    // A short grace to end as asked; the leader is our child and must be reaped to go.
    for (int i = 0; i < 20; ++i) {
        ::waitpid(group, nullptr, WNOHANG);
        if (::kill(-group, 0) != 0 && errno == ESRCH) return;
        sleepMilliseconds(10);
    }
    ::kill(-group, SIGKILL);
    ::waitpid(group, nullptr, 0);
}

void catchEndingSignals() {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (a background job's interrupt) stays so.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

StartError runOnTerminal(const ProgramTerminal& pc, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const auto& directory = pc.folder;

    // The child reports a failed exec through a close-on-exec pipe, so that a missing
    // program is told from one that ran.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return StartError::OutOfMemory;
    common::UniqueFd reportRead(ends[0]), reportWrite(ends[1]);
    int masterFd = -1, slaveFd = -1;
    winsize size{25, 80, 0, 0};
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) return StartError::OutOfMemory;
    common::UniqueFd master(masterFd), slave(slaveFd);
    // Only the child's dup of the slave, on its standard descriptors, outlives its exec.
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(slave.get(), F_SETFD, FD_CLOEXEC);
    struct stat slaveInfo {};
    ::fstat(slave.get(), &slaveInfo);
    const std::string slaveName = ::ptsname(master.get()) ? ::ptsname(master.get()) : "";

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        return error == ENOMEM || error == EAGAIN ? StartError::OutOfMemory : StartError::CannotStart;
    }
    if (child == 0) {
        // A session of its own, the pty its terminal and standard input, output and error.
        if (::login_tty(slave.get()) != 0) _exit(127);
        // A drive folder that went away must not leave the program running somewhere else.
        int error = FOLDER_GONE;
        if (!directory || ::chdir(directory->c_str()) == 0) {
            ::execve(args[0], args.data(), env.data());
            error = errno;
        }
        (void)::write(reportWrite.get(), &error, sizeof error);
        _exit(127);
    }
    runningGroup = child;
    // Once the program's side is closed by all, a read of ours fails: its output is all read.
    slave.reset();
    reportWrite.reset();
    int execError = 0;
    ssize_t got;
    while ((got = ::read(reportRead.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (got == sizeof execError) {
        runningGroup = 0;
        ::waitpid(child, nullptr, 0);
        if (execError == FOLDER_GONE) return StartError::FolderGone;
        return execError == ENOMEM ? StartError::OutOfMemory : StartError::CannotStart;
    }

    pc.trace("run " + [&] {
        std::string line;
        for (std::size_t i = 1; i < argv.size(); ++i) line += (i > 1 ? " [" : "[") + argv[i] + "]";
        return line;
    }());
    Teletype teletype(pc.adapter, pc.bell);
    ProcReaderSource readers(master.get(), child, slaveInfo.st_rdev);
    KeyFeed keys(master.get(), readers);
    const common::UniqueFd ended = endOf(child);
    pc.adapter.setCursorVisible(true);
    bool running = true, allRead = false;
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    auto drainUntil = started, lastStopLook = started;
    bool spoken = false;
    for (;;) {
        pc.display.pollHostInput();
        if (running) {
            // A stopped process of the program prints nothing: looked for now and then.
            if (const auto now = std::chrono::steady_clock::now(); now - lastStopLook >= STOP_LOOK) {
                lastStopLook = now;
                continueStopped(child);
            }
            // A program is up once it has printed something or had a second to start.
            keys.feed(pc.keyboard, spoken || std::chrono::steady_clock::now() - started > std::chrono::seconds(1));
        }
        int timeout = POLL_MILLISECONDS;
        if (!running) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(drainUntil - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<long>(left.count() + 1, 0, POLL_MILLISECONDS));
        }
        pollfd fds[2] = {{allRead ? -1 : master.get(), POLLIN, 0}, {running ? ended.get() : -1, POLLIN, 0}};
        if (::poll(fds, 2, timeout) > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[4096];
            const ssize_t count = ::read(master.get(), buffer, sizeof buffer);
            if (count > 0) {
                teletype.write(std::string_view(buffer, static_cast<std::size_t>(count)));
                spoken = true;
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                allRead = true;  // no one holds the program's side any more
            }
        }
        if (running) {
            const pid_t seen = ::waitpid(child, &status, WNOHANG | WUNTRACED);
            if (seen == child && WIFSTOPPED(status)) {
                ::kill(-child, SIGCONT);
            } else if (seen == child) {
                running = false;
                drainUntil = std::chrono::steady_clock::now() + DRAIN;
            }
        }
        if (!running && (allRead || std::chrono::steady_clock::now() >= drainUntil)) break;
        pc.display.present();
    }
    // What it left behind is ended, and closing our side ends the hold of what is out of
    // its group; what it never read of its keys is the PC's again.
    endRunningProgram();
    if (const common::UniqueFd programSide(::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        programSide && !slaveName.empty())
        keys.takeBack(pc.keyboard, programSide.get());
    master.reset();
    // As sh does, a program ended by a signal leaves a line saying so.
    if (WIFSIGNALED(status)) {
        const std::string message = signalMessage(WTERMSIG(status), WCOREDUMP(status));
        if (!message.empty()) teletype.write(message + "\r\n");
    }
    pc.adapter.setCursorVisible(false);
    // The menu prints on from here; off the text window, it starts a new line first.
    if (pc.adapter.cursorRow() == 25) pc.adapter.endOfLine();
    pc.display.present();
    return StartError::None;
}

}  // namespace host
