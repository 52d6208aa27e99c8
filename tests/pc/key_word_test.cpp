// SPDX-License-Identifier: GPL-3.0-or-later
// key_word_test.cpp: the PC's key words read as keys by the one rule both PCs use; the DOS
// build checks the same rows in DOSBox.
#include <gtest/gtest.h>

#include "platform/pc/key_word.h"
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
