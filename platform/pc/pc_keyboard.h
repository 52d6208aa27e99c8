// SPDX-License-Identifier: GPL-3.0-or-later
// pc_keyboard.h: the PC keyboard as its BIOS translates it: a scan code and the shift state
// give the key word, with the Num Lock and Caps Lock rules of a US enhanced keyboard. The
// one key table of the host: the displays, the key script and the child's terminal use it.
#pragma once

#include <cstdint>
#include <optional>

#include "console/pc_keys.h"
#include "platform/pc/keyboard.h"

namespace host {

namespace scan = console::scan;

// Key words the host names; every other word comes from the table.
namespace words {
inline constexpr KeyWord ESC = 0x011B;
inline constexpr KeyWord ENTER = 0x1C0D;
inline constexpr KeyWord BACKSPACE = 0x0E08;
inline constexpr KeyWord TAB = 0x0F09;
}  // namespace words

struct ShiftState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
};

// The word the BIOS stores for a key, or nullopt when that combination gives none.
// `extended` marks the keys an enhanced keyboard added (grey cursor block, keypad Enter
// and /), which Num Lock leaves alone.
std::optional<KeyWord> pcKeyWord(std::uint8_t scanCode, bool extended, const ShiftState& state);

// The key word of a printable ASCII character typed on a US keyboard (its scan code and
// code, Shift as the character needs), or 0 when no key types it.
KeyWord keyWordForCharacter(char c);

// What a terminal's character stands for: control codes as Ctrl+letter (Ctrl+\ is Ctrl+Break),
// printable ASCII as its key, other characters by their code page 437 code.
std::optional<KeyWord> wordForTerminalCharacter(char32_t c);
// Escape followed by a character: that key with Alt held.
std::optional<KeyWord> wordForAltCharacter(char32_t c);

// A letter typed as a character (a key script's x, a terminal's X) as the BIOS gives its key
// under the flags byte: the letter's key, with Shift for a capital, through the table with
// the flags' Caps Lock, so that x arrives as X while Caps Lock is on. Every other word,
// Ctrl or Alt with a letter too, stays as it is.
KeyWord letterUnderFlags(KeyWord word, std::uint8_t flags);

// Whether the key is the Insert key, which toggles the insert bit of the flags byte.
bool isInsertKey(KeyWord word);

// A key typed, as the BIOS's keystroke handler takes it: Insert also toggles the insert
// bit of the flags byte; the word goes into the buffer (a full one rings the bell).
void pressKey(Keyboard& keyboard, KeyWord word);

}  // namespace host
