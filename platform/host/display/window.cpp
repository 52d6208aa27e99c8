// window.cpp: the window display (SDL2): the shown page at 4:3 with the EGA palette, a
// strip of lock lights, PC keys from SDL scancodes, and the bell as a short tone.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "platform/host/pc_keyboard.h"
#include "platform/host/display/script_runner.h"
#include "platform/host/display/window_layout.h"
#include "platform/host/png.h"
#include "platform/host/font.h"
#include "platform/host/machine.h"
#include "platform/host/palette.h"

namespace host {

namespace {

std::uint32_t argbOf(int ega) {
    const Rgb c = EGA_PALETTE[static_cast<std::size_t>(ega & 15)];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// Where an SDL scancode sits on the PC keyboard.
struct PcPlace {
    std::uint8_t scan = 0;
    bool extended = false;
};

PcPlace pcPlaceOf(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return {static_cast<std::uint8_t>(keyWordForCharacter(static_cast<char>('a' + (code - SDL_SCANCODE_A))) >> 8)};
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return {static_cast<std::uint8_t>(0x02 + (code - SDL_SCANCODE_1))};
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return {scan::function(code - SDL_SCANCODE_F1 + 1)};
    switch (code) {
    case SDL_SCANCODE_ESCAPE: return {scan::ESC};
    case SDL_SCANCODE_MINUS: return {0x0C};
    case SDL_SCANCODE_EQUALS: return {0x0D};
    case SDL_SCANCODE_BACKSPACE: return {scan::BACKSPACE};
    case SDL_SCANCODE_TAB: return {scan::TAB};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B};
    case SDL_SCANCODE_RETURN: return {scan::ENTER};
    case SDL_SCANCODE_SEMICOLON: return {0x27};
    case SDL_SCANCODE_APOSTROPHE: return {0x28};
    case SDL_SCANCODE_GRAVE: return {0x29};
    case SDL_SCANCODE_BACKSLASH: return {0x2B};
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x2B};
    case SDL_SCANCODE_COMMA: return {0x33};
    case SDL_SCANCODE_PERIOD: return {0x34};
    case SDL_SCANCODE_SLASH: return {scan::SLASH};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37};
    case SDL_SCANCODE_SPACE: return {0x39};
    case SDL_SCANCODE_KP_7: return {scan::HOME};
    case SDL_SCANCODE_KP_8: return {scan::UP};
    case SDL_SCANCODE_KP_9: return {scan::PGUP};
    case SDL_SCANCODE_KP_MINUS: return {0x4A};
    case SDL_SCANCODE_KP_4: return {scan::LEFT};
    case SDL_SCANCODE_KP_5: return {scan::CENTRE};
    case SDL_SCANCODE_KP_6: return {scan::RIGHT};
    case SDL_SCANCODE_KP_PLUS: return {0x4E};
    case SDL_SCANCODE_KP_1: return {scan::END};
    case SDL_SCANCODE_KP_2: return {scan::DOWN};
    case SDL_SCANCODE_KP_3: return {scan::PGDN};
    case SDL_SCANCODE_KP_0: return {scan::INS};
    case SDL_SCANCODE_KP_PERIOD: return {scan::DEL};
    case SDL_SCANCODE_KP_ENTER: return {scan::ENTER, true};
    case SDL_SCANCODE_KP_DIVIDE: return {scan::SLASH, true};
    case SDL_SCANCODE_HOME: return {scan::HOME, true};
    case SDL_SCANCODE_UP: return {scan::UP, true};
    case SDL_SCANCODE_PAGEUP: return {scan::PGUP, true};
    case SDL_SCANCODE_LEFT: return {scan::LEFT, true};
    case SDL_SCANCODE_RIGHT: return {scan::RIGHT, true};
    case SDL_SCANCODE_END: return {scan::END, true};
    case SDL_SCANCODE_DOWN: return {scan::DOWN, true};
    case SDL_SCANCODE_PAGEDOWN: return {scan::PGDN, true};
    case SDL_SCANCODE_INSERT: return {scan::INS, true};
    case SDL_SCANCODE_DELETE: return {scan::DEL, true};
    default: return {};
    }
}

