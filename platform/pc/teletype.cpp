// SPDX-License-Identifier: GPL-3.0-or-later
// teletype.cpp: a started program's output on the menu screen.
#include "platform/pc/teletype.h"

#include <string_view>

#include "common/utf8.h"
#include "platform/pc/cp437.h"

namespace host {

namespace {

constexpr unsigned char BEL = 0x07, ESC = 0x1B, CAN = 0x18, SUB = 0x1A, DEL = 0x7F;

}  // namespace

void Teletype::take(unsigned char byte) {
    switch (state_) {
    case State::Text: return text(byte);
    case State::Escape: return escape(byte);
    case State::Intermediate:
    case State::Control:
        if (byte == ESC) {
            state_ = State::Escape;
        } else {
            const bool final =
                state_ == State::Intermediate ? byte >= 0x30 && byte <= 0x7E : byte >= 0x40 && byte <= 0x7E;
            if (final || byte == CAN || byte == SUB) state_ = State::Text;
        }
        return;
    case State::String:
        if (byte == BEL || byte == CAN || byte == SUB) state_ = State::Text;
        else if (byte == ESC) state_ = State::StringEscape;
        return;
    case State::StringEscape:
        // ESC \ ends the string; ESC with anything else ends it and starts a new sequence.
        if (byte == '\\') state_ = State::Text;
        else escape(byte);
        return;
    }
}

void Teletype::text(unsigned char byte) {
    if (pending_ > 0 && utf8(byte)) return;
    if (byte >= 0x80) {
        utf8(byte);
        return;
    }
    switch (byte) {
    case ESC: state_ = State::Escape; return;
    case BEL: bell_(); return;
    case '\r':
    case '\n':
    case '\b':
    case '\t': adapter_.teletype(byte); return;
    default: break;
    }
    // The other control characters mean nothing on the PC's screen.
    if (byte >= 0x20 && byte != DEL) adapter_.teletypeGlyph(byte);
}

void Teletype::escape(unsigned char byte) {
    if (byte == '[') state_ = State::Control;
    else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') state_ = State::String;
    else if (byte >= 0x20 && byte <= 0x2F) state_ = State::Intermediate;
    else if (byte == ESC) state_ = State::Escape;
    else state_ = State::Text;  // a two-byte sequence such as ESC 7, or one cut by CAN
}

bool Teletype::utf8(unsigned char byte) {
    const bool started = pending_ > 0;
    sequence_[pending_++] = static_cast<char>(byte);
    const common::Utf8Step step = common::decodeUtf8(std::string_view(sequence_.data(), pending_));
    if (step.status == common::Utf8Status::Incomplete) return true;
    pending_ = 0;
    if (step.status == common::Utf8Status::Character) {
        adapter_.teletypeGlyph(cp437FromUnicode(step.character).value_or('?'));
        return true;
    }
    adapter_.teletypeGlyph('?');
    // A started sequence breaks before this byte, which may begin something of its own.
    return !started;
}

}  // namespace host
