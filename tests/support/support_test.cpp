// SPDX-License-Identifier: GPL-3.0-or-later
// support_test.cpp: the test helpers themselves: a program past its deadline is killed with
// what it started, a program starts as asked, temporary folders, and a PNG's pixels are read
// as their colours and EGA colours.
#include "tests/support/program.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/pc/palette.h"

namespace {

// True once the process is gone or a zombie, polled until the deadline.
bool endedWithin(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TEST(SupportRun, AProgramPastItsDeadlineIsKilledWithWhatItStarted) {
    for (const bool onTerminal : {false, true}) {
        support::TempDir dir;
        support::RunOptions options;
        options.onTerminal = onTerminal;
        options.timeout = std::chrono::milliseconds(300);
        // A background child that keeps the output open, and a foreground one that never ends.
        const std::string script = "sleep 30 & echo $! > " + (dir / "pid").string() + "; exec sleep 30";
        support::Result result;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NONFATAL_FAILURE(result = support::run("/bin/sh", {"-c", script}, options), "did not end within");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(result.timedOut);
        EXPECT_EQ(result.exitStatus, -1);
        const auto lines = support::readLines(dir / "pid");
        ASSERT_EQ(lines.size(), 1u) << "on a terminal: " << onTerminal;
        EXPECT_TRUE(endedWithin(std::stoi(lines[0]), std::chrono::seconds(5))) << "on a terminal: " << onTerminal;
    }
}

TEST(SupportRun, AProgramInTimeGivesItsStatusAndOutputs) {
    const support::Result result = support::run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, "err\n");
    const support::Result killed = support::run("/bin/sh", {"-c", "kill -TERM $$"});
    EXPECT_EQ(killed.exitStatus, -1);
    EXPECT_EQ(killed.signal, SIGTERM);
}

// How many of its descriptors a shell has open on /dev/null.
constexpr const char* COUNT_DEV_NULL =
    "n=0; for f in /proc/$$/fd/*; do [ \"$(readlink $f)\" = /dev/null ] && n=$((n+1)); done; echo $n";

// The test's own descriptors past the three on /dev/null that a program it starts inherits.
int inheritedDevNulls() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        std::error_code error;
        if (fd > 2 && std::filesystem::read_symlink(entry.path(), error) == "/dev/null" &&
            (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0)
            ++n;
    }
    return n;
}

// What a test asks of the child is there when the program starts, and nothing more.
TEST(SupportRun, TheChildIsSetUpAsAsked) {
    struct Row {
        const char* name;
        const char* script;
        std::function<void(support::RunOptions&)> ask;
        int status;
        std::string out;
        bool needsRoot;
    };
    const uid_t other = 2100000000u + static_cast<uid_t>(::getpid() % 1000000);
    const std::string ids = std::to_string(other) + " " + std::to_string(other) + " " + std::to_string(other) + "\n";
    const Row rows[] = {
        {"standard input is /dev/null, left open nowhere else", COUNT_DEV_NULL, [](support::RunOptions&) {}, 0,
         std::to_string(1 + inheritedDevNulls()) + "\n", false},
        {"a refusing set-up ends the child", "echo ran",
         [](support::RunOptions& o) { o.inChild = [] { return false; }; }, 125, "", false},
        {"the set-up's limit holds", "ulimit -n",
         [](support::RunOptions& o) {
             o.inChild = [] {
                 const rlimit limit{20, 20};
                 return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
             };
         },
         0, "20\n", false},
        {"another user, its group alone", "echo $(id -u) $(id -g) $(id -G)",
         [&](support::RunOptions& o) { o.user = other; }, 0, ids, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && ::geteuid() != 0) continue;
        support::RunOptions options;
        options.directory = "/";
        row.ask(options);
        const support::Result result = support::run("/bin/sh", {"-c", row.script}, options);
        EXPECT_EQ(result.exitStatus, row.status) << result.err;
        EXPECT_EQ(result.out, row.out);
    }
}

// A private folder is the user's alone; removing one never changes what a symlink in it names.
TEST(SupportTempDir, MadeWithItsModeAndRemovedWithoutFollowingLinks) {
    const support::TempDir outside;
    const std::filesystem::path kept = outside / "kept";
    std::ofstream(kept) << "x";
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
    std::filesystem::path gone;
    for (const auto access : {support::TempDir::Access::Private, support::TempDir::Access::Shared}) {
        const support::TempDir dir(access);
        struct stat st {};
        ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, access == support::TempDir::Access::Private ? 0700u : 0755u);
        std::filesystem::create_symlink(kept, dir / "link");
        gone = dir.path();
    }
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms::owner_read);
}

TEST(SupportPng, PixelsAreReadAsTheirColoursAndEgaColours) {
    // Four pixels: EGA yellow, black, a colour outside the palette, EGA bright white.
    const std::vector<std::uint8_t> rgb = {0xFF, 0xFF, 0x55, 0, 0, 0, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 2;
    png.height = 2;
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_get_memory_size(png, size, 0, rgb.data(), 0, nullptr));
    std::vector<std::uint8_t> bytes(size);
    ASSERT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr));
    bytes.resize(size);

    support::TempDir dir;
    std::ofstream(dir / "four.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (const support::Image& image : {support::readPngData(bytes), support::readPng(dir / "four.png")}) {
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 2);
        EXPECT_EQ(image.at(0, 0), 14);
        EXPECT_EQ(image.at(1, 0), 0);
        EXPECT_EQ(image.at(0, 1), 255);
        EXPECT_EQ(image.at(1, 1), 15);
        EXPECT_EQ(image.rgbAt(0, 1), (support::Image::Rgb{0x12, 0x34, 0x56}));
        const host::Rgb yellow = host::EGA_PALETTE[14];
        EXPECT_EQ(image.rgbAt(0, 0), (support::Image::Rgb{yellow.r, yellow.g, yellow.b}));
    }
    EXPECT_NONFATAL_FAILURE(support::readPngData({1, 2, 3}), "cannot read a PNG");
}

}  // namespace
