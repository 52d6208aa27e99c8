// SPDX-License-Identifier: GPL-3.0-or-later
// support_test.cpp: the test helpers themselves: a program past its deadline is killed with
// what it started, and a PNG's pixels are read as their colours and EGA colours.
#include "tests/support/program.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <fstream>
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
