// SPDX-License-Identifier: GPL-3.0-or-later
// shots_test.cpp: DOSBox's own screenshots of CADENZO.COM's test build (the Linux PC's
// fonts) against the headless Linux display's PNGs: the title card at a given frame and
// the menu screen at its prompt, pixel for pixel.
#include <gtest/gtest.h>

#include "tests/dos/dosbox.h"
#include "tests/support/program.h"
#include "tests/support/xserver_environment.h"

namespace {

using namespace std::chrono_literals;

// One X server for these tests, on a display number it picks itself.
using XServer = support::XServerEnvironment;
const auto* const X_SERVER = ::testing::AddGlobalTestEnvironment(new XServer(XVFB_PROGRAM));

// DOSBox set up with drive C in `dir` holding the test build and the key feeder, on the shared X server.
dosbox::Setup testDrive(const support::TempDir& dir) {
    dosbox::Setup setup =
        dosbox::driveWith(dir.path(), {{DOS_TEST_PROGRAM, "CADENZOT.COM"}, {KEYS_PROGRAM, "KEYS.COM"}});
    setup.display = XServer::display;
    return setup;
}

// The number of pixels whose colours differ; -1 when the sizes do.
long differingPixels(const support::Image& a, const support::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        if (!(a.rgb[i] == b.rgb[i])) ++count;
    return count;
}

struct Shot {
    const char* name;
    std::string keysBefore;  // KEYS.COM's words, typed before the program starts
    std::string arguments;   // the test build's: seed, frames, hold
    std::string waitFor;     // the log line after which the picture stands still
    std::string hostKeys;    // the Linux display's key script, ending in {shot PATH}
    int width, height;
};

const Shot SHOTS[] = {
    {"TitleCardFrame1", "", "42 1 hold", "hold", "{wait 1}{shot %}", 320, 200},
    {"TitleCardFrame300", "", "42 300 hold", "hold", "{wait 300}{shot %}", 320, 200},
    {"TitleCardFrame1000Seed7", "", "7 1000 hold", "hold", "{wait 1000}{shot %}", 320, 200},
    {"MenuAtItsPrompt", "2D78", "42 0", "prompt", "x{shot %}", 640, 350},
    {"MenuAfterRedoFromStart", "2D78 0635 332C 1C0D", "42 0", "prompt", "x5,{Enter}{shot %}", 640, 350},
};

void PrintTo(const Shot& shot, std::ostream* out) { *out << shot.name; }

class DosScreenshots : public ::testing::TestWithParam<Shot> {};

TEST_P(DosScreenshots, EqualTheLinuxPicturePixelForPixel) {
    const Shot& shot = GetParam();
    ASSERT_FALSE(XServer::display.empty()) << "no X server";
    support::TempDir dir;
    dosbox::Setup setup = testDrive(dir);
    const auto& driveC = setup.driveC;
    setup.captures = dir / "captures";
    if (!shot.keysBefore.empty()) setup.commands.push_back("KEYS " + shot.keysBefore);
    setup.commands.push_back("CADENZOT.COM " + shot.arguments);
    dosbox::Session box(setup);
    ASSERT_TRUE(box.started());
    const bool still = dosbox::waitUntil(60s, [&] {
        const auto lines = dosbox::dosLines(driveC / "FRAMES.LOG");
        return std::find(lines.begin(), lines.end(), shot.waitFor) != lines.end();
    });
    ASSERT_TRUE(still) << "no '" << shot.waitFor << "' in the log:\n" << box.log();
    // The picture stands still now: the program holds its last frame, or waits at the prompt.
    const auto picture = box.screenshot(30s);
    ASSERT_TRUE(picture) << "DOSBox took no screenshot:\n" << box.log();

    std::string keys = shot.hostKeys;
    const auto hostPng = dir / "host.png";
    keys.replace(keys.find('%'), 1, hostPng.string());
    const support::Result host =
        support::run(CADENZO_PROGRAM,
                     {"--display=none", "--seed", shot.arguments.substr(0, shot.arguments.find(' ')), "--keys", keys});
    ASSERT_EQ(host.exitStatus, 0) << host.err;

    const support::Image dosImage = support::readPng(*picture);
    const support::Image hostImage = support::readPng(hostPng);
    EXPECT_EQ(dosImage.width, shot.width);
    EXPECT_EQ(dosImage.height, shot.height);
    EXPECT_EQ(differingPixels(dosImage, hostImage), 0) << "DOS shot " << *picture;
}

// On the console the failure report waits for a key typed after it, then the run ends.
TEST(DosFailureReport, WaitsForAKeyTypedAfterItThenEndsTheRun) {
    ASSERT_FALSE(XServer::display.empty()) << "no X server";
    support::TempDir dir;
    dosbox::Setup setup = testDrive(dir);
    const auto& driveC = setup.driveC;
    // No C:\CADENZO: action 1 stops with Path not found.
    setup.commands = {"KEYS 2D78 0231 1C0D", "CADENZOT.COM 42 0", "exit"};
    dosbox::Session box(setup);
    ASSERT_TRUE(box.started());
    const auto logHas = [&](const std::string& line) {
        const auto lines = dosbox::dosLines(driveC / "FRAMES.LOG");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    ASSERT_TRUE(dosbox::waitUntil(60s, [&] { return logHas("failure"); })) << box.log();
    EXPECT_FALSE(logHas("end")) << "the report did not wait for a key";
    // Keys typed during the report's short pause are thrown away, so type until one lands.
    const bool ended = dosbox::waitUntil(30s, [&] {
        box.typeKey("space");
        return box.waitForExit(1s);
    });
    EXPECT_TRUE(ended) << box.log();
    EXPECT_TRUE(logHas("end"));
}

INSTANTIATE_TEST_SUITE_P(Pictures, DosScreenshots, ::testing::ValuesIn(SHOTS),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
