// SPDX-License-Identifier: GPL-3.0-or-later
// window_scancodes.cpp: where each key of the host keyboard (by SDL scan code, which names
// the key's place, not its character) sits on a US PC keyboard.
#include <SDL_scancode.h>

#include "platform/host/display/window_keys.h"
#include "platform/pc/pc_keyboard.h"

namespace host {

namespace {

// Translates a key position reported by SDL into the label, role and PC scan code that the
// window's keyboard handling works with. The whole mapping is one constant table of these rows,
// and windowKeyAt searches it and hands out a pointer to the matching row's key. There is no other
// state and no call has to come first. Supporting another key means adding a row, as a key without
// one is reported as unknown.
struct ScancodeRow {
    // SDL numbers its scancodes by USB keyboard usage, not by the PC's own codes, which is why a
    // table is needed: SDL_SCANCODE_A is 4, while the PC's A key is 0x1E.
    SDL_Scancode code;
    // Holds the label, the role, the PC scan code and a flag, in that order. Rows for Shift, Ctrl,
    // Alt, the lock keys and Pause stop after the role, which alone tells them apart, and leave
    // the rest at WindowKey's defaults.
    WindowKey key;
};

// The final true marks the second of two keys that share a scan code: Enter and keypad Enter both
// carry scan::ENTER, and keypad 7 and Home both carry scan::HOME, with the flag set only on keypad
// Enter and Home. The two backslash keys are different: they share 0x2B with no flag, so only
// their labels differ. The numbers written out for character keys must agree with CHARACTER_KEYS
// in keyboard.cpp, such as 0x10 for Q. No SDL code occurs twice, so the order of rows does not
// affect the result.
constexpr ScancodeRow SCANCODES[] = {
    {SDL_SCANCODE_ESCAPE, {"Esc", KeyRole::PcKey, scan::ESC}},
    {SDL_SCANCODE_1, {"1", KeyRole::PcKey, 0x02}},
    {SDL_SCANCODE_2, {"2", KeyRole::PcKey, 0x03}},
    {SDL_SCANCODE_3, {"3", KeyRole::PcKey, 0x04}},
    {SDL_SCANCODE_4, {"4", KeyRole::PcKey, 0x05}},
    {SDL_SCANCODE_5, {"5", KeyRole::PcKey, 0x06}},
    {SDL_SCANCODE_6, {"6", KeyRole::PcKey, 0x07}},
    {SDL_SCANCODE_7, {"7", KeyRole::PcKey, 0x08}},
    {SDL_SCANCODE_8, {"8", KeyRole::PcKey, 0x09}},
    {SDL_SCANCODE_9, {"9", KeyRole::PcKey, 0x0A}},
    {SDL_SCANCODE_0, {"0", KeyRole::PcKey, 0x0B}},
    {SDL_SCANCODE_MINUS, {"-", KeyRole::PcKey, 0x0C}},
    {SDL_SCANCODE_EQUALS, {"=", KeyRole::PcKey, 0x0D}},
    {SDL_SCANCODE_BACKSPACE, {"Backspace", KeyRole::PcKey, scan::BACKSPACE}},
    {SDL_SCANCODE_TAB, {"Tab", KeyRole::PcKey, scan::TAB}},
    {SDL_SCANCODE_Q, {"Q", KeyRole::PcKey, 0x10}},
    {SDL_SCANCODE_W, {"W", KeyRole::PcKey, 0x11}},
    {SDL_SCANCODE_E, {"E", KeyRole::PcKey, 0x12}},
    {SDL_SCANCODE_R, {"R", KeyRole::PcKey, 0x13}},
    {SDL_SCANCODE_T, {"T", KeyRole::PcKey, 0x14}},
    {SDL_SCANCODE_Y, {"Y", KeyRole::PcKey, 0x15}},
    {SDL_SCANCODE_U, {"U", KeyRole::PcKey, 0x16}},
    {SDL_SCANCODE_I, {"I", KeyRole::PcKey, 0x17}},
    {SDL_SCANCODE_O, {"O", KeyRole::PcKey, 0x18}},
    {SDL_SCANCODE_P, {"P", KeyRole::PcKey, 0x19}},
    {SDL_SCANCODE_LEFTBRACKET, {"[", KeyRole::PcKey, 0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {"]", KeyRole::PcKey, 0x1B}},
    {SDL_SCANCODE_RETURN, {"Enter", KeyRole::PcKey, scan::ENTER}},
    {SDL_SCANCODE_A, {"A", KeyRole::PcKey, 0x1E}},
    {SDL_SCANCODE_S, {"S", KeyRole::PcKey, 0x1F}},
    {SDL_SCANCODE_D, {"D", KeyRole::PcKey, 0x20}},
    {SDL_SCANCODE_F, {"F", KeyRole::PcKey, 0x21}},
    {SDL_SCANCODE_G, {"G", KeyRole::PcKey, 0x22}},
    {SDL_SCANCODE_H, {"H", KeyRole::PcKey, 0x23}},
    {SDL_SCANCODE_J, {"J", KeyRole::PcKey, 0x24}},
    {SDL_SCANCODE_K, {"K", KeyRole::PcKey, 0x25}},
    {SDL_SCANCODE_L, {"L", KeyRole::PcKey, 0x26}},
    {SDL_SCANCODE_SEMICOLON, {";", KeyRole::PcKey, 0x27}},
    {SDL_SCANCODE_APOSTROPHE, {"'", KeyRole::PcKey, 0x28}},
    {SDL_SCANCODE_GRAVE, {"`", KeyRole::PcKey, 0x29}},
    {SDL_SCANCODE_BACKSLASH, {"\\", KeyRole::PcKey, 0x2B}},
    {SDL_SCANCODE_NONUSBACKSLASH, {"\\ (102nd key)", KeyRole::PcKey, 0x2B}},
    {SDL_SCANCODE_Z, {"Z", KeyRole::PcKey, 0x2C}},
    {SDL_SCANCODE_X, {"X", KeyRole::PcKey, 0x2D}},
    {SDL_SCANCODE_C, {"C", KeyRole::PcKey, 0x2E}},
    {SDL_SCANCODE_V, {"V", KeyRole::PcKey, 0x2F}},
    {SDL_SCANCODE_B, {"B", KeyRole::PcKey, 0x30}},
    {SDL_SCANCODE_N, {"N", KeyRole::PcKey, 0x31}},
    {SDL_SCANCODE_M, {"M", KeyRole::PcKey, 0x32}},
    {SDL_SCANCODE_COMMA, {",", KeyRole::PcKey, 0x33}},
    {SDL_SCANCODE_PERIOD, {".", KeyRole::PcKey, 0x34}},
    {SDL_SCANCODE_SLASH, {"/", KeyRole::PcKey, scan::SLASH}},
    {SDL_SCANCODE_SPACE, {"Space", KeyRole::PcKey, scan::SPACE}},
    {SDL_SCANCODE_F1, {"F1", KeyRole::PcKey, scan::function(1)}},
    {SDL_SCANCODE_F2, {"F2", KeyRole::PcKey, scan::function(2)}},
    {SDL_SCANCODE_F3, {"F3", KeyRole::PcKey, scan::function(3)}},
    {SDL_SCANCODE_F4, {"F4", KeyRole::PcKey, scan::function(4)}},
    {SDL_SCANCODE_F5, {"F5", KeyRole::PcKey, scan::function(5)}},
    {SDL_SCANCODE_F6, {"F6", KeyRole::PcKey, scan::function(6)}},
    {SDL_SCANCODE_F7, {"F7", KeyRole::PcKey, scan::function(7)}},
    {SDL_SCANCODE_F8, {"F8", KeyRole::PcKey, scan::function(8)}},
    {SDL_SCANCODE_F9, {"F9", KeyRole::PcKey, scan::function(9)}},
    {SDL_SCANCODE_F10, {"F10", KeyRole::PcKey, scan::function(10)}},
    {SDL_SCANCODE_F11, {"F11", KeyRole::PcKey, scan::function(11)}},
    {SDL_SCANCODE_F12, {"F12", KeyRole::PcKey, scan::function(12)}},
    {SDL_SCANCODE_KP_MULTIPLY, {"keypad *", KeyRole::PcKey, 0x37}},
    {SDL_SCANCODE_KP_MINUS, {"keypad -", KeyRole::PcKey, 0x4A}},
    {SDL_SCANCODE_KP_PLUS, {"keypad +", KeyRole::PcKey, 0x4E}},
    {SDL_SCANCODE_KP_7, {"keypad 7", KeyRole::PcKey, scan::HOME}},
    {SDL_SCANCODE_KP_8, {"keypad 8", KeyRole::PcKey, scan::UP}},
    {SDL_SCANCODE_KP_9, {"keypad 9", KeyRole::PcKey, scan::PGUP}},
    {SDL_SCANCODE_KP_4, {"keypad 4", KeyRole::PcKey, scan::LEFT}},
    {SDL_SCANCODE_KP_5, {"keypad 5", KeyRole::PcKey, scan::CENTRE}},
    {SDL_SCANCODE_KP_6, {"keypad 6", KeyRole::PcKey, scan::RIGHT}},
    {SDL_SCANCODE_KP_1, {"keypad 1", KeyRole::PcKey, scan::END}},
    {SDL_SCANCODE_KP_2, {"keypad 2", KeyRole::PcKey, scan::DOWN}},
    {SDL_SCANCODE_KP_3, {"keypad 3", KeyRole::PcKey, scan::PGDN}},
    {SDL_SCANCODE_KP_0, {"keypad 0", KeyRole::PcKey, scan::INS}},
    {SDL_SCANCODE_KP_PERIOD, {"keypad .", KeyRole::PcKey, scan::DEL}},
    {SDL_SCANCODE_KP_ENTER, {"keypad Enter", KeyRole::PcKey, scan::ENTER, true}},
    {SDL_SCANCODE_KP_DIVIDE, {"keypad /", KeyRole::PcKey, scan::SLASH, true}},
    {SDL_SCANCODE_HOME, {"Home", KeyRole::PcKey, scan::HOME, true}},
    {SDL_SCANCODE_UP, {"Up", KeyRole::PcKey, scan::UP, true}},
    {SDL_SCANCODE_PAGEUP, {"PgUp", KeyRole::PcKey, scan::PGUP, true}},
    {SDL_SCANCODE_LEFT, {"Left", KeyRole::PcKey, scan::LEFT, true}},
    {SDL_SCANCODE_RIGHT, {"Right", KeyRole::PcKey, scan::RIGHT, true}},
    {SDL_SCANCODE_END, {"End", KeyRole::PcKey, scan::END, true}},
    {SDL_SCANCODE_DOWN, {"Down", KeyRole::PcKey, scan::DOWN, true}},
    {SDL_SCANCODE_PAGEDOWN, {"PgDn", KeyRole::PcKey, scan::PGDN, true}},
    {SDL_SCANCODE_INSERT, {"Ins", KeyRole::PcKey, scan::INS, true}},
    {SDL_SCANCODE_DELETE, {"Del", KeyRole::PcKey, scan::DEL, true}},
    {SDL_SCANCODE_LSHIFT, {"left Shift", KeyRole::LeftShift}},
    {SDL_SCANCODE_RSHIFT, {"right Shift", KeyRole::RightShift}},
    {SDL_SCANCODE_LCTRL, {"left Ctrl", KeyRole::LeftCtrl}},
    {SDL_SCANCODE_RCTRL, {"right Ctrl", KeyRole::RightCtrl}},
    {SDL_SCANCODE_LALT, {"left Alt", KeyRole::LeftAlt}},
    {SDL_SCANCODE_RALT, {"right Alt", KeyRole::RightAlt}},
    {SDL_SCANCODE_CAPSLOCK, {"Caps Lock", KeyRole::CapsLock}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {"Num Lock", KeyRole::NumLock}},
    {SDL_SCANCODE_SCROLLLOCK, {"Scroll Lock", KeyRole::ScrollLock}},
    {SDL_SCANCODE_PAUSE, {"Pause", KeyRole::Pause}},
};

}  // namespace

// Searches the table from the top and gives nullptr for a key it does not list, such as Print
// Screen, so callers must test the result. The pointer leads into the constant table: it stays
// valid for the life of the program, must not be freed, and is the same one each time for the same
// key. A number that is no SDL scancode at all, negative ones included, simply matches no row.
const WindowKey* windowKeyAt(int sdlScancode) {
    for (const ScancodeRow& row : SCANCODES)
        if (row.code == sdlScancode) return &row.key;
    return nullptr;
}

}  // namespace host
