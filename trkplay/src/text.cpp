// SPDX-License-Identifier: GPL-3.0-or-later
// text.cpp: decoding sheet text, and printing it in the user's encoding.
#include "trkplay/src/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstring>

#include "common/utf8.h"

namespace trkplay {
namespace {

// Windows-1252's 0x80-0x9F; 0 where the code page leaves a hole (read as Latin-1's control).
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// Bytes of the character at s[i], or 0 when no character starts there.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const common::Utf8Step step = common::decodeUtf8(s.substr(i));
    return step.status == common::Utf8Status::Character ? step.length : 0;
}

// Set by useLocaleEncoding and read by toLocale. The value -1 is what iconv_open returns on
// failure, so "not set up", "ASCII locale" and "unknown encoding" all look the same to toLocale:
// no converter, and '?' for each non-ASCII character.
iconv_t outputConverter = reinterpret_cast<iconv_t>(-1);
bool outputUtf8 = false;

}  // namespace

bool isUtf8(std::string_view s) { return common::isUtf8(s); }

// The choice is made for the whole text: one malformed sequence makes every byte count as
// Windows-1252. Byte 0x93 then becomes U+201C from the table, while 0xE9 keeps its value as U+00E9
// and is written as C3 A9.
std::string decodeText(std::string_view s) {
    if (isUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        uint32_t u = c;
        if (c >= 0x80 && c < 0xA0 && CP1252_HIGH[c - 0x80] != 0) u = CP1252_HIGH[c - 0x80];
        common::appendUtf8(out, u);
    }
    return out;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so the result is in code points: a
// double-width or combining character also counts as one.
size_t textWidth(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string textPrefix(std::string_view utf8, size_t width) {
    size_t chars = 0, i = 0;
    for (; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            // Stopping only at the next lead byte keeps the last character whole: for 61 C3 A9 62
            // and width 2, the loop breaks at i = 3, after A9.
            if (chars == width) break;
            ++chars;
        }
    }
    return std::string(utf8.substr(0, i));
}

std::string printable(std::string_view utf8) {
    // The loop below relies on valid UTF-8: a length of 0 would never advance i, and C2 must have
    // a byte after it.
    std::string valid = decodeText(utf8);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        unsigned char c = static_cast<unsigned char>(valid[i]);
        size_t n = sequenceLength(valid, i);
        // C0 and C1 controls (U+0080-U+009F is C2 80-9F) would move the cursor.
        bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(valid[i + 1]) < 0xA0);
        if (control) out += '?';
        else out.append(valid, i, n);
        i += n;
    }
    return out;
}

void useLocaleEncoding() {
    // Without this call the program stays in the "C" locale, and nl_langinfo would not report the
    // user's encoding.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    outputUtf8 = std::strcmp(codeset, "UTF-8") == 0;
    if (outputUtf8 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return;
    std::string to = std::string(codeset) + "//TRANSLIT";
    outputConverter = iconv_open(to.c_str(), "UTF-8");
}

std::string toLocale(std::string_view utf8) {
    if (outputUtf8) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t n = sequenceLength(utf8, i);
        // A malformed byte is stepped over alone, so decoding resumes at the next one.
        if (n == 0) n = 1;
        if (n == 1 && static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i];
            i += 1;
            continue;
        }
        // One character at a time, so that one it lacks costs only itself.
        bool done = false;
        if (outputConverter != reinterpret_cast<iconv_t>(-1)) {
            char in[4], buf[16];
            std::memcpy(in, utf8.data() + i, n);
            char* ip = in;
            char* op = buf;
            size_t il = n, ol = sizeof buf;
            // Returns the converter to its initial state, so that nothing left by the previous
            // character affects this one.
            iconv(outputConverter, nullptr, nullptr, nullptr, nullptr);
            if (iconv(outputConverter, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
                !(op - buf == 1 && buf[0] == '?')) {
                out.append(buf, static_cast<size_t>(op - buf));
                done = true;
            }
        }
        if (!done) out += '?';
        i += n;
    }
    return out;
}

}  // namespace trkplay
