// SPDX-License-Identifier: GPL-3.0-or-later
// teletype.h: what a started program prints, drawn by the BIOS teletype: UTF-8 (or plain
// bytes) turned into code page 437, and a terminal's escape sequences consumed unseen.
#pragma once

#include <array>
#include <cstddef>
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
    // UTF-8: a byte of a character's sequence; a finished character is drawn, and bytes
    // that are none show as one question mark (common::decodeUtf8's rule). False when
    // the byte broke the sequence before it and is to be read afresh.
    bool utf8(unsigned char byte);

    Adapter& adapter_;
    std::function<void()> bell_;
    State state_ = State::Text;
    std::array<char, 4> sequence_{};  // the character's bytes so far
    std::size_t pending_ = 0;         // how many
};

}  // namespace host
