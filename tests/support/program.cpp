// program.cpp: running programs from tests, temporary folders, and reading PNGs.
#include "tests/support/program.h"

#include "platform/host/palette.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace support {

namespace {

std::vector<std::string> environmentFor(const RunOptions& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& name : options.unset) env.erase(name);
    for (const auto& [name, value] : options.environment) env[name] = value;
    std::vector<std::string> list;
    for (const auto& [name, value] : env) list.push_back(name + "=" + value);
    return list;
}

// Reads every fd until all are closed.
void drain(std::vector<std::pair<int, std::string*>> sources) {
    while (!sources.empty()) {
        std::vector<pollfd> fds;
        for (const auto& s : sources) fds.push_back({s.first, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 30000) <= 0) break;
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[8192];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sources[i].second->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                sources.erase(sources.begin() + static_cast<long>(i));
            }
        }
    }
}

}  // namespace

Result run(const std::filesystem::path& program, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = environmentFor(options);
    std::vector<char*> argvPointers, envPointers;
    for (const auto& a : argv) argvPointers.push_back(const_cast<char*>(a.c_str()));
    argvPointers.push_back(nullptr);
    for (const auto& e : env) envPointers.push_back(const_cast<char*>(e.c_str()));
    envPointers.push_back(nullptr);

    Result result;
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    int outFd = -1;
    pid_t child;
    if (options.onTerminal) {
        winsize size{25, 80, 0, 0};
        child = ::forkpty(&outFd, nullptr, nullptr, &size);
    } else {
        int outPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
        child = ::fork();
        if (child == 0) {
            ::dup2(outPipe[1], STDOUT_FILENO);
            const int devNull = ::open("/dev/null", O_RDONLY);
            ::dup2(devNull, STDIN_FILENO);
        }
        ::close(outPipe[1]);
        outFd = outPipe[0];
        if (child == 0) ::close(outFd);
    }
    if (child == 0) {
        ::dup2(errPipe[1], STDERR_FILENO);
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) _exit(126);
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        _exit(127);
    }
    ::close(errPipe[1]);
    drain({{outFd, &result.out}, {errPipe[0], &result.err}});
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    path_ = std::filesystem::path(base ? base : "/tmp") /
            ("cadenzo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders a test made unreadable must be opened again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Image readPng(const std::filesystem::path& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << png.message;
        return image;
    }
    png.format = PNG_FORMAT_RGB_COLORMAP;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.index.resize(PNG_IMAGE_SIZE(png));
    image.rgb.resize(PNG_IMAGE_COLORMAP_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.index.data(), 0, image.rgb.data())) {
        ADD_FAILURE() << "cannot decode " << path << ": " << png.message;
        return {};
    }
    // The file's own palette order is libpng's business: name each pixel by its EGA colour.
    std::array<std::uint8_t, 256> ega{};
    ega.fill(255);
    for (std::size_t i = 0; i * 3 + 2 < image.rgb.size(); ++i)
        for (std::size_t c = 0; c < host::EGA_PALETTE.size(); ++c) {
            const host::Rgb& p = host::EGA_PALETTE[c];
            if (image.rgb[i * 3] == p.r && image.rgb[i * 3 + 1] == p.g && image.rgb[i * 3 + 2] == p.b)
                ega[i] = static_cast<std::uint8_t>(c);
        }
    for (std::uint8_t& v : image.index) v = ega[v];
    return image;
}

}  // namespace support