// The EGA cursor blinks with the vertical retrace count: 8 frames on, 8 off at 60 Hz.
constexpr auto BLINK_HALF_PERIOD = std::chrono::milliseconds(133);

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(Machine& machine) : machine_(machine) {}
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
    void bell() override;
    void close() override;
    int defaultFps() const override { return 60; }

    bool writeShot(const std::string& path);

private:
    void handleKey(const SDL_KeyboardEvent& key, bool down);
    void render();
    void show();
    void drawPage();
    void drawStrip();
    bool blinkOn() const {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return (since / BLINK_HALF_PERIOD) % 2 == 0;
    }

    Machine& machine_;
    std::unique_ptr<ScriptRunner> script_;
    SDL_Window* window_ = nullptr;
    int pageWidth_ = 0, pageHeight_ = 0;
    std::vector<std::uint32_t> pagePixels_;   // the shown page in colour, with the cursor
    std::vector<std::uint32_t> stripPixels_;
    // The whole window as drawn, 0xAARRGGBB; the window's surface gets a copy.
    int frameWidth_ = 0, frameHeight_ = 0;
    std::vector<std::uint32_t> frame_;
    SDL_AudioDeviceID audio_ = 0;
    bool audioTried_ = false;

    // What the last frame drawn showed, to draw again only on a change.
    std::uint64_t drawnVersion_ = ~std::uint64_t{0};
    bool drawnBlink_ = false;
    int drawnLocks_ = -1;
    bool redraw_ = true;
    bool leftShift_ = false, rightShift_ = false, leftCtrl_ = false, rightCtrl_ = false;
    bool leftAlt_ = false, rightAlt_ = false;
};

constexpr int STRIP_PIXELS_WIDTH = 256;

bool WindowDisplay::open(std::string& error) {
    // The picture is drawn here, pixel by pixel; the window's own surface is plain memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    window_ = SDL_CreateWindow("CADENZO", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, DEFAULT_WINDOW_WIDTH,
                               DEFAULT_WINDOW_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240 + STRIP_HEIGHT);
    stripPixels_.assign(static_cast<std::size_t>(STRIP_PIXELS_WIDTH) * STRIP_HEIGHT, argbOf(0));
    return true;
}

