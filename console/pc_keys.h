// SPDX-License-Identifier: GPL-3.0-or-later
// pc_keys.h: the scan codes of the PC keyboard that programs name, as the BIOS reports
// them in the high byte of a key word (extended keys come with character code 0).
#pragma once

#include <cstdint>

namespace console::scan {

// Keys of the main block.
inline constexpr std::uint8_t ESC = 0x01, BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, SLASH = 0x35;
inline constexpr std::uint8_t SPACE = 0x39;
// The letter rows: Q to P, A to L, Z to M.
inline constexpr std::uint8_t Q = 0x10, P = 0x19, A = 0x1E, L = 0x26, Z = 0x2C, M = 0x32;

// The cursor keys (the keypad's, and the grey block's with the same codes).
inline constexpr std::uint8_t HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, CENTRE = 0x4C, RIGHT = 0x4D;
inline constexpr std::uint8_t END = 0x4F, DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53;

// Codes the BIOS gives cursor keys with Ctrl held.
inline constexpr std::uint8_t CTRL_LEFT = 0x73, CTRL_RIGHT = 0x74, CTRL_END = 0x75, CTRL_HOME = 0x77;

// F1-F10 are 0x3B-0x44, F11 and F12 0x57 and 0x58.
constexpr std::uint8_t function(int n) { return static_cast<std::uint8_t>(n <= 10 ? 0x3A + n : 0x57 + (n - 11)); }

// Whether a scan code is a letter key (Alt with a letter gives that scan code and code 0).
constexpr bool isLetter(std::uint8_t code) {
    return (code >= Q && code <= P) || (code >= A && code <= L) || (code >= Z && code <= M);
}

}  // namespace console::scan
