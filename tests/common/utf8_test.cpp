// SPDX-License-Identifier: GPL-3.0-or-later
// utf8_test.cpp: the shared UTF-8 encoder at each length's edges, and the lead-byte lengths it agrees with.
#include "common/utf8.h"

#include <gtest/gtest.h>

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

}  // namespace
