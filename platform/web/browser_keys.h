// SPDX-License-Identifier: GPL-3.0-or-later
// browser_keys.h: the page's keyboard: where each KeyboardEvent.code sits on a US PC
// keyboard, and what a press or release does, by the window display's rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc/key_press.h"
#include "platform/pc/keyboard.h"

namespace web {

// A key event as the page passes it on.
struct BrowserKeyEvent {
    std::string_view code;  // KeyboardEvent.code: the key's place
    std::string_view key;   // KeyboardEvent.key: what the layout makes of it
    bool down = false;
    bool repeat = false;
    // The browser's own lock states with the event (getModifierState).
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// Which Ctrl and Alt keys are held (the flags byte itself lives in the keyboard).
struct KeyboardState {
    std::uint8_t held = 0;
};

struct BrowserKeyOutcome {
    std::uint8_t flags;
    std::optional<host::KeyWord> typed;
    bool toggleFullscreen = false;
};

// The key at a KeyboardEvent.code; nullptr for one the PC keyboard has not.
const host::WindowKey* browserKeyAt(std::string_view code);

// A press or release. A letter or digit that the layout puts on another key is typed as
// that letter's or digit's key, so the user's own layout gives the characters it shows. A
// lock key's own press or release sets its bit to the browser's lock state (some systems
// send Caps Lock's press only when it goes on, its release when it goes off).
BrowserKeyOutcome applyBrowserKey(KeyboardState& state, std::uint8_t flags, const BrowserKeyEvent& event);

}  // namespace web