void WindowDisplay::handleKey(const SDL_KeyboardEvent& key, bool down) {
    std::uint8_t& flags = machine_.keyboard.flags();
    const SDL_Scancode code = key.keysym.scancode;
    const auto holdBit = [&](bool& side, bool other, std::uint8_t bit) {
        side = down;
        if (down || other) flags |= bit;
        else flags &= static_cast<std::uint8_t>(~bit);
    };
    switch (code) {
    case SDL_SCANCODE_LSHIFT: leftShift_ = down; down ? flags |= flag::LEFT_SHIFT : flags &= ~flag::LEFT_SHIFT; return;
    case SDL_SCANCODE_RSHIFT: rightShift_ = down; down ? flags |= flag::RIGHT_SHIFT : flags &= ~flag::RIGHT_SHIFT; return;
    case SDL_SCANCODE_LCTRL: holdBit(leftCtrl_, rightCtrl_, flag::CTRL); return;
    case SDL_SCANCODE_RCTRL: holdBit(rightCtrl_, leftCtrl_, flag::CTRL); return;
    case SDL_SCANCODE_LALT: holdBit(leftAlt_, rightAlt_, flag::ALT); return;
    case SDL_SCANCODE_RALT: holdBit(rightAlt_, leftAlt_, flag::ALT); return;
    default: break;
    }
    if (!down) return;
    // A lock key toggles its bit once per press, not per repeat.
    const auto toggle = [&](std::uint8_t bit) {
        if (!key.repeat) flags ^= bit;
    };
    const bool ctrl = leftCtrl_ || rightCtrl_, alt = leftAlt_ || rightAlt_;
    switch (code) {
    case SDL_SCANCODE_CAPSLOCK: toggle(flag::CAPS_LOCK); return;
    case SDL_SCANCODE_NUMLOCKCLEAR: toggle(flag::NUM_LOCK); return;
    case SDL_SCANCODE_SCROLLLOCK: toggle(flag::SCROLL_LOCK); return;
    case SDL_SCANCODE_PAUSE:
        if (ctrl) typeKey(machine_, CTRL_BREAK);
        return;
    case SDL_SCANCODE_RETURN:
        if (alt) {
            if (!key.repeat) {
                const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                redraw_ = true;
            }
            return;
        }
        break;
    default: break;
    }
    const PcPlace place = pcPlaceOf(code);
    if (place.scan == 0) return;
    ShiftState state;
    state.shift = leftShift_ || rightShift_;
    state.ctrl = ctrl;
    state.alt = alt;
    state.capsLock = (flags & flag::CAPS_LOCK) != 0;
    state.numLock = (flags & flag::NUM_LOCK) != 0;
    if (const auto word = pcKeyWord(place.scan, place.extended, state)) typeKey(machine_, *word);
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

void WindowDisplay::drawPage() {
    const Adapter& adapter = machine_.adapter;
    const ModeGeometry& geometry = adapter.geometry();
    if (pageWidth_ != geometry.width || pageHeight_ != geometry.height) {
        pageWidth_ = geometry.width;
        pageHeight_ = geometry.height;
        pagePixels_.resize(static_cast<std::size_t>(pageWidth_) * pageHeight_);
    }
    std::uint32_t lookup[16];
    for (int i = 0; i < 16; ++i) lookup[i] = argbOf(i);
    const std::uint8_t* pixels = adapter.pixels(adapter.shownPage());
    for (std::size_t i = 0; i < pagePixels_.size(); ++i) pagePixels_[i] = lookup[pixels[i] & 15];
    drawnBlink_ = blinkOn();
    if (adapter.cursorVisible() && drawnBlink_) {
        // An underline on the cell's last scan lines but one, in the cell's text colour.
        const int row = adapter.cursorRow(), column = adapter.cursorColumn();
        const Cell& cell = adapter.cell(adapter.shownPage(), row, column);
        const std::uint32_t colour = lookup[cell.state == CellState::Blank ? adapter.textColour() : cell.colour & 15];
        const int h = geometry.cellHeight;
        for (int y = (row - 1) * h + h - 3; y < (row - 1) * h + h - 1; ++y)
            for (int x = (column - 1) * 8; x < column * 8; ++x)
                pagePixels_[static_cast<std::size_t>(y) * pageWidth_ + x] = colour;
    }
}

void WindowDisplay::drawStrip() {
    const std::uint8_t flags = machine_.keyboard.flags();
    drawnLocks_ = flags & (flag::NUM_LOCK | flag::CAPS_LOCK | flag::SCROLL_LOCK);
    std::fill(stripPixels_.begin(), stripPixels_.end(), argbOf(0));
    const auto put = [&](int x, int y, std::uint32_t colour) {
        if (x >= 0 && x < STRIP_PIXELS_WIDTH && y >= 0 && y < STRIP_HEIGHT)
            stripPixels_[static_cast<std::size_t>(y) * STRIP_PIXELS_WIDTH + x] = colour;
    };
    for (const LockLight& light : LOCK_LIGHTS) {
        const std::uint32_t lamp = argbOf((flags & light.bit) ? LAMP_ON_COLOUR : LAMP_OFF_COLOUR);
        for (int y = LAMP_TOP; y < LAMP_TOP + LAMP_HEIGHT; ++y)
            for (int x = light.x; x < light.x + LAMP_WIDTH; ++x) put(x, y, lamp);
        int x = light.x + LAMP_WIDTH + LABEL_GAP;
        for (const char* c = light.label; *c; ++c, x += 8) {
            const Glyph8& glyph = FONT_8X8[static_cast<unsigned char>(*c)];
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) put(x + gx, LAMP_TOP + gy, argbOf(LABEL_COLOUR));
        }
    }
}

