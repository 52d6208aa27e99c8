// SPDX-License-Identifier: GPL-3.0-or-later
// program.cpp: running programs from tests, temporary folders, and reading PNGs.
#include "tests/support/program.h"

#include "platform/pc/palette.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts a child with a chosen environment, collects what it writes, and turns its end into a
// Result. One deadline, fixed at the start of run, covers both reading the output and waiting for
// the exit; a child that overruns it is killed with its process group. The helpers for folders,
// files and polling stand apart from that path. Both PNG readers open their source with libpng's
// simplified API and share one decoder. Where a program cannot be started or a PNG cannot be
// decoded, the test is marked failed but goes on with a default result.
extern char** environ;

namespace support {

namespace {

// The map keeps one entry per name. Removals come before additions, so a name in both
// options.unset and options.environment ends up set.
std::vector<std::string> environmentFor(const RunOptions& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Split at the first sign only: "A=b=c" gives the name A and the value "b=c".
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& name : options.unset) env.erase(name);
    for (const auto& [name, value] : options.environment) env[name] = value;
    std::vector<std::string> list;
    for (const auto& [name, value] : env) list.push_back(name + "=" + value);
    return list;
}

// Reads every fd until all are closed; false when the deadline came first.
bool drain(std::vector<std::pair<int, std::string*>> sources, std::chrono::steady_clock::time_point deadline) {
    while (!sources.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            for (const auto& s : sources) ::close(s.first);
            return false;
        }
        std::vector<pollfd> fds;
        for (const auto& s : sources) fds.push_back({s.first, POLLIN, 0});
        // Waiting at most a second at a time keeps the cast to int in range; the loop then works
        // out the time left afresh. After EINTR the revents are still 0, so nothing is read in
        // that round.
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 1000))) < 0 && errno != EINTR)
            return false;
        // Backwards, because erasing source i shifts those after it: the indexes still to visit go
        // on matching fds.
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[8192];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sources[i].second->append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                ::close(fds[i].fd);
                // Both 0 and a read error count as the end. A Linux terminal's master side gives
                // EIO, not 0, once the last process has closed the other side.
                sources.erase(sources.begin() + static_cast<long>(i));
            }
        }
    }
    return true;
}

// Waits for the child until the deadline; false when it is still running then.
bool reap(pid_t child, int& status, std::chrono::steady_clock::time_point deadline) {
    // The pause doubles from 1 ms (1, 2, 4 ... 32) and then stays at 50, so a short program is
    // noticed quickly and a long one costs little polling.
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child || (got < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

Result run(const std::filesystem::path& program, const std::vector<std::string>& args, const RunOptions& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = environmentFor(options);
    // Built before the fork, so the child need not allocate memory, which is unsafe there if
    // another thread held the heap's lock. The pointers borrow from argv and env, which must not
    // change from here on.
    std::vector<char*> argvPointers, envPointers;
    for (const auto& a : argv) argvPointers.push_back(const_cast<char*>(a.c_str()));
    argvPointers.push_back(nullptr);
    for (const auto& e : env) envPointers.push_back(const_cast<char*>(e.c_str()));
    envPointers.push_back(nullptr);

    Result result;
    int errPipe[2];
    // O_CLOEXEC closes the pipe's own descriptors at execve; the copies dup2 makes stay open. A
    // write end left open in the child would hold back the end of file that drain waits for.
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for " << program;
        return result;
    }
    int outFd = -1;
    pid_t child;
    if (options.onTerminal) {
        // The child leads a new session, and so a process group of its own.
        winsize size{25, 80, 0, 0};
        child = ::forkpty(&outFd, nullptr, nullptr, &size);
    } else {
        int outPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0) {
            ::close(errPipe[0]);
            ::close(errPipe[1]);
            ADD_FAILURE() << "no pipe for " << program;
            return result;
        }
        child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            ::dup2(outPipe[1], STDOUT_FILENO);
            // A program that reads its input gets end of file at once instead of waiting for a
            // person.
            const int devNull = ::open("/dev/null", O_RDONLY);
            ::dup2(devNull, STDIN_FILENO);
        }
        ::close(outPipe[1]);
        outFd = outPipe[0];
        if (child == 0) ::close(outFd);
    }
    if (child == 0) {
        // With errors on the terminal, stderr stays on it and lands in result.out in the order
        // written; the pipe then ends empty at execve.
        if (!(options.onTerminal && options.errorsOnTerminal)) ::dup2(errPipe[1], STDERR_FILENO);
        // The folder changes before execve, so a relative program path is looked up from
        // options.directory. A status of 126 means the folder could not be entered.
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) _exit(126);
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    ::close(errPipe[1]);
    if (child < 0) {
        ::close(errPipe[0]);
        if (outFd >= 0) ::close(outFd);
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    // Set on both sides of the fork, so the group exists before either goes on.
    if (!options.onTerminal) ::setpgid(child, child);
    int status = 0;
    // Read first, wait second: a child that fills a pipe blocks until someone empties it, and
    // would never exit. A grandchild that keeps an output open also holds this up until the
    // deadline.
    const bool drained = drain({{outFd, &result.out}, {errPipe[0], &result.err}}, deadline);
    if (!drained || !reap(child, status, deadline)) {
        // The output read so far stays in the result. The negative pid reaches the whole group,
        // and the blocking waitpid leaves no zombie.
        result.timedOut = true;
        ::kill(-child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << program << " did not end within " << options.timeout.count() << " ms: killed";
        return result;
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    // The process id separates programs running side by side, the counter the folders within one:
    // process 4711 gets cadenzo-test-4711-0, then -1.
    path_ = std::filesystem::path(base ? base : "/tmp") /
            ("cadenzo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so an earlier run may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The overloads taking an error code do not throw on a file system error; an exception leaving
    // a destructor would end the test program.
    std::error_code ignored;
    // Folders a test made unreadable must be opened again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so it gets one try even with a limit of 0, and one
    // more after the last sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {

// Names each pixel by its EGA colour; the file's own palette order is libpng's business.
Image finishPng(png_image& png, const std::string& source) {
    Image image;
    // Must be set before PNG_IMAGE_SIZE, which depends on it. Three bytes a pixel, rows packed
    // without padding: 320 by 200 takes 192000 bytes and gives 64000 pixels, with (x, y) at y *
    // width + x.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << source << ": " << png.message;
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(bytes.size() / 3);
    image.index.resize(bytes.size() / 3);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
        const Image::Rgb pixel{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
        image.rgb[i] = pixel;
        // 255 stays for a colour that is not in the palette; only an exact match replaces it.
        image.index[i] = 255;
        for (std::size_t c = 0; c < host::EGA_PALETTE.size(); ++c) {
            const host::Rgb& p = host::EGA_PALETTE[c];
            if (pixel == Image::Rgb{p.r, p.g, p.b}) image.index[i] = static_cast<std::uint8_t>(c);
        }
    }
    return image;
}

}  // namespace

Image readPng(const std::filesystem::path& path) {
    png_image png{};
    // libpng checks the version and needs the rest zeroed before the begin call, which fills in
    // the width and height finishPng uses.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << png.message;
        return {};
    }
    return finishPng(png, path.string());
}

Image readPngData(const std::vector<std::uint8_t>& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // libpng reads from the caller's bytes without copying them, so they must last until finishPng
    // returns.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "cannot read a PNG of " << bytes.size() << " bytes: " << png.message;
        return {};
    }
    return finishPng(png, "a PNG in memory");
}

}  // namespace support
