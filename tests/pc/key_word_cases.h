// SPDX-License-Identifier: GPL-3.0-or-later
// key_word_cases.h: how the PC's key words read as keys, and what the line editor does with
// them, as rows checked by the Linux build (key_word_test.cpp) and by the DOS build in
// DOSBox (tests/dos/pc_facts.cpp). Expected values are hand-read from the BIOS's words.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/line_editor.h"

namespace pc_cases {

struct KeyWordCase {
    std::string_view name;
    std::uint16_t word;
    std::uint8_t length;  // the key as the poll reports it
    std::uint8_t first, second;
    console::EditAction atPrompt;
};

using console::EditAction;

inline constexpr std::array<KeyWordCase, 12> KEY_WORDS = {{
    {"a letter", 0x1E61, 1, 'a', 0, EditAction::Character},
    {"Enter", 0x1C0D, 1, 13, 0, EditAction::Enter},
    {"Escape", 0x011B, 1, 27, 0, EditAction::EraseLine},
    {"Ctrl+C", 0x2E03, 1, 3, 0, EditAction::Break},
    {"keypad 5 with Num Lock", 0x4C35, 1, '5', 0, EditAction::Character},
    {"F1", 0x3B00, 2, 0, 0x3B, EditAction::Ignore},
    {"Alt+X", 0x2D00, 2, 0, 0x2D, EditAction::Bell},
    {"grey Left of the enhanced keyboard", 0x4BE0, 2, 0, 0x4B, EditAction::Left},
    {"grey Delete of the enhanced keyboard", 0x53E0, 2, 0, 0x53, EditAction::Delete},
    {"alpha typed by its code (E0, no scan code)", 0x00E0, 1, 0xE0, 0, EditAction::Bell},
    {"C-cedilla typed by its code", 0x0080, 1, 0x80, 0, EditAction::Bell},
    {"the Ctrl+Break word", 0x0000, 2, 0, 0, EditAction::Ignore},
}};

}  // namespace pc_cases
