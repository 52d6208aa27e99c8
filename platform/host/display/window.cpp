// SPDX-License-Identifier: GPL-3.0-or-later
// window.cpp: the window display (SDL2), built as a module of its own that cadenzo loads
// only when a window is to open: the shown page at 4:3 with the EGA palette, a strip of
// lock lights, the title card as the window's icon, and full screen with or without a
// window manager.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/host/display/script_runner.h"
#include "platform/host/display/window_bell.h"
#include "platform/host/display/window_entry.h"
#include "platform/host/display/window_keys.h"
#include "platform/host/display/window_layout.h"
#include "platform/host/display/window_manager.h"
#include "platform/host/display/window_scale.h"
#include "platform/host/png.h"

namespace host {

namespace {

// The EGA cursor blinks with the vertical retrace count: 8 frames on, 8 off at 60 Hz.
constexpr auto BLINK_HALF_PERIOD = std::chrono::milliseconds(133);

constexpr int DEFAULT_SCALE = 2;
constexpr int ICON_SIZE = 64;

// The title card at 4:3 in a square icon, each icon pixel the mean of the page pixels it
// covers (nearest neighbour would lose the card's one-pixel strokes); the bars are clear.
std::vector<std::uint32_t> iconOf(const std::uint8_t* page, int pageWidth, int pageHeight) {
    std::vector<std::uint32_t> icon(static_cast<std::size_t>(ICON_SIZE) * ICON_SIZE, 0);
    constexpr int H = ICON_SIZE * 3 / 4, TOP = (ICON_SIZE - H) / 2;
    for (int y = 0; y < H; ++y) {
        const int y0 = y * pageHeight / H, y1 = std::max(y0 + 1, (y + 1) * pageHeight / H);
        for (int x = 0; x < ICON_SIZE; ++x) {
            const int x0 = x * pageWidth / ICON_SIZE, x1 = std::max(x0 + 1, (x + 1) * pageWidth / ICON_SIZE);
            unsigned r = 0, g = 0, b = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++n) {
                    const std::uint32_t c = argbOf(page[static_cast<std::size_t>(sy) * pageWidth + sx]);
                    r += c >> 16 & 0xFF;
                    g += c >> 8 & 0xFF;
                    b += c & 0xFF;
                }
            icon[static_cast<std::size_t>(TOP + y) * ICON_SIZE + x] =
                0xFF000000u | (r / n) << 16 | (g / n) << 8 | b / n;
        }
    }
    return icon;
}

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(const DisplayContext& pc) : pc_(pc) {}
    ~WindowDisplay() override { close(); }

    bool open(std::string& error);
    void setScript(std::unique_ptr<ScriptRunner> script) { script_ = std::move(script); }

    void pollInput() override {
        pollHostInput();
        if (script_) script_->step();
    }
    void pollHostInput() override;
    void present() override;
    void idle() override {
        if (window_) SDL_WaitEventTimeout(nullptr, 4);
    }
    void bell() override {
        if (window_) bell_.ring();
    }
    void close() override;
    int defaultFps() const override { return 60; }

    bool writeShot(const std::string& path);

private:
    void handleKey(const SDL_KeyboardEvent& key, bool down);
    void setFullscreen(bool on);
    void maybeSetIcon();
    // Draws what changed (everything when `all`) and shows it.
    void render(bool all);
    const std::uint8_t* shownPixels();
    bool blinkOn() const {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return (since / BLINK_HALF_PERIOD) % 2 == 0;
    }

    DisplayContext pc_;
    std::unique_ptr<ScriptRunner> script_;
    SDL_Window* window_ = nullptr;
    WindowBell bell_;
    PageScaler scaler_;
    std::vector<std::uint8_t> withCursor_;  // the shown page with the cursor drawn on it
    std::vector<std::uint8_t> drawnPage_;   // the page as the window shows it now
    std::vector<SDL_Rect> updates_;
    std::vector<std::uint32_t> stripPixels_;
    // Where the frame is drawn when the window's pixels are not 32-bit XRGB.
    std::vector<std::uint32_t> frame_;
    KeyState keys_;
    bool windowManager_ = true;
    bool fullscreen_ = false;
    Rect windowed_{};  // the window's place before full screen, without a window manager
    bool iconSet_ = false;

    // What the last frame drawn showed, to draw again only on a change.
    std::uint64_t drawnVersion_ = ~std::uint64_t{0};
    bool drawnBlink_ = false;
    int drawnLocks_ = -1;
    SDL_Surface* drawnSurface_ = nullptr;
    int drawnWidth_ = 0, drawnHeight_ = 0;
    bool redraw_ = true;
};

