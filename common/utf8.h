// SPDX-License-Identifier: GPL-3.0-or-later
// utf8.h: UTF-8 written and read, by one rule for what is not a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Appends the UTF-8 form of `c`, in one append (a frame of the terminal is thousands of them).
inline void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    std::size_t size = 0;
    if (c < 0x80) {
        bytes[size++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[size++] = static_cast<char>(0xC0 | c >> 6);
        bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[size++] = static_cast<char>(0xE0 | c >> 12);
        bytes[size++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[size++] = static_cast<char>(0xF0 | c >> 18);
        bytes[size++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        bytes[size++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.append(bytes, size);
}

// Bytes a UTF-8 sequence that starts with `lead` takes; 0 for a byte that cannot start one
// (a continuation byte, an overlong two-byte lead, or one past U+10FFFF).
constexpr int utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

enum class Utf8Status {
    Character,   // a whole, valid character
    Broken,      // bytes that are no character
    Incomplete,  // the bytes end inside a sequence that more bytes may finish
};

struct Utf8Step {
    Utf8Status status = Utf8Status::Broken;
    char32_t character = 0;  // for Character
    std::size_t length = 1;  // bytes taken: the character's, the broken ones (at least one), or all
};

// Reads the character at the start of `bytes` (not empty). A sequence breaks at the first
// byte that cannot continue it; the second byte's narrower ranges keep out overlong forms,
// surrogates and code points past U+10FFFF, so those break there too. The bytes before the
// breaking one are one broken character, and the breaking byte is read afresh (Unicode's
// "maximal subpart" rule, as browsers and Python decode).
constexpr Utf8Step decodeUtf8(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {Utf8Status::Character, lead, 1};
    const int length = utf8Length(lead);
    if (length == 0) return {Utf8Status::Broken, 0, 1};
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;        // below: overlong
    else if (lead == 0xED) high = 0x9F;  // above: a surrogate
    else if (lead == 0xF0) low = 0x90;   // below: overlong
    else if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < static_cast<std::size_t>(length); ++k) {
        if (k >= bytes.size()) return {Utf8Status::Incomplete, 0, bytes.size()};
        const auto next = static_cast<unsigned char>(bytes[k]);
        if (next < low || next > high) return {Utf8Status::Broken, 0, k};
        low = 0x80;
        high = 0xBF;
        c = c << 6 | (next & 0x3F);
    }
    return {Utf8Status::Character, c, static_cast<std::size_t>(length)};
}

// True when all of `bytes` is characters.
constexpr bool isUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Utf8Step step = decodeUtf8(bytes);
        if (step.status != Utf8Status::Character) return false;
        bytes.remove_prefix(step.length);
    }
    return true;
}

}  // namespace common
