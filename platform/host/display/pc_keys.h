// pc_keys.h: the PC keyboard as its BIOS translates it: a scan code and the shift state
// give the key word, with the Num Lock and Caps Lock rules of a PC.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host/keyboard.h"

namespace host {

struct ShiftState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
};

// Scan codes of keys the displays name.
namespace scan {
inline constexpr std::uint8_t ESC = 0x01, BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, SLASH = 0x35;
inline constexpr std::uint8_t HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, CENTRE = 0x4C, RIGHT = 0x4D;
inline constexpr std::uint8_t END = 0x4F, DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53;
// F1-F10 are 0x3B-0x44, F11 and F12 0x57 and 0x58.
constexpr std::uint8_t function(int n) { return static_cast<std::uint8_t>(n <= 10 ? 0x3A + n : 0x57 + (n - 11)); }
}  // namespace scan

// The word the BIOS stores for a key, or nullopt when that combination gives none.
// `extended` marks the keys an enhanced keyboard added (grey cursor block, keypad Enter
// and /), which Num Lock leaves alone.
std::optional<KeyWord> pcKeyWord(std::uint8_t scanCode, bool extended, const ShiftState& state);

// What a terminal's character stands for: control codes as Ctrl+letter (Ctrl+\ is Ctrl+Break),
// printable ASCII as its key, other characters by their code page 437 code.
std::optional<KeyWord> wordForTerminalCharacter(char32_t c);
// Escape followed by a character: that key with Alt held.
std::optional<KeyWord> wordForAltCharacter(char32_t c);

// Whether the key is the Insert key, which toggles the insert bit of the flags byte.
bool isInsertKey(KeyWord word);

}  // namespace host
