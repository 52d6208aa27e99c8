// SPDX-License-Identifier: GPL-3.0-or-later
// teletype.h: what a started program prints, drawn by the BIOS teletype: UTF-8 (or plain
// bytes) turned into code page 437, and a terminal's escape sequences consumed unseen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/pc/adapter.h"

namespace host {

class Teletype {
public:
    Teletype(Adapter& adapter, std::function<void()> bell) : adapter_(adapter), bell_(std::move(bell)) {}

    void write(std::string_view bytes) {
        for (const char c : bytes) take(static_cast<unsigned char>(c));
    }

private:
    enum class State {
        Text,
        Escape,        // after ESC
        Intermediate,  // ESC then 0x20-0x2F, as in ESC ( B: up to a final byte
        Control,       // ESC [ : parameters up to a final byte 0x40-0x7E
        String,        // ESC ] P X ^ _ : up to BEL or ESC \.
        StringEscape,  // ESC inside a string
    };

    void take(unsigned char byte);
    void text(unsigned char byte);
    void escape(unsigned char byte);
    // UTF-8: a byte of a character's sequence; a finished character is drawn.
    void utf8(unsigned char byte);
    // A sequence cut short or not UTF-8 at all shows as one question mark.
    void brokenCharacter();

    Adapter& adapter_;
    std::function<void()> bell_;
    State state_ = State::Text;
    std::uint32_t code_ = 0;   // the code point so far
    std::uint32_t least_ = 0;  // the smallest code point its length may carry
    int pending_ = 0;          // continuation bytes still to come
};

}  // namespace host
