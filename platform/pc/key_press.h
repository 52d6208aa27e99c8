// SPDX-License-Identifier: GPL-3.0-or-later
// key_press.h: what a press or a release of a PC keyboard's key does to the flags byte and
// to the keys typed, as the BIOS keyboard handler takes it: the window's and the browser's.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc/keyboard.h"

namespace host {

// What a host key is to the window.
// clang-format off
enum class KeyRole : std::uint8_t {
    PcKey,       // a key of the PC keyboard, typed through the BIOS table
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    CapsLock, NumLock, ScrollLock,
    Pause,       // Ctrl+Pause is Ctrl+Break
};
// clang-format on

struct WindowKey {
    const char* name;
    KeyRole role;
    std::uint8_t scan = 0;  // PcKey: its scan code
    bool extended = false;  // PcKey: one of the enhanced keyboard's own keys
};

// The flags byte has one Ctrl bit and one Alt bit for both sides; the window also keeps
// which side is held, so that letting go of one while the other is held keeps the bit.
namespace held {
inline constexpr std::uint8_t LEFT_CTRL = 0x01, RIGHT_CTRL = 0x02, LEFT_ALT = 0x04, RIGHT_ALT = 0x08;
}  // namespace held

struct KeyState {
    std::uint8_t flags = 0;  // the keyboard flags byte
    std::uint8_t held = 0;   // held:: bits
};

struct KeyOutcome {
    KeyState state;
    std::optional<KeyWord> typed;   // the word that goes into the keyboard buffer
    bool toggleFullscreen = false;  // Alt+Enter, once per press
};

// A press (`down`) or release of a host key; `repeat` marks the host's auto-repeat.
KeyOutcome applyWindowKey(KeyState state, const WindowKey& key, bool down, bool repeat);

}  // namespace host
