// SPDX-License-Identifier: GPL-3.0-or-later
// key_word_test.cpp: the PC's key words read as keys by the one rule both PCs use; the DOS
// build checks the same rows in DOSBox. And how a letter typed as a character reads.
#include <gtest/gtest.h>

#include "platform/pc/key_word.h"
#include "platform/pc/pc_keyboard.h"
#include "tests/pc/key_word_cases.h"

namespace {

TEST(KeyWords, EachWordReadsAsTheBiosReportsIt) {
    for (const pc_cases::KeyWordCase& row : pc_cases::KEY_WORDS) {
        const console::Key key = pc::keyFromWord(row.word);
        EXPECT_EQ(key.length, row.length) << row.name;
        EXPECT_EQ(static_cast<std::uint8_t>(key.code[0]), row.first) << row.name;
        EXPECT_EQ(static_cast<std::uint8_t>(key.code[1]), row.second) << row.name;
        EXPECT_EQ(console::editKeyFor(key).action, row.atPrompt) << row.name;
    }
}

}  // namespace

// A letter typed as a character is its key read with the flags byte's Caps Lock; the
// expected words are the BIOS's own (2D78 x, 2D58 X, 2D18 Ctrl+X, 2D00 Alt+X).
TEST(KeyWords, ALetterTypedAsACharacterReadsWithTheFlagsByte) {
    constexpr std::uint8_t CAPS = pc::flag::CAPS_LOCK, NUM = pc::flag::NUM_LOCK;
    const struct {
        const char* name;
        pc::KeyWord typed;
        std::uint8_t flags;
        pc::KeyWord arrives;
    } cases[] = {
        {"x without Caps Lock", 0x2D78, 0, 0x2D78},
        {"x with Caps Lock is X", 0x2D78, CAPS, 0x2D58},
        {"X with Caps Lock is x", 0x2D58, CAPS, 0x2D78},
        {"X without Caps Lock", 0x2D58, 0, 0x2D58},
        {"Num Lock leaves letters alone", 0x2D78, NUM, 0x2D78},
        {"Ctrl+X stays", 0x2D18, CAPS, 0x2D18},
        {"Alt+X stays", 0x2D00, CAPS, 0x2D00},
        {"a digit stays", 0x0231, CAPS, 0x0231},
        {"keypad 5 with Num Lock stays", 0x4C35, CAPS | NUM, 0x4C35},
        {"Enter stays", 0x1C0D, CAPS, 0x1C0D},
    };
    for (const auto& c : cases) EXPECT_EQ(host::letterUnderFlags(c.typed, c.flags), c.arrives) << c.name;
}
