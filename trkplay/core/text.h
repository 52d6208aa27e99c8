// SPDX-License-Identifier: GPL-3.0-or-later
// text.h: a line of text built in a fixed buffer, for trkplay's messages where there is
// no heap (the DOS build); longer text is cut at the capacity.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace trkplay::core {

class Text {
public:
    static constexpr std::size_t CAPACITY = 160;

    Text() = default;
    Text(std::string_view text) { add(text); }

    Text& add(std::string_view text) {
        for (const char c : text)
            if (length_ < CAPACITY) bytes_[length_++] = c;
        return *this;
    }
    Text& add(char c) { return add(std::string_view(&c, 1)); }
    // A whole number in decimal.
    Text& number(long value, int width = 0, char pad = ' ');
    // Blanks up to `width` characters.
    Text& padTo(std::size_t width) {
        while (length_ < width && length_ < CAPACITY) bytes_[length_++] = ' ';
        return *this;
    }
    Text& trimEnd() {
        while (length_ > 0 && bytes_[length_ - 1] == ' ') --length_;
        return *this;
    }

    std::string_view view() const { return {bytes_.data(), length_}; }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }

private:
    std::array<char, CAPACITY> bytes_{};
    std::size_t length_ = 0;
};

inline Text& Text::number(long value, int width, char pad) {
    char digits[12];
    int count = 0;
    const bool negative = value < 0;
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do digits[count++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    if (negative) digits[count++] = '-';
    for (int i = count; i < width; ++i) add(pad);
    while (count > 0) add(digits[--count]);
    return *this;
}

// Breaks text into lines of at most `width` columns, at blanks where it can, and hands
// each to `line` as a string_view.
template <typename LineSink>
void wrapLines(std::string_view text, std::size_t width, LineSink line) {
    while (text.size() > width) {
        std::size_t cut = text.rfind(' ', width);
        if (cut == std::string_view::npos || cut == 0) cut = width;
        line(text.substr(0, cut));
        text.remove_prefix(cut);
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    line(text);
}

}  // namespace trkplay::core
