// SPDX-License-Identifier: GPL-3.0-or-later
// key_press.cpp: the shift, lock and special keys, as the BIOS keyboard handler treats them.
#include "platform/pc/key_press.h"

#include "platform/pc/pc_keyboard.h"

namespace host {

namespace {

std::uint8_t with(std::uint8_t byte, std::uint8_t bits, bool on) {
    return static_cast<std::uint8_t>(on ? byte | bits : byte & ~bits);
}

// The flags byte's Ctrl and Alt bits follow the held sides.
KeyState settled(KeyState state) {
    state.flags = with(state.flags, flag::CTRL, (state.held & (held::LEFT_CTRL | held::RIGHT_CTRL)) != 0);
    state.flags = with(state.flags, flag::ALT, (state.held & (held::LEFT_ALT | held::RIGHT_ALT)) != 0);
    return state;
}

}  // namespace

KeyOutcome applyWindowKey(KeyState state, const WindowKey& key, bool down, bool repeat) {
    KeyOutcome out{state, std::nullopt, false};
    KeyState& s = out.state;
    switch (key.role) {
    // clang-format off
    case KeyRole::LeftShift: s.flags = with(s.flags, flag::LEFT_SHIFT, down); return out;
    case KeyRole::RightShift: s.flags = with(s.flags, flag::RIGHT_SHIFT, down); return out;
    case KeyRole::LeftCtrl: s.held = with(s.held, held::LEFT_CTRL, down); s = settled(s); return out;
    case KeyRole::RightCtrl: s.held = with(s.held, held::RIGHT_CTRL, down); s = settled(s); return out;
    case KeyRole::LeftAlt: s.held = with(s.held, held::LEFT_ALT, down); s = settled(s); return out;
    case KeyRole::RightAlt: s.held = with(s.held, held::RIGHT_ALT, down); s = settled(s); return out;
    // clang-format on
    default: break;
    }
    if (!down) return out;
    const bool ctrl = (s.held & (held::LEFT_CTRL | held::RIGHT_CTRL)) != 0;
    const bool alt = (s.held & (held::LEFT_ALT | held::RIGHT_ALT)) != 0;
    // A lock key toggles its bit once per press, not per repeat.
    const auto toggle = [&](std::uint8_t bit) {
        if (!repeat) s.flags ^= bit;
    };
    switch (key.role) {
    case KeyRole::CapsLock: toggle(flag::CAPS_LOCK); return out;
    case KeyRole::NumLock: toggle(flag::NUM_LOCK); return out;
    case KeyRole::ScrollLock: toggle(flag::SCROLL_LOCK); return out;
    case KeyRole::Pause:
        if (ctrl) out.typed = CTRL_BREAK;
        return out;
    default: break;
    }
    // Alt with the main Enter is the window's own: full screen and back.
    if (alt && key.scan == scan::ENTER && !key.extended) {
        out.toggleFullscreen = !repeat;
        return out;
    }
    ShiftState shift;
    shift.shift = (s.flags & (flag::LEFT_SHIFT | flag::RIGHT_SHIFT)) != 0;
    shift.ctrl = ctrl;
    shift.alt = alt;
    shift.capsLock = (s.flags & flag::CAPS_LOCK) != 0;
    shift.numLock = (s.flags & flag::NUM_LOCK) != 0;
    out.typed = pcKeyWord(key.scan, key.extended, shift);
    return out;
}

}  // namespace host
