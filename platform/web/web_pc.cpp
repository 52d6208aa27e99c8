// SPDX-License-Identifier: GPL-3.0-or-later
// web_pc.cpp: the page's PC: its memory, frame pacing, keys, picture and end.
#include "platform/web/web_pc.h"

#include <algorithm>
#include <memory>

#include "platform/pc/cursor_mark.h"
#include "platform/pc/page_hash.h"
#include "platform/pc/page_text.h"
#include "platform/pc/palette.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/web/page.h"

namespace web {

namespace {

std::unique_ptr<WebPc> thePc;
constexpr std::uint8_t LOCK_BITS = host::flag::NUM_LOCK | host::flag::CAPS_LOCK | host::flag::SCROLL_LOCK;
// The EGA cursor blinks with the vertical retrace count: 8 frames on, 8 off at 60 Hz.
constexpr double BLINK_HALF_PERIOD_MS = 133;
// With fps=0 the PC runs flat out, giving the page its turn this often.
constexpr double YIELD_EVERY_MS = 12;
// How long a wait for a key lasts at most, so the cursor blinks on.
constexpr double KEY_WAIT_MS = 33;

}  // namespace

WebPc::WebPc(Settings s) : settings(std::move(s)), adapter(256) {
    keyboard.onBell = [this] { bell(); };
    nextFrame_ = lastYield_ = pageNow();
    logFrames_ = pageWantsFrames();
}

void WebPc::frameShown() {
    if (logFrames_) pageFrame(host::planeHash(adapter, adapter.shownPage()), keyboard.flags() & LOCK_BITS);
    const int fps = settings.fps;
    if (fps > 0) {
        const double period = 1000.0 / fps;
        const double now = pageNow();
        if (nextFrame_ < now - period) nextFrame_ = now;  // fell behind: do not race to catch up
        // At the display's own rate the frames come with its refresh; faster rates by timer.
        pageWait(fps <= 60 ? Wait::Frame : Wait::Timer, nextFrame_);
        nextFrame_ += period;
        lastYield_ = pageNow();
        present();
        return;
    }
    const double now = pageNow();
    if (now - lastYield_ < YIELD_EVERY_MS) return;
    present();
    pageWait(Wait::Yield, now);
    lastYield_ = pageNow();
}

void WebPc::pollInput() {
    runScript();
    takeTypedKeys();
}

void WebPc::idle() {
    present();
    pageWait(Wait::ForKey, pageNow() + KEY_WAIT_MS);
    lastYield_ = pageNow();
}

host::KeyWord WebPc::waitForKeyWord() {
    for (;;) {
        pollInput();
        if (const auto word = keyboard.take()) return *word;
        idle();
    }
}

void WebPc::takeTypedKeys() {
    std::string code, key;
    BrowserKeyEvent event;
    int locks = 0;
    while (pageTakeKey(code, key, event.down, event.repeat, &locks)) {
        event.code = code;
        event.key = key;
        event.capsLock = (locks & 1) != 0;
        event.numLock = (locks & 2) != 0;
        event.scrollLock = (locks & 4) != 0;
        const BrowserKeyOutcome outcome = applyBrowserKey(keys, keyboard.flags(), event);
        keyboard.flags() = outcome.flags;
        if (outcome.typed) host::pressKey(keyboard, *outcome.typed);
        if (outcome.toggleFullscreen) pageToggleFullscreen();
    }
}

void WebPc::runScript() {
    if (!settings.keys || !keyboard.empty()) return;
    if (waiting_ > 0) {
        --waiting_;
        return;
    }
    const std::vector<host::ScriptStep>& steps = *settings.keys;
    while (nextStep_ < steps.size()) {
        const host::ScriptStep& s = steps[nextStep_++];
        switch (s.kind) {
        case host::ScriptStep::Kind::Shot: {
            const host::ModeGeometry& g = adapter.geometry();
            pageSaveShot(s.path, adapter.pixels(adapter.shownPage()), g.width, g.height);
            continue;
        }
        case host::ScriptStep::Kind::Text: pageSaveText(s.path, host::pageText(adapter, adapter.shownPage())); continue;
        case host::ScriptStep::Kind::Wait:
            if (s.count == 0) continue;
            waiting_ = s.count - 1;
            return;
        case host::ScriptStep::Kind::Keys:
            // A script's letter is its key: the BIOS table gives it with the flags byte.
            for (const host::KeyWord key : s.keys)
                host::pressKey(keyboard, host::letterUnderFlags(key, keyboard.flags()));
            return;
        }
    }
    // Used up: the PC stops on the picture it shows, as a headless run ends.
    finish(RunEnd::Halted, "");
}

void WebPc::present(bool force) {
    const int blink = adapter.cursorVisible() ? static_cast<int>(pageNow() / BLINK_HALF_PERIOD_MS) % 2 == 0 : 0;
    const int locks = keyboard.flags() & LOCK_BITS;
    if (!force && adapter.shownVersion() == drawnVersion_ && blink == drawnBlink_ && locks == drawnLocks_) return;
    drawnVersion_ = adapter.shownVersion();
    drawnBlink_ = blink;
    drawnLocks_ = locks;
    const host::ModeGeometry& g = adapter.geometry();
    const std::uint8_t* pixels = adapter.pixels(adapter.shownPage());
    const std::size_t count = static_cast<std::size_t>(g.width) * g.height;
    rgba_.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const host::Rgb& c = host::EGA_PALETTE[pixels[i] & 15];
        rgba_[i * 4] = c.r;
        rgba_[i * 4 + 1] = c.g;
        rgba_[i * 4 + 2] = c.b;
        rgba_[i * 4 + 3] = 255;
    }
    if (blink) {
        const host::CursorMark mark = host::cursorMark(adapter);
        const host::Rgb& c = host::EGA_PALETTE[mark.colour];
        for (int y = mark.top; y < mark.bottom; ++y)
            for (int x = mark.left; x < mark.left + 8; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * g.width + x) * 4;
                rgba_[at] = c.r;
                rgba_[at + 1] = c.g;
                rgba_[at + 2] = c.b;
            }
    }
    pagePresent(rgba_.data(), g.width, g.height, locks);
}

void WebPc::bell() { pageBell(); }

void WebPc::finish(RunEnd end, std::string_view report) {
    if (end != RunEnd::Halted) {
        // The start's mode back, and what a DOS prompt would show after the program.
        adapter.resetMode(console::Mode::Text);
        adapter.setTextColour(7);
        if (!report.empty()) {
            std::string_view rest = report;
            while (!rest.empty()) {
                const auto eol = rest.find('\n');
                adapter.printLine(rest.substr(0, eol));
                rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
            }
        }
        adapter.printLine(end == RunEnd::Failed ? "CADENZO failed. Press a key or click to start it again."
                                                : "CADENZO has ended. Press a key or click to start it again.");
    }
    present(true);
    pageState(end == RunEnd::Halted ? "halted" : end == RunEnd::Ended ? "ended" : "failed");
    pageHalt();
}

WebPc& machine() { return *thePc; }

void startPc(Settings settings) { thePc = std::make_unique<WebPc>(std::move(settings)); }

}  // namespace web
