// window_test.cpp: the window display on a private X server (Xvfb): its picture is the
// headless page scaled to 4:3 with the EGA palette, and its strip follows the lock lights.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/display/window_layout.h"
#include "platform/host/palette.h"
#include "tests/support/program.h"

namespace {

// SDL's D-Bus library keeps memory to the end; that is not cadenzo's to free.
constexpr const char* LSAN_OPTIONS = "suppressions=" SOURCE_DIR "/tests/display/lsan.supp";

// One X server for all the window's tests, on a display number it picks itself.
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl(XVFB_PROGRAM, XVFB_PROGRAM, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        char buffer[32] = {};
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer - 1);
        ::close(fds[0]);
        ASSERT_GT(got, 0) << "Xvfb did not start";
        display = ":" + std::to_string(std::atoi(buffer));
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    static inline std::string display;

private:
    pid_t pid_ = -1;
};

const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    host::Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

RgbImage readRgbPng(const std::filesystem::path& path) {
    RgbImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return image;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) ADD_FAILURE() << "cannot decode " << path;
    return image;
}

bool same(host::Rgb a, host::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

support::Result cadenzo(const std::string& display, const std::string& keys) {
    support::RunOptions options;
    options.environment = {{"DISPLAY", XServer::display}, {"SDL_AUDIODRIVER", "dummy"}, {"LSAN_OPTIONS", LSAN_OPTIONS}};
    options.unset = {"WAYLAND_DISPLAY"};
    return support::run(CADENZO_PROGRAM, {"--display=" + display, "--seed", "1", "--fps", "0", "--keys", keys}, options);
}

// The window's picture against the headless page of the same script and seed: each window
// pixel is the page pixel under its centre, in its EGA colour. `cursorCell` (row, column)
// is left out, for the blinking text cursor drawn over the page.
void expectWindowShowsPage(const std::string& keys, int width, int height, std::pair<int, int> cursorCell,
                           int expectedColour) {
    support::TempDir dir;
    const std::string script = keys + "{shot " + (dir / "frame.png").string() + "}{Esc}";
    ASSERT_EQ(cadenzo("none", script).exitStatus, 0);
    const support::Image page = support::readPng(dir / "frame.png");
    const support::Result windowRun = cadenzo("window", script);
    ASSERT_EQ(windowRun.exitStatus, 0) << windowRun.err;
    const RgbImage window = readRgbPng(dir / "frame.png");
    ASSERT_EQ(page.width, width);
    ASSERT_EQ(page.height, height);
    ASSERT_EQ(window.width, host::DEFAULT_WINDOW_WIDTH);
    ASSERT_EQ(window.height, host::DEFAULT_WINDOW_HEIGHT);
    const host::Rect picture = host::layoutWindow(window.width, window.height).picture;
    ASSERT_EQ(picture.w * 3, picture.h * 4);
    ASSERT_EQ(picture.w, window.width);
    const int cellHeight = height / 25;
    long wrong = 0, lit = 0;
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            const int sx = (2 * x + 1) * page.width / (2 * picture.w);
            const int sy = (2 * y + 1) * page.height / (2 * picture.h);
            if (sy / cellHeight + 1 == cursorCell.first && sx / 8 + 1 == cursorCell.second) continue;
            const std::uint8_t ega = page.at(sx, sy);
            ASSERT_LT(ega, 16);
            if (!same(window.at(picture.x + x, picture.y + y), host::EGA_PALETTE[ega])) {
                if (++wrong <= 5) ADD_FAILURE() << "window pixel " << x << "," << y << " is not page pixel " << sx << "," << sy;
            }
            if (ega == expectedColour) ++lit;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 0) << "colour " << expectedColour << " shows";
}

TEST(DisplayWindow, PictureIsTheHeadlessPageScaledToFourByThree) {
    // The title card's stars, and the menu's 640x350 text at the same 4:3.
    expectWindowShowsPage("{wait 5}", 320, 200, {0, 0}, 15);
    expectWindowShowsPage("x12", 640, 350, {10, 30}, 14);
}

TEST(DisplayWindow, StripFollowsTheLockLightCycle) {
    support::TempDir dir;
    constexpr int FRAMES = 7;
    std::string script;
    for (int n = 1; n <= FRAMES; ++n) script += "{wait 1}{shot " + (dir / (std::to_string(n) + ".png")).string() + "}";
    script += "{Esc}";
    const support::Result windowRun = cadenzo("window", script);
    ASSERT_EQ(windowRun.exitStatus, 0) << windowRun.err;
    // One toggle a frame: Num, Caps, Scroll, Num, ...
    const std::uint8_t cycle[] = {0x20, 0x40, 0x10};
    std::uint8_t flags = 0;
    for (int n = 1; n <= FRAMES; ++n) {
        flags ^= cycle[(n - 1) % 3];
        const RgbImage shot = readRgbPng(dir / (std::to_string(n) + ".png"));
        ASSERT_EQ(shot.height, host::DEFAULT_WINDOW_HEIGHT);
        const host::Rect strip = host::layoutWindow(shot.width, shot.height).strip;
        for (const host::LockLight& light : host::LOCK_LIGHTS) {
            const host::Rgb lamp = shot.at(strip.x + light.x + host::LAMP_WIDTH / 2,
                                           strip.y + host::LAMP_TOP + host::LAMP_HEIGHT / 2);
            const int expected = (flags & light.bit) ? host::LAMP_ON_COLOUR : host::LAMP_OFF_COLOUR;
            EXPECT_TRUE(same(lamp, host::EGA_PALETTE[static_cast<std::size_t>(expected)]))
                << light.label << " after " << n << " frames";
        }
    }
}

TEST(DisplayWindow, ChosenWithoutAskingInAGraphicalSession) {
    support::TempDir dir;
    support::RunOptions options;
    options.environment = {{"DISPLAY", XServer::display}, {"SDL_AUDIODRIVER", "dummy"}, {"LSAN_OPTIONS", LSAN_OPTIONS}};
    const std::string trace = (dir / "trace").string();
    // Standard input is not a terminal here: only the window can be chosen.
    const support::Result run = support::run(CADENZO_PROGRAM, {"--seed", "1", "--fps", "0", "--trace", trace, "--keys",
                                                               "{wait 2}{shot " + (dir / "s.png").string() + "}{Esc}"},
                                             options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(readRgbPng(dir / "s.png").width, host::DEFAULT_WINDOW_WIDTH);
}

TEST(DisplayWindow, NoDisplayAtAllIsAOneLineError) {
    support::RunOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    const support::Result run = support::run(CADENZO_PROGRAM, {"--seed", "1"}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("cadenzo: ", 0), 0u) << run.err;
}

}  // namespace
