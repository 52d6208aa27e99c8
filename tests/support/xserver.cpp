// SPDX-License-Identifier: GPL-3.0-or-later
// xserver.cpp: starting and stopping Xvfb, with retries.
#include "tests/support/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace support {

namespace {

// With START_DEADLINE this bounds the constructor: five silent tries of 15 seconds each take about
// 75 seconds before it gives up.
constexpr int ATTEMPTS = 5;
constexpr auto START_DEADLINE = std::chrono::seconds(15);

}  // namespace

XServer::XServer(const std::string& program, const std::string& screen) {
    for (int attempt = 1; attempt <= ATTEMPTS; ++attempt)
        if (tryStart(program, screen)) return;
    // The right side still holds the last try's reason, so the message reads, for instance, "Xvfb
    // did not start in 5 tries: it exited".
    error_ = "Xvfb did not start in " + std::to_string(ATTEMPTS) + " tries: " + error_;
}

XServer::~XServer() { stop(); }

bool XServer::tryStart(const std::string& program, const std::string& screen) {
    int fds[2];
    // Close-on-exec keeps both ends out of other programs the test starts. A stray copy of the
    // write end would keep the pipe open after the server's death and hide the end-of-file read
    // below.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        error_ = "cannot fork";
        return false;
    }
    if (pid == 0) {
        // The server writes its display number on this descriptor once it takes connections.
        ::close(fds[0]);
        const int fd = ::dup(fds[1]);  // without close-on-exec
        const std::string number = std::to_string(fd);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execl(program.c_str(), program.c_str(), "-displayfd", number.c_str(), "-screen", "0", screen.c_str(),
                "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the test by the fork. The
        // parent sees only the pipe closing.
        _exit(127);
    }
    ::close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + START_DEADLINE;
    bool ended = false;
    // The number may come in pieces, so only the newline proves it whole: "1" could be the start
    // of "12".
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // Going round again works out the time left afresh, so signals cannot stretch the
        // deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = true;  // the server closed it: it has exited
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (text.find('\n') == std::string::npos) {
        error_ = ended ? "it exited" : "no answer in time";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    // Set only on success, so a failed try leaves running() false and stop() with nothing to do.
    pid_ = pid;
    display_ = ":" + std::to_string(std::atoi(text.c_str()));
    error_.clear();
    return true;
}

void XServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // A server that does not go in good time is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
        // Zero means it is still running. An error other than EINTR means there is no child left
        // to wait for.
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        // Polling no descriptors is simply a 10 ms sleep between checks.
        pollfd none{};
        ::poll(&none, 0, 10);
    }
    // The number may be reused once the child is reaped, so a later stop() must not signal it.
    pid_ = -1;
}

}  // namespace support
