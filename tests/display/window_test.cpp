// SPDX-License-Identifier: GPL-3.0-or-later
// window_test.cpp: the window display on a private X server (Xvfb): its picture is the
// headless page scaled to 4:3 with the EGA palette at every size and after every full
// screen toggle, its strip follows the lock lights, its icon is the title card, and SDL is
// loaded only for it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/host/display/window_layout.h"
#include "platform/pc/palette.h"
#include "tests/support/program.h"
#include "tests/support/xserver_environment.h"

namespace {

namespace fs = std::filesystem;

// SDL's D-Bus library keeps memory to the end; that is not cadenzo's to free.
constexpr const char* LSAN_OPTIONS = "suppressions=" SOURCE_DIR "/tests/display/lsan.supp";

// One X server for all the window's tests.
using XServer = support::XServerEnvironment;
const auto* const X_SERVER = ::testing::AddGlobalTestEnvironment(new XServer(XVFB_PROGRAM));

bool same(support::Image::Rgb a, host::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A test's own X server, when it needs one to itself; else the shared one.
std::string ownDisplay;
const std::string& activeDisplay() { return ownDisplay.empty() ? XServer::display : ownDisplay; }

std::map<std::string, std::string> windowEnvironment() {
    return {{"DISPLAY", activeDisplay()}, {"SDL_AUDIODRIVER", "dummy"}, {"LSAN_OPTIONS", LSAN_OPTIONS}};
}

support::Result cadenzo(const std::string& display, const std::string& keys,
                        const std::vector<std::string>& more = {}) {
    support::RunOptions options;
    options.environment = windowEnvironment();
    options.unset = {"WAYLAND_DISPLAY"};
    std::vector<std::string> args = {"--display=" + display, "--seed", "1", "--fps", "0", "--keys", keys};
    args.insert(args.end(), more.begin(), more.end());
    return support::run(CADENZO_PROGRAM, args, options);
}

// Pixels of a window's picture that are not what the page shows: inside the 4:3 picture
// each window pixel is the page pixel under its centre, in its EGA colour; the bars around
// it are black. The strip is left out, and so is `cursorCell` (row, column), for the
// blinking text cursor drawn over the page.
long wrongPixels(const support::Image& window, const support::Image& page, std::pair<int, int> cursorCell) {
    const host::WindowLayout layout = host::layoutWindow(window.width, window.height);
    const host::Rect& picture = layout.picture;
    const int cellHeight = page.height / 25;
    long wrong = 0;
    for (int y = 0; y < layout.strip.y; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const bool inside =
                x >= picture.x && x < picture.x + picture.w && y >= picture.y && y < picture.y + picture.h;
            host::Rgb expected = host::EGA_PALETTE[0];
            if (inside) {
                const int sx = (2 * (x - picture.x) + 1) * page.width / (2 * picture.w);
                const int sy = (2 * (y - picture.y) + 1) * page.height / (2 * picture.h);
                if (sy / cellHeight + 1 == cursorCell.first && sx / 8 + 1 == cursorCell.second) continue;
                const std::uint8_t ega = page.at(sx, sy);
                if (ega >= 16) return -1;
                expected = host::EGA_PALETTE[ega];
            }
            if (!same(window.rgbAt(x, y), expected)) ++wrong;
        }
    }
    return wrong;
}

// The window's picture against the headless page of the same script and seed: each window
// pixel is the page pixel under its centre, in its EGA colour. `cursorCell` (row, column)
// is left out, for the blinking text cursor drawn over the page.
void expectWindowShowsPage(const std::string& keys, int width, int height, std::pair<int, int> cursorCell,
                           int expectedColour, const std::vector<std::string>& windowArgs = {},
                           int windowWidth = host::DEFAULT_WINDOW_WIDTH,
                           int windowHeight = host::DEFAULT_WINDOW_HEIGHT) {
    support::TempDir dir;
    const std::string script = keys + "{shot " + (dir / "frame.png").string() + "}{Esc}";
    ASSERT_EQ(cadenzo("none", script).exitStatus, 0);
    const support::Image page = support::readPng(dir / "frame.png");
    const support::Result windowRun = cadenzo("window", script, windowArgs);
    ASSERT_EQ(windowRun.exitStatus, 0) << windowRun.err;
    const support::Image window = support::readPng(dir / "frame.png");
    ASSERT_EQ(page.width, width);
    ASSERT_EQ(page.height, height);
    ASSERT_EQ(window.width, windowWidth);
    ASSERT_EQ(window.height, windowHeight);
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
            if (!same(window.rgbAt(picture.x + x, picture.y + y), host::EGA_PALETTE[ega])) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "window pixel " << x << "," << y << " is not page pixel " << sx << "," << sy;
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

TEST(DisplayWindow, ScaleSetsTheWindowsSize) {
    const struct {
        const char* scale;
        int width, height;
    } cases[] = {{"1", 320, 240 + host::STRIP_HEIGHT}, {"3", 960, 720 + host::STRIP_HEIGHT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--scale ") + c.scale);
        expectWindowShowsPage("x12", 640, 350, {10, 30}, 14, {"--scale", c.scale}, c.width, c.height);
    }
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
        const support::Image shot = support::readPng(dir / (std::to_string(n) + ".png"));
        ASSERT_EQ(shot.height, host::DEFAULT_WINDOW_HEIGHT);
        const host::Rect strip = host::layoutWindow(shot.width, shot.height).strip;
        for (const host::LockLight& light : host::LOCK_LIGHTS) {
            const support::Image::Rgb lamp =
                shot.rgbAt(strip.x + light.x + host::LAMP_WIDTH / 2, strip.y + host::LAMP_TOP + host::LAMP_HEIGHT / 2);
            const int expected = (flags & light.bit) ? host::LAMP_ON_COLOUR : host::LAMP_OFF_COLOUR;
            EXPECT_TRUE(same(lamp, host::EGA_PALETTE[static_cast<std::size_t>(expected)]))
                << light.label << " after " << n << " frames";
        }
    }
}

TEST(DisplayWindow, ChosenWithoutAskingInAGraphicalSession) {
    support::TempDir dir;
    support::RunOptions options;
    options.environment = windowEnvironment();
    const std::string trace = (dir / "trace").string();
    // Standard input is not a terminal here: only the window can be chosen.
    const support::Result run = support::run(CADENZO_PROGRAM,
                                             {"--seed", "1", "--fps", "0", "--trace", trace, "--keys",
                                              "{wait 2}{shot " + (dir / "s.png").string() + "}{Esc}"},
                                             options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(support::readPng(dir / "s.png").width, host::DEFAULT_WINDOW_WIDTH);
}

TEST(DisplayWindow, SdlIsLoadedOnlyWhenAWindowOpens) {
    const struct {
        const char* display;
        bool onTerminal;
        bool loadsSdl;
    } cases[] = {{"none", false, false}, {"terminal", true, false}, {"window", false, true}};
    for (const auto& c : cases) {
        support::RunOptions options;
        options.environment = windowEnvironment();
        // The dynamic loader names every library it opens on standard error.
        options.environment["LD_DEBUG"] = "files";
        options.environment["TERM"] = "xterm-256color";
        options.environment["LANG"] = "C.UTF-8";
        options.onTerminal = c.onTerminal;
        const support::Result run =
            support::run(CADENZO_PROGRAM,
                         {std::string("--display=") + c.display, "--seed", "1", "--keys", "{wait 1}{Esc}"}, options);
        EXPECT_EQ(run.exitStatus, 0) << c.display << ": "
                                     << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
        EXPECT_EQ(run.err.find("libSDL2") != std::string::npos, c.loadsSdl) << c.display;
        EXPECT_EQ(run.err.find("cadenzo-window.so") != std::string::npos, c.loadsSdl) << c.display;
    }
}

// A copy of cadenzo finds the window module beside itself, where anyone might have put
// one: only a module of ours (or root's) that no one else can write, in folders no one
// else can write, is loaded; else one line, and the terminal display when there is one.
TEST(DisplayWindow, OnlyAModuleNoOneElseCouldHavePutIsLoaded) {
    const fs::path built = fs::path(CADENZO_PROGRAM).parent_path();
    fs::path builtModule;
    for (const auto& entry : fs::recursive_directory_iterator(built.parent_path() / "lib"))
        if (entry.path().filename() == "cadenzo-window.so") builtModule = entry.path();
    ASSERT_FALSE(builtModule.empty());
    const fs::path fromProgram = fs::relative(builtModule, built);
    struct Case {
        const char* name;
        std::function<void(const fs::path& top, const fs::path& module)> spoil;
        bool rootOnly = false;  // only root can give a file away
    };
    const auto chmodAdd = [](const fs::path& p, fs::perms what) { fs::permissions(p, what, fs::perm_options::add); };
    const std::vector<Case> cases = {
        {"as built", [](const fs::path&, const fs::path&) {}},
        {"the module writable by others",
         [&](const fs::path&, const fs::path& module) { chmodAdd(module, fs::perms::others_write); }},
        {"the module writable by its group",
         [&](const fs::path&, const fs::path& module) { chmodAdd(module, fs::perms::group_write); }},
        {"its folder writable by others",
         [&](const fs::path&, const fs::path& module) { chmodAdd(module.parent_path(), fs::perms::others_write); }},
        {"a folder above writable by others",
         [&](const fs::path& top, const fs::path&) { chmodAdd(top, fs::perms::others_write); }},
        {"the module of another user",
         [](const fs::path&, const fs::path& module) { ASSERT_EQ(::chown(module.c_str(), 65534, 65534), 0); }, true},
        {"its folder of another user",
         [](const fs::path&, const fs::path& module) {
             ASSERT_EQ(::chown(module.parent_path().c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.rootOnly && ::geteuid() != 0) {
            ADD_FAILURE() << c.name << ": needs root to give a file away";
            continue;
        }
        support::TempDir dir;
        const fs::path top = dir / "copy";
        const fs::path program = top / "bin" / "cadenzo";
        const fs::path module = (program.parent_path() / fromProgram).lexically_normal();
        fs::create_directories(program.parent_path());
        fs::create_directories(module.parent_path());
        fs::copy_file(CADENZO_PROGRAM, program);
        fs::copy_file(builtModule, module);
        c.spoil(top, module);
        const bool trusted = std::string(c.name) == "as built";
        support::RunOptions options;
        options.environment = windowEnvironment();
        options.environment["LSAN_OPTIONS"] += ":print_suppressions=0";  // standard error is looked at
        options.unset = {"WAYLAND_DISPLAY"};
        const support::Result windowRun =
            support::run(program, {"--display=window", "--seed", "1", "--keys", "{wait 1}{Esc}"}, options);
        EXPECT_EQ(windowRun.exitStatus, trusted ? 0 : 1) << c.name << ": " << windowRun.err;
        EXPECT_EQ(std::count(windowRun.err.begin(), windowRun.err.end(), '\n'), trusted ? 0 : 1)
            << c.name << ": " << windowRun.err;
        if (trusted) continue;
        EXPECT_TRUE(windowRun.err.starts_with("cadenzo: cannot open a window: the window module is not loaded: "))
            << c.name << ": " << windowRun.err;
        // On a terminal, the terminal display stands in, after the line.
        options.onTerminal = true;
        options.environment["TERM"] = "xterm-256color";
        options.environment["LANG"] = "C.UTF-8";
        options.environment["LD_DEBUG"] = "files";  // the loader names every library it opens
        const support::Result terminalRun =
            support::run(program, {"--display=window", "--seed", "1", "--keys", "{wait 1}{Esc}"}, options);
        EXPECT_EQ(terminalRun.exitStatus, 0) << c.name << ": " << terminalRun.out;
        EXPECT_NE(terminalRun.err.find("; the terminal display stands in\n"), std::string::npos) << c.name;
        EXPECT_EQ(terminalRun.err.find("file=libSDL2"), std::string::npos) << c.name;
    }
}

TEST(DisplayWindow, NoDisplayAtAllIsAOneLineError) {
    support::RunOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    const support::Result run = support::run(CADENZO_PROGRAM, {"--seed", "1"}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("cadenzo: ", 0), 0u) << run.err;
}

// --display=window with no graphical session: a video driver that shows nothing is taken
// only when SDL_VIDEODRIVER asks for it; else one line and status 1, not a window nobody sees.
TEST(DisplayWindow, AWindowThatShowsNothingIsTakenOnlyWhenAskedFor) {
    struct Case {
        std::map<std::string, std::string> environment;
        int status;
        std::string err;  // the whole of standard error, or "" for nothing to check
    };
    const std::vector<Case> cases = {
        {{}, 1, "cadenzo: no graphical display: DISPLAY and WAYLAND_DISPLAY are not set\n"},
        {{{"DISPLAY", ":"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
         1,
         "cadenzo: no graphical display: SDL reached neither DISPLAY nor WAYLAND_DISPLAY\n"},
        {{{"SDL_VIDEODRIVER", "offscreen"}}, 0, ""},
        {{{"SDL_VIDEODRIVER", "dummy"}}, 0, ""},
    };
    for (const Case& c : cases) {
        support::RunOptions options;
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        options.environment = c.environment;
        options.environment["SDL_AUDIODRIVER"] = "dummy";
        options.environment["LSAN_OPTIONS"] = LSAN_OPTIONS;
        options.timeout = std::chrono::seconds(20);
        const std::string name = c.environment.empty() ? "none" : c.environment.begin()->second;
        const support::Result run =
            support::run(CADENZO_PROGRAM, {"--display=window", "--fps", "0", "--keys", "{wait 2}"}, options);
        EXPECT_FALSE(run.timedOut) << name;
        EXPECT_EQ(run.exitStatus, c.status) << name << ": " << run.err;
        // SDL's Wayland driver may say a line of its own about XDG_RUNTIME_DIR first, and the
        // leak check its summary after.
        if (!c.err.empty()) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << name << ": " << run.err;
            EXPECT_EQ(run.err.find("cadenzo: ", run.err.find(c.err) + 1), std::string::npos) << name << ": " << run.err;
        }
    }
}

// A program run in the background on the X server, for the tests that look at the window
// from outside. It is ended when the test is done with it, and killed if it does not go.
class Background {
public:
    explicit Background(std::vector<std::string> argv) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : windowEnvironment()) ::setenv(name.c_str(), value.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            std::vector<char*> pointers;
            for (auto& a : argv) pointers.push_back(a.data());
            pointers.push_back(nullptr);
            ::execv(pointers[0], pointers.data());
            _exit(127);
        }
    }
    ~Background() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            pause10ms();
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    static void pause10ms() {
        pollfd none{};
        ::poll(&none, 0, 10);
    }

private:
    pid_t pid_ = -1;
};

// cadenzo's window, in the background.
class WindowRun : public Background {
public:
    explicit WindowRun(const std::vector<std::string>& args) : Background(withProgram(args)) {}

private:
    static std::vector<std::string> withProgram(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {CADENZO_PROGRAM, "--display=window", "--seed", "1"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

std::string x11Tool(const char* program, const std::vector<std::string>& args) {
    support::RunOptions options;
    options.environment = {{"DISPLAY", activeDisplay()}};
    return support::run(program, args, options).out;
}

// Polls `check` until it holds or the deadline passes; the last try's verdict.
template <typename Check>
bool eventually(Check check, std::chrono::seconds within = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        Background::pause10ms();
    }
}

// The id of the window named CADENZO, once it is there ("" if it never comes).
std::string windowId() {
    std::string id;
    eventually([&] {
        const std::string out = x11Tool(XDOTOOL_PROGRAM, {"search", "--name", "^CADENZO$"});
        id = out.substr(0, out.find('\n'));
        return !id.empty();
    });
    return id;
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

Geometry geometryOf(const std::string& id) {
    Geometry g;
    const std::string out = x11Tool(XWININFO_PROGRAM, {"-id", id});
    const auto field = [&](const char* name, int& value) {
        const auto at = out.find(name);
        if (at != std::string::npos) value = std::atoi(out.c_str() + at + std::strlen(name));
    };
    field("Absolute upper-left X:", g.x);
    field("Absolute upper-left Y:", g.y);
    field("Width:", g.width);
    field("Height:", g.height);
    return g;
}

TEST(DisplayWindow, IconIsTheTitleCard) {
    support::TempDir dir;
    // The card's first frame, headless, for where its text lies.
    ASSERT_EQ(cadenzo("none", "{wait 1}{shot " + (dir / "card.png").string() + "}{Esc}").exitStatus, 0);
    const support::Image card = support::readPng(dir / "card.png");
    ASSERT_EQ(card.width, 320);
    WindowRun run({"--fps", "60", "--keys", "{wait 100000}"});
    const std::string id = windowId();
    ASSERT_FALSE(id.empty()) << "no window named CADENZO";
    std::vector<unsigned long> icon;
    const bool set = eventually([&] {
        const std::string out =
            x11Tool(XPROP_PROGRAM, {"-id", id, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\n", "_NET_WM_ICON"});
        const auto eq = out.find('=');
        if (eq == std::string::npos) return false;
        icon.clear();
        for (const char* p = out.c_str() + eq + 1; *p;) {
            char* end = nullptr;
            icon.push_back(std::strtoul(p, &end, 10));
            if (end == p) break;
            p = end;
            while (*p == ',' || *p == ' ' || *p == '\n') ++p;
        }
        return icon.size() >= 2;
    });
    ASSERT_TRUE(set) << "no _NET_WM_ICON on the window";
    ASSERT_EQ(icon[0], 64u);
    ASSERT_EQ(icon[1], 64u);
    ASSERT_EQ(icon.size(), 2u + 64 * 64);
    const auto pixel = [&](int x, int y) { return icon[2 + static_cast<std::size_t>(y) * 64 + x]; };
    // The card at 4:3: 48 rows in the middle, clear bars above and below.
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(pixel(x, 0) >> 24, 0u);
        EXPECT_EQ(pixel(x, 63) >> 24, 0u);
        EXPECT_EQ(pixel(x, 32) >> 24, 0xFFu);
    }
    // An icon row is bluish exactly where the card's rows have its blue text.
    int textRows = 0;
    for (int row = 0; row < 48; ++row) {
        bool text = false;
        for (int sy = row * 200 / 48; sy < (row + 1) * 200 / 48; ++sy)
            for (int sx = 0; sx < 320; ++sx) text = text || card.at(sx, sy) == 1;
        bool blue = false;
        for (int x = 0; x < 64; ++x) {
            const unsigned long p = pixel(x, 8 + row);
            blue = blue || (p & 0xFF) > (p >> 16 & 0xFF) + 8;
        }
        EXPECT_EQ(blue, text) << "icon row " << row;
        textRows += text;
    }
    EXPECT_GT(textRows, 4);
}

// Alt+Enter from the X server's keyboard, as a person types it, into the window.
void pressAltEnter(const std::string& id) {
    x11Tool(XDOTOOL_PROGRAM, {"windowfocus", "--sync", id});
    x11Tool(XDOTOOL_PROGRAM, {"key", "--clearmodifiers", "alt+Return"});
}

// Full screen and back, four times, from a windowed start and from --fullscreen: after
// each toggle the window has the size it should and shows the page right, letterboxed.
void expectFullScreenTogglesRight() {
    support::TempDir dir;
    // The menu's still picture: what the window must show, at whatever size.
    ASSERT_EQ(cadenzo("none", "x12{shot " + (dir / "page.png").string() + "}{Esc}").exitStatus, 0);
    const support::Image page = support::readPng(dir / "page.png");
    ASSERT_EQ(page.width, 640);
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool startsFull;
    } starts[] = {{"windowed", {}, false}, {"--fullscreen", {"--fullscreen"}, true}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        std::vector<std::string> args = {"--fps", "60", "--keys", "x12{wait 1000000}"};
        args.insert(args.end(), start.args.begin(), start.args.end());
        WindowRun run(args);
        const std::string id = windowId();
        ASSERT_FALSE(id.empty()) << "no window named CADENZO";
        bool full = start.startsFull;
        for (int toggles = 0; toggles <= 4; ++toggles) {
            if (toggles > 0) {
                pressAltEnter(id);
                full = !full;
            }
            // Full screen covers the X server's 1024x768 screen; the window comes back to its size.
            const int width = full ? 1024 : host::DEFAULT_WINDOW_WIDTH,
                      height = full ? 768 : host::DEFAULT_WINDOW_HEIGHT;
            Geometry g;
            long wrong = -2;
            const bool right = eventually([&] {
                g = geometryOf(id);
                if (g.width != width || g.height != height || (full && (g.x != 0 || g.y != 0))) return false;
                const std::filesystem::path shot = dir / ("shot" + std::to_string(toggles) + ".png");
                x11Tool(IMPORT_PROGRAM, {"-window", id, shot.string()});
                const support::Image window = support::readPng(shot);
                if (window.width != width || window.height != height) return false;
                wrong = wrongPixels(window, page, {10, 30});
                return wrong == 0;
            });
            EXPECT_TRUE(right) << "after " << toggles << " toggles (full screen: " << full << "): window " << g.width
                               << "x" << g.height << " at " << g.x << "," << g.y << ", " << wrong << " pixels wrong";
            if (!right) break;
        }
    }
}

TEST(DisplayWindow, FullScreenWithoutAWindowManagerAndBack) { expectFullScreenTogglesRight(); }

#ifdef WINDOW_MANAGER_PROGRAM
TEST(DisplayWindow, FullScreenUnderAWindowManagerAndBack) {
    const support::XServer server(XVFB_PROGRAM);
    ASSERT_TRUE(server.running()) << server.error();
    ownDisplay = server.display();
    {
        const Background manager({WINDOW_MANAGER_PROGRAM, "--sm-disable"});
        const bool managing = eventually([] {
            return x11Tool(XPROP_PROGRAM, {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
        });
        EXPECT_TRUE(managing) << "the window manager did not start";
        if (managing) expectFullScreenTogglesRight();
    }
    ownDisplay.clear();
}
#endif

}  // namespace
