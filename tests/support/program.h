// SPDX-License-Identifier: GPL-3.0-or-later
// program.h: running a program from a test, its temporary folder, and reading what it left.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace support {

struct Result {
    int exitStatus = -1;    // -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, or 0
    bool timedOut = false;  // killed at the deadline (the test has failed then)
    std::string out;        // standard output (the terminal's output when run on a pty)
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::string> environment;  // added to (or replacing in) ours
    std::vector<std::string> unset;                  // taken out of the environment
    std::filesystem::path directory;                 // empty: the test's own
    bool onTerminal = false;                         // stdin and stdout on a pseudo-terminal
    bool errorsOnTerminal = false;                   // with onTerminal, stderr there too (in out)
    // How long it may take; then it and everything it started are killed, and the test fails.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

// Runs a program to its end (or its deadline), with standard input empty, reading both
// outputs to their end. The program leads a process group of its own, so the kill at the
// deadline takes whatever it started too.
Result run(const std::filesystem::path& program, const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh folder under the test's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Polls `done` until it holds or `limit` passes (no fixed sleeps in tests); true if it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

std::string readFile(const std::filesystem::path& path);
std::vector<std::string> readLines(const std::filesystem::path& path);

// A PNG's pixels: the headless display's shots, a window's screenshot, a terminal's picture.
struct Image {
    struct Rgb {
        std::uint8_t r, g, b;
        bool operator==(const Rgb&) const = default;
    };
    int width = 0, height = 0;
    std::vector<std::uint8_t> index;  // each pixel's EGA colour (255: not an EGA colour)
    std::vector<Rgb> rgb;             // each pixel's colour
    std::uint8_t at(int x, int y) const { return index[offset(x, y)]; }
    Rgb rgbAt(int x, int y) const { return rgb[offset(x, y)]; }

private:
    std::size_t offset(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
};

// Fail the running test (and return an empty image) when the file or bytes are not a PNG.
Image readPng(const std::filesystem::path& path);
Image readPngData(const std::vector<std::uint8_t>& bytes);

}  // namespace support
