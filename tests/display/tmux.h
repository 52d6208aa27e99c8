// tmux.h: a private tmux server for the terminal display's tests: run cadenzo in a pane,
// type keys into it, read the pane back.
#pragma once

#include <unistd.h>

#include <chrono>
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
inline bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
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
        return run({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height),
                    "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", command})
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
};

}  // namespace displaytest
