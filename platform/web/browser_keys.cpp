// SPDX-License-Identifier: GPL-3.0-or-later
// browser_keys.cpp: KeyboardEvent.code names the key's place, as SDL's scan codes do.
#include "platform/web/browser_keys.h"

#include <utility>

#include "platform/pc/pc_keyboard.h"

namespace web {

namespace {

using host::KeyRole;
namespace scan = console::scan;

// Turns a browser's keyboard events into PC key words by way of a constant table that gives each
// physical key place its US key name, role and scan code. An event's place is looked up first. A
// place not in the table changes nothing, and a fresh lock key event copies the lock state the
// browser reports into the flags byte. Any other key may have its scan code swapped for the one
// the user's layout means, then goes through host::applyWindowKey. Held modifiers persist between
// events in the caller's KeyboardState, while the flags byte is passed in and handed back, so the
// caller must store the returned one before the next event.
struct CodeRow {
    std::string_view code;
    // In table order: name, role, scan code, then true for the enhanced keyboard's own keys.
    // Keypad 7 and the grey Home share scan::HOME, and only that last value tells them apart.
    host::WindowKey key;
};

// clang-format off
constexpr CodeRow CODES[] = {
    {"Escape", {"Esc", KeyRole::PcKey, scan::ESC}},
    {"Digit1", {"1", KeyRole::PcKey, 0x02}}, {"Digit2", {"2", KeyRole::PcKey, 0x03}},
    {"Digit3", {"3", KeyRole::PcKey, 0x04}}, {"Digit4", {"4", KeyRole::PcKey, 0x05}},
    {"Digit5", {"5", KeyRole::PcKey, 0x06}}, {"Digit6", {"6", KeyRole::PcKey, 0x07}},
    {"Digit7", {"7", KeyRole::PcKey, 0x08}}, {"Digit8", {"8", KeyRole::PcKey, 0x09}},
    {"Digit9", {"9", KeyRole::PcKey, 0x0A}}, {"Digit0", {"0", KeyRole::PcKey, 0x0B}},
    {"Minus", {"-", KeyRole::PcKey, 0x0C}}, {"Equal", {"=", KeyRole::PcKey, 0x0D}},
    {"Backspace", {"Backspace", KeyRole::PcKey, scan::BACKSPACE}},
    {"Tab", {"Tab", KeyRole::PcKey, scan::TAB}},
    {"KeyQ", {"Q", KeyRole::PcKey, 0x10}}, {"KeyW", {"W", KeyRole::PcKey, 0x11}},
    {"KeyE", {"E", KeyRole::PcKey, 0x12}}, {"KeyR", {"R", KeyRole::PcKey, 0x13}},
    {"KeyT", {"T", KeyRole::PcKey, 0x14}}, {"KeyY", {"Y", KeyRole::PcKey, 0x15}},
    {"KeyU", {"U", KeyRole::PcKey, 0x16}}, {"KeyI", {"I", KeyRole::PcKey, 0x17}},
    {"KeyO", {"O", KeyRole::PcKey, 0x18}}, {"KeyP", {"P", KeyRole::PcKey, 0x19}},
    {"BracketLeft", {"[", KeyRole::PcKey, 0x1A}}, {"BracketRight", {"]", KeyRole::PcKey, 0x1B}},
    {"Enter", {"Enter", KeyRole::PcKey, scan::ENTER}},
    {"KeyA", {"A", KeyRole::PcKey, 0x1E}}, {"KeyS", {"S", KeyRole::PcKey, 0x1F}},
    {"KeyD", {"D", KeyRole::PcKey, 0x20}}, {"KeyF", {"F", KeyRole::PcKey, 0x21}},
    {"KeyG", {"G", KeyRole::PcKey, 0x22}}, {"KeyH", {"H", KeyRole::PcKey, 0x23}},
    {"KeyJ", {"J", KeyRole::PcKey, 0x24}}, {"KeyK", {"K", KeyRole::PcKey, 0x25}},
    {"KeyL", {"L", KeyRole::PcKey, 0x26}},
    {"Semicolon", {";", KeyRole::PcKey, 0x27}}, {"Quote", {"'", KeyRole::PcKey, 0x28}},
    {"Backquote", {"`", KeyRole::PcKey, 0x29}}, {"Backslash", {"\\", KeyRole::PcKey, 0x2B}},
    {"IntlBackslash", {"\\ (102nd key)", KeyRole::PcKey, 0x2B}},
    {"KeyZ", {"Z", KeyRole::PcKey, 0x2C}}, {"KeyX", {"X", KeyRole::PcKey, 0x2D}},
    {"KeyC", {"C", KeyRole::PcKey, 0x2E}}, {"KeyV", {"V", KeyRole::PcKey, 0x2F}},
    {"KeyB", {"B", KeyRole::PcKey, 0x30}}, {"KeyN", {"N", KeyRole::PcKey, 0x31}},
    {"KeyM", {"M", KeyRole::PcKey, 0x32}},
    {"Comma", {",", KeyRole::PcKey, 0x33}}, {"Period", {".", KeyRole::PcKey, 0x34}},
    {"Slash", {"/", KeyRole::PcKey, scan::SLASH}},
    {"Space", {"Space", KeyRole::PcKey, scan::SPACE}},
    {"F1", {"F1", KeyRole::PcKey, scan::function(1)}},   {"F2", {"F2", KeyRole::PcKey, scan::function(2)}},
    {"F3", {"F3", KeyRole::PcKey, scan::function(3)}},   {"F4", {"F4", KeyRole::PcKey, scan::function(4)}},
    {"F5", {"F5", KeyRole::PcKey, scan::function(5)}},   {"F6", {"F6", KeyRole::PcKey, scan::function(6)}},
    {"F7", {"F7", KeyRole::PcKey, scan::function(7)}},   {"F8", {"F8", KeyRole::PcKey, scan::function(8)}},
    {"F9", {"F9", KeyRole::PcKey, scan::function(9)}},   {"F10", {"F10", KeyRole::PcKey, scan::function(10)}},
    {"F11", {"F11", KeyRole::PcKey, scan::function(11)}}, {"F12", {"F12", KeyRole::PcKey, scan::function(12)}},
    {"NumpadMultiply", {"keypad *", KeyRole::PcKey, 0x37}},
    {"NumpadSubtract", {"keypad -", KeyRole::PcKey, 0x4A}},
    {"NumpadAdd", {"keypad +", KeyRole::PcKey, 0x4E}},
    {"Numpad7", {"keypad 7", KeyRole::PcKey, scan::HOME}},  {"Numpad8", {"keypad 8", KeyRole::PcKey, scan::UP}},
    {"Numpad9", {"keypad 9", KeyRole::PcKey, scan::PGUP}},  {"Numpad4", {"keypad 4", KeyRole::PcKey, scan::LEFT}},
    {"Numpad5", {"keypad 5", KeyRole::PcKey, scan::CENTRE}}, {"Numpad6", {"keypad 6", KeyRole::PcKey, scan::RIGHT}},
    {"Numpad1", {"keypad 1", KeyRole::PcKey, scan::END}},   {"Numpad2", {"keypad 2", KeyRole::PcKey, scan::DOWN}},
    {"Numpad3", {"keypad 3", KeyRole::PcKey, scan::PGDN}},  {"Numpad0", {"keypad 0", KeyRole::PcKey, scan::INS}},
    {"NumpadDecimal", {"keypad .", KeyRole::PcKey, scan::DEL}},
    {"NumpadEnter", {"keypad Enter", KeyRole::PcKey, scan::ENTER, true}},
    {"NumpadDivide", {"keypad /", KeyRole::PcKey, scan::SLASH, true}},
    {"Home", {"Home", KeyRole::PcKey, scan::HOME, true}},   {"ArrowUp", {"Up", KeyRole::PcKey, scan::UP, true}},
    {"PageUp", {"PgUp", KeyRole::PcKey, scan::PGUP, true}}, {"ArrowLeft", {"Left", KeyRole::PcKey, scan::LEFT, true}},
    {"ArrowRight", {"Right", KeyRole::PcKey, scan::RIGHT, true}}, {"End", {"End", KeyRole::PcKey, scan::END, true}},
    {"ArrowDown", {"Down", KeyRole::PcKey, scan::DOWN, true}}, {"PageDown", {"PgDn", KeyRole::PcKey, scan::PGDN, true}},
    {"Insert", {"Ins", KeyRole::PcKey, scan::INS, true}},   {"Delete", {"Del", KeyRole::PcKey, scan::DEL, true}},
    {"ShiftLeft", {"left Shift", KeyRole::LeftShift}},      {"ShiftRight", {"right Shift", KeyRole::RightShift}},
    {"ControlLeft", {"left Ctrl", KeyRole::LeftCtrl}},      {"ControlRight", {"right Ctrl", KeyRole::RightCtrl}},
    {"AltLeft", {"left Alt", KeyRole::LeftAlt}},            {"AltRight", {"right Alt", KeyRole::RightAlt}},
    {"CapsLock", {"Caps Lock", KeyRole::CapsLock}},         {"NumLock", {"Num Lock", KeyRole::NumLock}},
    {"ScrollLock", {"Scroll Lock", KeyRole::ScrollLock}},   {"Pause", {"Pause", KeyRole::Pause}},
};
// clang-format on

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// ASCII only; other bytes pass unchanged. Comparing in lower case keeps Shift or Caps Lock from
// looking like another layout: Q reported at KeyQ still matches its place.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The US character of a main-block key's place, lower case; 0 for others.
char placeCharacter(const host::WindowKey& key) {
    const std::string_view name = key.name;
    // One-character names belong to the main block's letters, digits and signs. Longer ones such
    // as Space, F1 or keypad 7 give 0, which also keeps the 102nd key out of the layout
    // correction.
    if (name.size() != 1) return 0;
    return lower(name[0]);
}

}  // namespace

// A linear search with an exact, case-sensitive match. The result points into the constant table,
// so it stays valid for the whole run, and is null for a code not listed.
const host::WindowKey* browserKeyAt(std::string_view code) {
    for (const CodeRow& row : CODES)
        if (row.code == code) return &row.key;
    return nullptr;
}

BrowserKeyOutcome applyBrowserKey(KeyboardState& state, std::uint8_t flags, const BrowserKeyEvent& event) {
    const host::WindowKey* place = browserKeyAt(event.code);
    if (!place) return {flags, std::nullopt, false};
    // Lock keys are set from the event, not toggled, so the flags follow the host's real lock
    // state even if it changed while the page was not listening. This return leaves state.held as
    // it was.
    if (!event.repeat &&
        (place->role == KeyRole::CapsLock || place->role == KeyRole::NumLock || place->role == KeyRole::ScrollLock)) {
        const auto [bit, on] = place->role == KeyRole::CapsLock  ? std::pair{host::flag::CAPS_LOCK, event.capsLock}
                               : place->role == KeyRole::NumLock ? std::pair{host::flag::NUM_LOCK, event.numLock}
                                                                 : std::pair{host::flag::SCROLL_LOCK, event.scrollLock};
        return {static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit), std::nullopt, false};
    }
    // A copy, because the scan code may be replaced below and the table is constant.
    host::WindowKey key = *place;
    // Read before applyWindowKey updates state.held, so it tells which modifiers were down ahead
    // of this event.
    const bool ctrlOrAlt = (state.held & (host::held::LEFT_CTRL | host::held::RIGHT_CTRL | host::held::LEFT_ALT |
                                          host::held::RIGHT_ALT)) != 0;
    // The layout's letter or digit, where it is not the US one of this place.
    std::optional<host::KeyWord> digit;
    // Only a one-byte letter or digit can override the place; names such as Enter are longer. On a
    // German layout KeyY reports z: the place gives y, the word is 0x2C7A, and the scan code
    // becomes 0x2C, the Z key.
    if (key.role == KeyRole::PcKey && placeCharacter(key) != 0 && event.key.size() == 1 &&
        isLetterOrDigit(event.key[0]) && lower(event.key[0]) != placeCharacter(key)) {
        const char c = lower(event.key[0]);
        const host::KeyWord word = host::keyWordForCharacter(c);
        key.scan = static_cast<std::uint8_t>(word >> 8);
        // A digit the layout gives with Shift is that digit, as its key without Shift.
        if (c >= '0' && c <= '9' && !ctrlOrAlt) digit = word;
    }
    const host::KeyOutcome outcome = host::applyWindowKey({flags, state.held}, key, event.down, event.repeat);
    state.held = outcome.state.held;
    BrowserKeyOutcome out{outcome.state.flags, outcome.typed, outcome.toggleFullscreen};
    // Replaces a word only where one was typed, so an event that types nothing stays silent.
    if (digit && out.typed) out.typed = digit;
    return out;
}

}  // namespace web
