// SPDX-License-Identifier: GPL-3.0-or-later
// text_test.cpp: sheet text decoded once (UTF-8, else Windows-1252), and laid out by characters.
#include <gtest/gtest.h>

#include "trkplay/src/text.h"

using namespace trkplay;

namespace {

TEST(Text, DecodedOnceUtf8ElseWindows1252) {
    struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ascii", "Plain", "Plain"},
        {"utf-8 kept", "Bj\xc3\xb6rk \xe2\x99\xab", "Bj\xc3\xb6rk \xe2\x99\xab"},
        {"latin-1", "Bj\xf6rk", "Bj\xc3\xb6rk"},
        {"cp1252 quotes and euro", "\x93Hi\x94 \x80", "\xe2\x80\x9cHi\xe2\x80\x9d \xe2\x82\xac"},
        {"cp1252 hole kept as its control", "a\x81z", "a\xc2\x81z"},
        {"overlong slash is no utf-8", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"surrogate is no utf-8", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        {"cut sequence is no utf-8", "caf\xc3", "caf\xc3\x83"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeText(c.in), c.out) << c.name;
        EXPECT_TRUE(isUtf8(decodeText(c.in))) << c.name;
        EXPECT_EQ(decodeText(decodeText(c.in)), decodeText(c.in)) << c.name << ": decoded twice";
    }
}

TEST(Text, WidthPrefixAndControls) {
    std::string s = "J\xc3\xb3ga \xe2\x99\xab!";  // Jóga ♫!
    EXPECT_EQ(textWidth(s), 7u);
    EXPECT_EQ(textPrefix(s, 2), "J\xc3\xb3");
    EXPECT_EQ(textPrefix(s, 6), "J\xc3\xb3ga \xe2\x99\xab");
    EXPECT_EQ(textPrefix(s, 99), s);
    EXPECT_EQ(printable("a\x1b[31mb\tc\xc2\x9b"), "a?[31mb?c?");
    EXPECT_EQ(printable("Bj\xf6rk"), "Bj\xc3\xb6rk");
    // The controls of text direction are left out: U+202E, U+202A, U+2066, U+2069, U+200F, U+061C.
    EXPECT_EQ(printable("ab\u202Ecd\u202Aef\u2066g\u2069h\u200Fi\u061Cj"), "abcdefghij");
    // Their neighbours stay: U+202F (a narrow space) and U+2070 (superscript zero).
    EXPECT_EQ(printable("a\u202Fb\u2070c"), "a\u202Fb\u2070c");
}

TEST(Text, TheCLocaleGetsAQuestionMarkPerCharacter) {
    // Before useLocaleEncoding (and in the C locale) output is ASCII.
    EXPECT_EQ(toLocale("J\xc3\xb3ga \xe2\x99\xab / Sigur R\xc3\xb3s"), "J?ga ? / Sigur R?s");
    EXPECT_EQ(toLocale("plain"), "plain");
}

}  // namespace
