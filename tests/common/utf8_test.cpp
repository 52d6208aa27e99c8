// SPDX-License-Identifier: GPL-3.0-or-later
// utf8_test.cpp: the shared UTF-8 encoder at each length's edges, the lead-byte lengths it agrees
// with, and the one decoder's reading of broken and overlong sequences.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Utf8, EachLengthsEdgesEncodeAsTheStandardSays) {
    struct {
        const char* name;
        char32_t c;
        std::string bytes;
    } cases[] = {
        {"NUL", 0x00, std::string(1, '\0')},
        {"last one-byte", 0x7F, "\x7f"},
        {"first two-byte", 0x80, "\xc2\x80"},
        {"last two-byte", 0x7FF, "\xdf\xbf"},
        {"first three-byte", 0x800, "\xe0\xa0\x80"},
        {"euro sign", 0x20AC, "\xe2\x82\xac"},
        {"last three-byte", 0xFFFF, "\xef\xbf\xbf"},
        {"first four-byte", 0x10000, "\xf0\x90\x80\x80"},
        {"last code point", 0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        std::string out = "x";  // appended to, never replaced
        common::appendUtf8(out, c.c);
        EXPECT_EQ(out, "x" + c.bytes) << c.name;
        EXPECT_EQ(common::utf8Length(static_cast<unsigned char>(c.bytes[0])), static_cast<int>(c.bytes.size()))
            << c.name;
    }
}

TEST(Utf8, BytesThatCannotLeadHaveNoLength) {
    for (int b = 0x80; b <= 0xC1; ++b) EXPECT_EQ(common::utf8Length(static_cast<unsigned char>(b)), 0) << b;
    for (int b = 0xF5; b <= 0xFF; ++b) EXPECT_EQ(common::utf8Length(static_cast<unsigned char>(b)), 0) << b;
}

// Each step of decoding in words: "U+00E9" for a character, "?2" for two broken bytes,
// "...3" for three that more bytes may finish.
std::string steps(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const common::Utf8Step step = common::decodeUtf8(bytes);
        char word[32];
        if (step.status == common::Utf8Status::Character)
            std::snprintf(word, sizeof word, "U+%04X", static_cast<unsigned>(step.character));
        else
            std::snprintf(word, sizeof word, "%s%zu", step.status == common::Utf8Status::Broken ? "?" : "...",
                          step.length);
        out += (out.empty() ? "" : " ") + std::string(word);
        bytes.remove_prefix(step.length);
    }
    return out;
}

// The expected steps are Python's bytes.decode("utf-8", "replace"): one U+FFFD for each
// broken run, a broken run ending before the byte that breaks it.
TEST(Utf8, BrokenAndOverlongSequencesBreakByOneRule) {
    struct {
        const char* name;
        std::string bytes;
        const char* steps;
    } cases[] = {
        // clang-format off
        {"ASCII and a two-byte character", "caf\xc3\xa9", "U+0063 U+0061 U+0066 U+00E9"},
        {"the euro sign", "\xe2\x82\xac", "U+20AC"},
        {"the first three-byte character", "\xe0\xa0\x80", "U+0800"},
        {"the last before the surrogates", "\xed\x9f\xbf", "U+D7FF"},
        {"the last code point", "\xf4\x8f\xbf\xbf", "U+10FFFF"},
        {"an overlong two-byte form", "\xc0\xaf", "?1 ?1"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "?1 ?1 ?1"},
        {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", "?1 ?1 ?1 ?1"},
        {"a surrogate", "\xed\xa0\x80", "?1 ?1 ?1"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "?1 ?1 ?1 ?1"},
        {"a lead past F4", "\xf5\x80", "?1 ?1"},
        {"a stray continuation byte", "\x80" "a", "?1 U+0061"},
        {"cut short by a letter", "\xe2\x94" "A", "?2 U+0041"},
        {"four bytes cut short", "\xf0\x9f\x8e" "A", "?3 U+0041"},
        {"cut short by a new lead", "\xc3\xe2\x82\xac", "?1 U+20AC"},
        {"a byte-order mark of UTF-16", "\xff\xfe", "?1 ?1"},
        {"the bytes end inside a character", "a\xf0\x9f\x8e", "U+0061 ...3"},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(steps(c.bytes), c.steps) << c.name;
        EXPECT_EQ(common::isUtf8(c.bytes), std::string_view(c.steps).find_first_of("?.") == std::string_view::npos)
            << c.name;
    }
}

}  // namespace
