// SPDX-License-Identifier: GPL-3.0-or-later
// tmux.h: a private tmux server for the terminal display's tests: run cadenzo in a pane,
// type keys into it (as tmux's own keys, as raw bytes, or through an attached client so
// that tmux parses them as from a terminal), read the pane back.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program.h"

namespace displaytest {

// The characters of UTF-8 text.
inline std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t value = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) value = value << 6 | (text[i + k] & 0x3F);
        out.push_back(value);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Polls `ready` until it holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& ready,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

class Tmux {
public:
    Tmux() : socket_("cadenzo-test-" + std::to_string(getpid()) + "-" + std::to_string(next()++)) {}
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts the one pane with a shell command, at the given size.
    bool start(const std::string& command, int width = 80, int height = 25) {
        return run({"-f", config_, "new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-e",
                    "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", command})
                   .exitStatus == 0;
    }
    std::vector<std::u32string> lines() {
        std::vector<std::u32string> rows;
        const std::string text = run({"capture-pane", "-p"}).out;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            rows.push_back(decodeUtf8(text.substr(start, nl - start)));
        return rows;
    }
    std::string text() { return run({"capture-pane", "-p"}).out; }
    std::string format(const std::string& f) {
        std::string out = run({"display-message", "-p", f}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args = {"send-keys"};
        args.insert(args.end(), names.begin(), names.end());
        run(args);
    }
    // Bytes into the pane as they are, not as tmux's key names.
    void bytes(const std::string& text) {
        std::vector<std::string> args = {"send-keys", "-H"};
        for (const char c : text) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
            args.emplace_back(digits);
        }
        run(args);
    }
    // The configuration file the server starts with (before start; none by default).
    void useConfig(const std::string& path) { config_ = path; }
    void setOption(const std::string& name, const std::string& value) { run({"set", "-g", name, value}); }
    const std::string& socket() const { return socket_; }
    void resize(int width, int height) {
        run({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
    }

private:
    static int& next() {
        static int n = 0;
        return n;
    }
    support::Result run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-L", socket_});
        support::RunOptions options;
        options.unset = {"TMUX"};
        return support::run("/usr/bin/tmux", args, options);
    }
    std::string socket_;
    std::string config_ = "/dev/null";
};

// A tmux client attached to the server in a pseudo-terminal of its own: bytes written to it
// reach tmux as a person's typing, through tmux's own parsing (escape-time and all).
class AttachedClient {
public:
    AttachedClient(const Tmux& tmux, int width = 80, int height = 25) {
        winsize size{static_cast<unsigned short>(height), static_cast<unsigned short>(width), 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            unsetenv("TMUX");
            setenv("TERM", "xterm-256color", 1);
            execl("/usr/bin/tmux", "tmux", "-L", tmux.socket().c_str(), "attach", static_cast<char*>(nullptr));
            _exit(127);
        }
        // What the client draws is read and dropped, so that it never waits to write.
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
            }
        });
    }
    ~AttachedClient() {
        stop_ = true;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        reader_.join();
        if (master_ >= 0) close(master_);
    }
    AttachedClient(const AttachedClient&) = delete;
    AttachedClient& operator=(const AttachedClient&) = delete;
    bool started() const { return pid_ > 0 && master_ >= 0; }
    void type(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace displaytest
