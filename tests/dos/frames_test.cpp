// SPDX-License-Identifier: GPL-3.0-or-later
// frames_test.cpp: CADENZO.COM's test build in DOSBox shows, frame by frame, the same
// title card pages as the Linux PC for the same seed.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/dos/dosbox.h"
#include "tests/support/program.h"

namespace {

using namespace std::chrono_literals;

// Both programs get this count and the comparison indexes by it, so each must yield exactly this
// many frame lines.
constexpr int FRAMES = 2000;

// Drops the DOS log's other lines, such as its closing "end", and keeps the order, so index i is
// frame i + 1.
std::vector<std::string> frameLines(const std::vector<std::string>& lines) {
    std::vector<std::string> frames;
    for (const std::string& line : lines)
        if (line.rfind("frame ", 0) == 0) frames.push_back(line);
    return frames;
}

// The seed stays text, so both programs parse the same characters.
class TitleCardFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(TitleCardFrames, EveryPageHashEqualsTheLinuxPcs) {
    const std::string seed = GetParam();
    support::TempDir dir;
    dosbox::Setup setup = dosbox::driveWith(dir.path(), {{DOS_TEST_PROGRAM, "CADENZOT.COM"}});
    const auto& driveC = setup.driveC;
    // The closing "exit" ends DOSBox, which waitForExit depends on.
    setup.commands = {"CADENZOT.COM " + seed + " " + std::to_string(FRAMES), "exit"};
    dosbox::Session box(setup);
    ASSERT_TRUE(box.started());
    ASSERT_TRUE(box.waitForExit(120s)) << "DOSBox did not finish the frames:\n" << box.log();
    const std::vector<std::string> log = dosbox::dosLines(driveC / "FRAMES.LOG");
    ASSERT_FALSE(log.empty()) << box.log();
    EXPECT_EQ(log.back(), "end");

    // host_frames exits with 0 after its last frame and with 3 if the title card makes a call it
    // doesn't support.
    const support::Result host = support::run(HOST_FRAMES_PROGRAM, {seed, std::to_string(FRAMES)});
    ASSERT_EQ(host.exitStatus, 0) << host.err;
    std::vector<std::string> hostLines;
    std::istringstream in(host.out);
    for (std::string line; std::getline(in, line);) hostLines.push_back(line);

    const std::vector<std::string> dosFrames = frameLines(log);
    // These size checks must be fatal, because the loop below reads both vectors up to FRAMES.
    ASSERT_EQ(dosFrames.size(), static_cast<std::size_t>(FRAMES));
    ASSERT_EQ(hostLines.size(), static_cast<std::size_t>(FRAMES));
    int differing = 0;
    for (int i = 0; i < FRAMES; ++i) {
        // Whole lines are compared, so frame number, page hash and keyboard lock bits must all
        // agree.
        if (dosFrames[static_cast<std::size_t>(i)] == hostLines[static_cast<std::size_t>(i)]) continue;
        // Only the first three differences are printed, but counting goes on: ten give three
        // messages and a final total of 10.
        if (++differing <= 3)
            ADD_FAILURE() << "DOS: " << dosFrames[static_cast<std::size_t>(i)]
                          << ", Linux: " << hostLines[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(differing, 0) << "frames whose pages differ, of " << FRAMES;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TitleCardFrames, ::testing::Values("1", "7", "42", "1234.5", "99999"),
                         [](const auto& test) {
                             // GoogleTest names can't hold a dot, so "1234.5" becomes
                             // "Seed1234_5".
                             std::string name = test.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return "Seed" + name;
                         });

}  // namespace