bool WindowDisplay::open(std::string& error) {
    // The picture is drawn here, pixel by pixel; the window's own surface is plain memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // SDL falls back to a driver that shows nothing; a window there would run for ever
    // unseen, deaf to the terminal's keys. Only SDL_VIDEODRIVER asking for it takes it.
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        const bool session = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                             (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
        error = session ? "no graphical display: SDL reached neither DISPLAY nor WAYLAND_DISPLAY"
                        : "no graphical display: DISPLAY and WAYLAND_DISPLAY are not set";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    const int scale = pc_.options.windowScale > 0 ? pc_.options.windowScale : DEFAULT_SCALE;
    window_ = SDL_CreateWindow("CADENZO", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320 * scale,
                               240 * scale + STRIP_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240 + STRIP_HEIGHT);
    windowManager_ = hasWindowManager(window_);
    drawStrip(0, stripPixels_);
    if (pc_.options.windowFullscreen) setFullscreen(true);
    return true;
}

void WindowDisplay::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    fullscreen_ = on;
    redraw_ = true;
    if (windowManager_) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // With nobody to manage it, SDL's desktop full screen only believes the window grew: the
    // window itself stays as it was. So the window covers the screen itself, and comes back.
    if (on) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect screen{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0) return;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
    } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
}

void WindowDisplay::handleKey(const SDL_KeyboardEvent& key, bool down) {
    const WindowKey* place = windowKeyAt(key.keysym.scancode);
    if (!place) return;
    keys_.flags = pc_.keyboard.flags();
    const KeyOutcome outcome = applyWindowKey(keys_, *place, down, key.repeat != 0);
    keys_ = outcome.state;
    pc_.keyboard.flags() = keys_.flags;
    if (outcome.typed) typeKey(pc_, *outcome.typed);
    if (outcome.toggleFullscreen) setFullscreen(!fullscreen_);
}

void WindowDisplay::pollHostInput() {
    if (!window_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: console::endRun();
        case SDL_KEYDOWN: handleKey(event.key, true); break;
        case SDL_KEYUP: handleKey(event.key, false); break;
        case SDL_WINDOWEVENT: redraw_ = true; break;
        default: break;
        }
    }
}

const std::uint8_t* WindowDisplay::shownPixels() {
    const Adapter& adapter = pc_.adapter;
    const ModeGeometry& geometry = adapter.geometry();
    const std::uint8_t* pixels = adapter.pixels(adapter.shownPage());
    drawnBlink_ = blinkOn();
    if (!adapter.cursorVisible() || !drawnBlink_) return pixels;
    // An underline on the cell's last scan lines but one, in the cell's text colour.
    withCursor_.assign(pixels, pixels + static_cast<std::size_t>(geometry.width) * geometry.height);
    const int row = adapter.cursorRow(), column = adapter.cursorColumn();
    const Cell& cell = adapter.cell(adapter.shownPage(), row, column);
    const auto colour =
        static_cast<std::uint8_t>(cell.state == CellState::Blank ? adapter.textColour() : cell.colour & 15);
    const int h = geometry.cellHeight;
    for (int y = (row - 1) * h + h - 3; y < (row - 1) * h + h - 1; ++y)
        std::fill_n(&withCursor_[static_cast<std::size_t>(y) * geometry.width + (column - 1) * 8], 8, colour);
    return withCursor_.data();
}