void WindowDisplay::render() {
    drawPage();
    drawStrip();
    drawnVersion_ = machine_.adapter.shownVersion();
    redraw_ = false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width != frameWidth_ || height != frameHeight_ || frame_.empty()) {
        // The letterbox bars stay black; only a new size clears them.
        frameWidth_ = width;
        frameHeight_ = height;
        frame_.assign(static_cast<std::size_t>(frameWidth_) * frameHeight_, argbOf(0));
    }
    const WindowLayout layout = layoutWindow(frameWidth_, frameHeight_);
    const Rect& picture = layout.picture;
    if (picture.w > 0 && picture.h > 0) {
        // Nearest neighbour: each window pixel takes the page pixel under its centre.
        std::vector<int> sourceX(static_cast<std::size_t>(picture.w));
        for (int x = 0; x < picture.w; ++x) sourceX[static_cast<std::size_t>(x)] = (2 * x + 1) * pageWidth_ / (2 * picture.w);
        int lastSourceY = -1;
        for (int y = 0; y < picture.h; ++y) {
            const int sy = (2 * y + 1) * pageHeight_ / (2 * picture.h);
            std::uint32_t* out = &frame_[static_cast<std::size_t>(picture.y + y) * frameWidth_ + picture.x];
            if (sy == lastSourceY) {
                std::copy(out - frameWidth_, out - frameWidth_ + picture.w, out);
                continue;
            }
            lastSourceY = sy;
            const std::uint32_t* in = &pagePixels_[static_cast<std::size_t>(sy) * pageWidth_];
            for (int x = 0; x < picture.w; ++x) out[x] = in[sourceX[static_cast<std::size_t>(x)]];
        }
    }
    const int stripWidth = std::min(STRIP_PIXELS_WIDTH, frameWidth_);
    for (int y = 0; y < STRIP_HEIGHT && layout.strip.y + y < frameHeight_; ++y)
        std::copy_n(&stripPixels_[static_cast<std::size_t>(y) * STRIP_PIXELS_WIDTH], stripWidth,
                    &frame_[static_cast<std::size_t>(layout.strip.y + y) * frameWidth_ + layout.strip.x]);
}

void WindowDisplay::show() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || frame_.empty()) return;
    // The frame's 0xFFRRGGBB pixels read the same as the window's usual XRGB: then the blit is a copy.
    const Uint32 format =
        surface->format->format == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), frameWidth_, frameHeight_, 32,
                                                            frameWidth_ * 4, format);
    if (!drawn) return;
    SDL_BlitSurface(drawn, nullptr, surface, nullptr);
    SDL_FreeSurface(drawn);
    SDL_UpdateWindowSurface(window_);
}

void WindowDisplay::present() {
    if (!window_) return;
    const Adapter& adapter = machine_.adapter;
    const int locks = machine_.keyboard.flags() & (flag::NUM_LOCK | flag::CAPS_LOCK | flag::SCROLL_LOCK);
    const bool blinkChanged = adapter.cursorVisible() && blinkOn() != drawnBlink_;
    if (!redraw_ && !blinkChanged && adapter.shownVersion() == drawnVersion_ && locks == drawnLocks_) return;
    render();
    show();
}

bool WindowDisplay::writeShot(const std::string& path) {
    if (!window_) return false;
    // The frame as it stands now, the moment a headless shot would be taken.
    render();
    show();
    return writeRgbPng(path, frameWidth_, frameHeight_, frame_);
}

void WindowDisplay::bell() {
    if (!window_) return;
    if (!audioTried_) {
        audioTried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = 22050;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (audio_ != 0) SDL_PauseAudioDevice(audio_, 0);
        }
    }
    if (audio_ == 0 || SDL_GetQueuedAudioSize(audio_) > 0) return;
    // 100 ms of an 800 Hz square wave, like the PC speaker's beep.
    constexpr int RATE = 22050, SAMPLES = RATE / 10;
    std::vector<std::int16_t> tone(SAMPLES);
    for (int i = 0; i < SAMPLES; ++i) tone[static_cast<std::size_t>(i)] = ((i * 800 * 2 / RATE) % 2) ? 6000 : -6000;
    SDL_QueueAudio(audio_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(std::int16_t)));
}

void WindowDisplay::close() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (window_) SDL_DestroyWindow(window_);
    const bool wasOpen = window_ != nullptr;
    window_ = nullptr;
    if (wasOpen) SDL_Quit();
}

}  // namespace

std::unique_ptr<Display> makeWindowDisplay(Machine& machine, std::string& error) {
    auto display = std::make_unique<WindowDisplay>(machine);
    WindowDisplay* raw = display.get();
    if (!display->open(error)) return nullptr;
    display->setScript(makeScriptRunner(machine, [raw](const std::string& path) { return raw->writeShot(path); }));
    return display;
}

}  // namespace host
