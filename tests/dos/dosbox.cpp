// SPDX-License-Identifier: GPL-3.0-or-later
// dosbox.cpp: starting and ending DOSBox for the tests.
#include "tests/dos/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/program.h"

namespace dosbox {

// The condition is tried before the clock is looked at, so even a zero timeout gives it one try.
// The deadline is checked only between tries, so a slow `done` can overrun it.
bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// DOS text ends its lines with CR LF; one trailing CR is dropped from each line, so a line holding
// only CR becomes empty.
std::vector<std::string> dosLines(const std::filesystem::path& path) {
    std::vector<std::string> lines = support::readLines(path);
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    return lines;
}

// The settings and the log lie beside the drive's folder and take its name: drive `t/c` gives
// `t/c.conf` and `t/c.log`. Two sessions on the same folder would therefore share both files.
Session::Session(const Setup& setup) : setup_(setup) {
    config_ = setup_.driveC.parent_path() / (setup_.driveC.filename().string() + ".conf");
    log_ = setup_.driveC.parent_path() / (setup_.driveC.filename().string() + ".log");
    std::ofstream conf(config_);
    conf << "[sdl]\nfullscreen=false\noutput=surface\nwindowresolution=original\nautolock=false\n"
         << "[dosbox]\nmachine=ega\nmemsize=4\n";
    if (!setup_.captures.empty()) conf << "captures=" << setup_.captures.string() << "\n";
    conf << "[cpu]\ncore=normal\ncputype=386\ncycles=fixed " << setup_.cycles << "\n"
         << "[render]\nscaler=none\naspect=false\nframeskip=0\n"
         << "[mixer]\nnosound=false\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
         << "[autoexec]\nmount c \"" << setup_.driveC.string() << "\"\n";
    if (setup_.cdImage) conf << "imgmount d \"" << setup_.cdImage->string() << "\" -t iso\n";
    conf << "c:\n";
    for (const std::string& line : setup_.commands) conf << line << "\n";
    // Closing flushes the settings to disk before the child process reads them.
    conf.close();
    // DOSBox sometimes cannot reach the X server at once: it says so and ends; try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        start();
        if (setup_.display.empty()) return;
        // Only the message in the log tells of a failure, so a good start on a display costs the
        // whole 1.5 seconds.
        const bool gaveUp = waitUntil(std::chrono::milliseconds(1500), [&] {
            return support::readFile(log_).find("Couldn't open X11 display") != std::string::npos;
        });
        if (!gaveUp) return;
        // The failed process is reaped before `start` overwrites `pid_`. After a fifth failure no
        // process is left and `pid_` is -1.
        stop();
    }
}

Session::~Session() { stop(); }

// The parent returns at once with the child's pid; the rest runs in the child, which must never
// return into the test's code.
void Session::start() {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    const int none = ::open("/dev/null", O_RDONLY);
    if (none >= 0) ::dup2(none, STDIN_FILENO);
    if (setup_.display.empty()) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::unsetenv("DISPLAY");
    } else {
        ::setenv("DISPLAY", setup_.display.c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Its own settings file must not come into it.
    ::setenv("HOME", setup_.driveC.parent_path().c_str(), 1);
    ::execlp(DOSBOX_PROGRAM, DOSBOX_PROGRAM, "-conf", config_.c_str(), static_cast<char*>(nullptr));
    // Reached only when the exec fails. `_exit` skips the exit handlers and the unflushed stream
    // buffers copied from the parent.
    _exit(127);
}

// Resetting `pid_` makes a second call do nothing, as when the destructor follows an earlier stop.
void Session::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// A successful wait reaps the process, so `pid_` is cleared: the system may give that number to
// another process, which `stop` would then kill. The exit status is not kept.
bool Session::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return true;
    const bool ended = waitUntil(timeout, [&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; });
    if (ended) pid_ = -1;
    return ended;
}

// Presses the key again until one more PNG lies in the captures folder than before. The timeout is
// checked only between tries, and one try can take several seconds, so the call may return late.
std::optional<std::filesystem::path> Session::screenshot(std::chrono::milliseconds timeout) {
    if (setup_.display.empty() || setup_.captures.empty()) return std::nullopt;
    std::filesystem::create_directories(setup_.captures);
    const auto pngs = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(setup_.captures))
            if (entry.path().extension() == ".png") found.push_back(entry.path());
        return found;
    };
    const std::size_t before = pngs().size();
    // xdotool finds the window by DOSBox's pid, gives it the focus and types Ctrl+F5.
    const std::string command = "DISPLAY=" + setup_.display + " " XDOTOOL_PROGRAM " search --sync --pid " +
                                std::to_string(pid_) + " windowfocus key --clearmodifiers ctrl+F5 >/dev/null 2>&1";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::system(("timeout 5 sh -c '" + command + "'").c_str()) == 0 &&
            waitUntil(std::chrono::milliseconds(2000), [&] { return pngs().size() > before; })) {
            // Written in one go by DOSBox; give the writer a moment to close it by polling its size.
            std::filesystem::path shot = pngs().back();
            // A directory is listed in no set order, so the newest file is found by its write
            // time.
            for (const auto& p : pngs())
                if (std::filesystem::last_write_time(p) > std::filesystem::last_write_time(shot)) shot = p;
            std::uintmax_t size = 0;
            // Sizes read as 0, 4096, 9000, 9000 end the wait at the fourth look. If the size never
            // settles within a second, the shot is returned all the same.
            waitUntil(std::chrono::milliseconds(1000), [&] {
                const std::uintmax_t now = std::filesystem::file_size(shot);
                const bool steady = now > 0 && now == size;
                size = now;
                return steady;
            });
            return shot;
        }
    }
    return std::nullopt;
}

// True means that xdotool sent the key, not that the DOS program has acted on it.
bool Session::typeKey(const std::string& name) {
    if (setup_.display.empty()) return false;
    const std::string command = "DISPLAY=" + setup_.display + " timeout 5 " XDOTOOL_PROGRAM " search --sync --pid " +
                                std::to_string(pid_) + " windowfocus key " + name + " >/dev/null 2>&1";
    return ::system(command.c_str()) == 0;
}

std::string Session::log() const {
    // The end says what went wrong; a terminal-drawing DOSBox can write a lot before it.
    const std::string text = support::readFile(log_);
    // A log of 4100 bytes comes back as "..." and its last 4000; one of exactly 4000 comes back
    // whole.
    return text.size() > 4000 ? "..." + text.substr(text.size() - 4000) : text;
}

// `dir` must already exist, since only its last level `c` is created. Two programs given the same
// name make `copy_file` throw.
Setup driveWith(const std::filesystem::path& dir,
                const std::vector<std::pair<std::filesystem::path, std::string>>& programs) {
    Setup setup;
    setup.driveC = dir / "c";
    std::filesystem::create_directory(setup.driveC);
    for (const auto& [file, name] : programs) std::filesystem::copy_file(file, setup.driveC / name);
    return setup;
}

}  // namespace dosbox