void WindowDisplay::maybeSetIcon() {
    const Adapter& adapter = pc_.adapter;
    if (iconSet_ || adapter.mode() != console::Mode::Title) return;
    // The first shown frame that has the card's text on it.
    const ModeGeometry& g = adapter.geometry();
    const std::uint8_t* page = adapter.pixels(adapter.shownPage());
    const std::size_t count = static_cast<std::size_t>(g.width) * g.height;
    if (std::none_of(page, page + count, [](std::uint8_t p) { return p != 0 && p != 15; })) return;
    iconSet_ = true;
    std::vector<std::uint32_t> icon = iconOf(page, g.width, g.height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), ICON_SIZE, ICON_SIZE, 32, ICON_SIZE * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

void WindowDisplay::render(bool all) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const int width = surface->w, height = surface->h;
    // The frame's 0xFFRRGGBB pixels read the same as the window's usual XRGB: then the
    // picture is drawn straight into the window's memory.
    const bool direct =
        (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888) &&
        !SDL_MUSTLOCK(surface) && surface->pitch % 4 == 0;
    if (surface != drawnSurface_ || width != drawnWidth_ || height != drawnHeight_) all = true;
    drawnSurface_ = surface;
    drawnWidth_ = width;
    drawnHeight_ = height;
    PixelTarget target{nullptr, width, height, width};
    if (direct) {
        target.pixels = static_cast<std::uint32_t*>(surface->pixels);
        target.pitch = surface->pitch / 4;
    } else {
        if (frame_.size() != static_cast<std::size_t>(width) * height) all = true;
        frame_.resize(static_cast<std::size_t>(width) * height);
        target.pixels = frame_.data();
    }
    const WindowLayout layout = layoutWindow(width, height);
    const int locks = pc_.keyboard.flags() & (flag::NUM_LOCK | flag::CAPS_LOCK | flag::SCROLL_LOCK);
    // The letterbox bars stay black; only a new size or an exposed window draws them.
    if (all) fillRect(target, {0, 0, width, height}, argbOf(0));
    const Adapter& adapter = pc_.adapter;
    const ModeGeometry& geometry = adapter.geometry();
    const std::uint8_t* page = shownPixels();
    const std::size_t pageSize = static_cast<std::size_t>(geometry.width) * geometry.height;
    if (drawnPage_.size() != pageSize) all = true;
    const std::vector<RowSpan>& drawn =
        scaler_.draw(page, all ? nullptr : drawnPage_.data(), geometry.width, geometry.height, target, layout.picture);
    drawnPage_.assign(page, page + pageSize);
    drawnVersion_ = adapter.shownVersion();
    const bool stripChanged = all || locks != drawnLocks_;
    if (stripChanged) {
        drawnLocks_ = locks;
        drawStrip(static_cast<std::uint8_t>(locks), stripPixels_);
        const int stripWidth = std::min(STRIP_PIXELS_WIDTH, width);
        for (int y = 0; y < STRIP_HEIGHT && layout.strip.y + y < height; ++y)
            std::copy_n(
                &stripPixels_[static_cast<std::size_t>(y) * STRIP_PIXELS_WIDTH], stripWidth,
                target.pixels + static_cast<std::ptrdiff_t>(layout.strip.y + y) * target.pitch + layout.strip.x);
    }
    redraw_ = false;
    if (!direct) {
        const Uint32 format =
            surface->format->format == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), width, height, 32, width * 4, format);
        if (!frame) return;
        SDL_BlitSurface(frame, nullptr, surface, nullptr);
        SDL_FreeSurface(frame);
        all = true;
    }
    if (all) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    // Only the rows drawn go to the screen.
    updates_.clear();
    for (const RowSpan& span : drawn)
        updates_.push_back({layout.picture.x, span.first, layout.picture.w, span.last - span.first});
    if (stripChanged) updates_.push_back({layout.strip.x, layout.strip.y, layout.strip.w, layout.strip.h});
    if (!updates_.empty()) SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
}

void WindowDisplay::present() {
    if (!window_) return;
    maybeSetIcon();
    const Adapter& adapter = pc_.adapter;
    const int locks = pc_.keyboard.flags() & (flag::NUM_LOCK | flag::CAPS_LOCK | flag::SCROLL_LOCK);
    const bool blinkChanged = adapter.cursorVisible() && blinkOn() != drawnBlink_;
    if (!redraw_ && !blinkChanged && adapter.shownVersion() == drawnVersion_ && locks == drawnLocks_) return;
    render(redraw_);
}

bool WindowDisplay::writeShot(const std::string& path) {
    if (!window_) return false;
    // The frame as it stands now, the moment a headless shot would be taken, read back from
    // the window's own pixels: drawn as every frame is, over what the window showed before.
    render(redraw_);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    std::vector<std::uint32_t> shot(static_cast<std::size_t>(surface->w) * surface->h);
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, shot.data(), surface->w * 4) != 0)
        return false;
    for (std::uint32_t& p : shot) p |= 0xFF000000u;
    return writeRgbPng(path, surface->w, surface->h, shot);
}

void WindowDisplay::close() {
    bell_.close();
    if (window_) SDL_DestroyWindow(window_);
    const bool wasOpen = window_ != nullptr;
    window_ = nullptr;
    if (wasOpen) SDL_Quit();
}

}  // namespace

}  // namespace host

extern "C" host::Display* cadenzoMakeWindowDisplay(const host::DisplayContext& pc, std::string& error) {
    auto display = std::make_unique<host::WindowDisplay>(pc);
    host::WindowDisplay* raw = display.get();
    if (!display->open(error)) return nullptr;
    display->setScript(host::makeScriptRunner(pc, [raw](const std::string& path) { return raw->writeShot(path); }));
    return display.release();
}
