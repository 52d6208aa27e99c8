// SPDX-License-Identifier: GPL-3.0-or-later
// dosbox.h: a DOS PC for the tests: DOSBox started directly with a configuration of the
// test's own (an EGA machine, fixed cycles, a folder as drive C:, a CUE image as drive D:),
// headless unless an X display is given, and ended by its own process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dosbox {

struct Setup {
    std::filesystem::path driveC;                  // mounted as C:, the current drive
    std::optional<std::filesystem::path> cdImage;  // a CUE sheet mounted as CD drive D:
    std::vector<std::string> commands;             // the AUTOEXEC lines after the mounts
    std::string display;                           // an X display; empty: no window at all
    std::filesystem::path captures;                // where Ctrl+F5 screenshots go
    int cycles = 100000;
};

class Session {
public:
    explicit Session(const Setup& setup);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once DOSBox has ended by itself (the AUTOEXEC's last line is EXIT).
    bool waitForExit(std::chrono::milliseconds timeout);
    // Asks the window for a screenshot and returns the PNG it wrote, or nothing.
    std::optional<std::filesystem::path> screenshot(std::chrono::milliseconds timeout);
    // Types a key (an xdotool key name) into the window.
    bool typeKey(const std::string& name);
    std::string log() const;

private:
    void start();
    void stop();
    Setup setup_;
    std::filesystem::path config_, log_;
    pid_t pid_ = -1;
};

// A setup whose drive C: is a new folder "c" in `dir` holding each program (its file, its
// DOS name).
Setup driveWith(const std::filesystem::path& dir,
                const std::vector<std::pair<std::filesystem::path, std::string>>& programs);

// Polls `done` every 20 ms until it holds or the time is up.
bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done);

// The file's lines with their CR LF ends cut.
std::vector<std::string> dosLines(const std::filesystem::path& path);

}  // namespace dosbox
