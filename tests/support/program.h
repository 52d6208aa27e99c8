// program.h: running a program of the build from a test, and reading what it left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace support {

struct Result {
    int exitStatus = -1;   // -1 when it did not exit normally
    std::string out;       // standard output (the terminal's output when run on a pty)
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::string> environment;  // added to (or replacing in) ours
    std::vector<std::string> unset;                  // taken out of the environment
    std::filesystem::path directory;                 // empty: the test's own
    bool onTerminal = false;                         // stdin and stdout on a pseudo-terminal
};

Result run(const std::filesystem::path& program, const std::vector<std::string>& args,
           const RunOptions& options = {});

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

std::string readFile(const std::filesystem::path& path);
std::vector<std::string> readLines(const std::filesystem::path& path);

// An indexed-colour PNG as the headless display writes it.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> index;  // each pixel's EGA colour (255: not an EGA colour)
    std::vector<std::uint8_t> rgb;    // the palette, three bytes an entry
    std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

// Fails the running test (and returns an empty image) when the file is not such a PNG.
Image readPng(const std::filesystem::path& path);

}  // namespace support
