// SPDX-License-Identifier: GPL-3.0-or-later
// teletype.cpp: a started program's output on the menu screen.
#include "platform/pc/teletype.h"

#include "common/utf8.h"
#include "platform/pc/cp437.h"

namespace host {

namespace {

constexpr unsigned char BEL = 0x07, ESC = 0x1B, CAN = 0x18, SUB = 0x1A, DEL = 0x7F;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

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
    if (pending_ > 0 && !isContinuation(byte)) brokenCharacter();
    if (byte >= 0x80) return utf8(byte);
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

void Teletype::utf8(unsigned char byte) {
    if (pending_ == 0) {
        const int length = common::utf8Length(byte);
        if (length < 2) {
            adapter_.teletypeGlyph('?');  // a stray continuation byte, or no UTF-8 lead
            return;
        }
        code_ = byte & (0xFF >> (length + 1));
        pending_ = length - 1;
        least_ = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        return;
    }
    code_ = code_ << 6 | (byte & 0x3F);
    if (--pending_ > 0) return;
    const bool valid = code_ >= least_ && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
    const auto glyph = valid ? cp437FromUnicode(code_) : std::nullopt;
    adapter_.teletypeGlyph(glyph.value_or('?'));
}

void Teletype::brokenCharacter() {
    pending_ = 0;
    adapter_.teletypeGlyph('?');
}

}  // namespace host
