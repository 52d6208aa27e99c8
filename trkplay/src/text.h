// SPDX-License-Identifier: GPL-3.0-or-later
// text.h: text from sheets and discs: decoded once to UTF-8, printed in the locale's encoding.
#pragma once
#include <string>
#include <string_view>

namespace trkplay {

// True when s is well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view s);

// UTF-8 as it is when it is valid UTF-8, else read as Windows-1252 (Latin-1 with
// the printable 0x80-0x9F of that code page) and turned into UTF-8.
std::string decodeText(std::string_view s);

// Number of characters (code points) of UTF-8 text.
std::size_t textWidth(std::string_view utf8);

// The first `width` characters of UTF-8 text.
std::string textPrefix(std::string_view utf8, std::size_t width);

// UTF-8 with control characters made '?'; what trkplay lays out in its lines.
std::string printable(std::string_view utf8);

// Chooses the output encoding from the environment (LC_ALL, LC_CTYPE, LANG).
void useLocaleEncoding();

// UTF-8 text in the chosen encoding; a character it lacks becomes '?'. Before
// useLocaleEncoding, or in the C locale, that is plain ASCII.
std::string toLocale(std::string_view utf8);

}  // namespace trkplay
