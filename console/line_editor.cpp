// SPDX-License-Identifier: GPL-3.0-or-later
// line_editor.cpp: the line editor and the reading rules.
#include "console/line_editor.h"

#include "console/pc_keys.h"

namespace console {

namespace {

EditKey extendedKey(std::uint8_t code) {
    switch (code) {
    case scan::HOME: return {EditAction::Home};
    case scan::END: return {EditAction::End};
    case scan::LEFT: return {EditAction::Left};
    case scan::RIGHT: return {EditAction::Right};
    case scan::CTRL_LEFT: return {EditAction::WordLeft};
    case scan::CTRL_RIGHT: return {EditAction::WordRight};
    case scan::CTRL_END: return {EditAction::EraseToEnd};
    case scan::INS: return {EditAction::ToggleInsert};
    case scan::DEL: return {EditAction::Delete};
    case scan::UP:
    case scan::DOWN:
    case scan::CTRL_HOME: return {EditAction::Bell};
    default: break;
    }
    if (scan::isLetter(code)) return {EditAction::Bell};
    // F1 to F12, PgUp, PgDn and every other extended key: no meaning at a prompt.
    return {EditAction::Ignore};
}

EditKey characterKey(unsigned char code) {
    switch (code) {
    case 3: return {EditAction::Break};
    case 8: return {EditAction::Backspace};
    case 9: return {EditAction::Tab};
    case 10: return {EditAction::Character, '\n'};  // a line feed is part of the line
    case 13: return {EditAction::Enter};
    case 27: return {EditAction::EraseLine};
    default: break;
    }
    if (code >= 32 && code <= 126) return {EditAction::Character, static_cast<char>(code)};
    // Code 0 alone is never a real key (it only opens an extended key): ignored.
    if (code == 0) return {EditAction::Ignore};
    return {EditAction::Bell};
}

constexpr bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

EditKey editKeyFor(Key key) {
    if (key.length == 1) return characterKey(static_cast<unsigned char>(key.code[0]));
    if (key.length == 2 && key.code[0] == 0) return extendedKey(static_cast<unsigned char>(key.code[1]));
    return {EditAction::Ignore};
}

bool LineEditor::apply(EditKey key) {
    if (finished_ || broken_) return true;

    // Puts one character at the cursor as the mode says; false when the line is full.
    const auto put = [this](char c) {
        if (inserting_ || cursor_ == length_) {
            if (length_ == CAPACITY) return false;
            for (int i = length_; i > cursor_; --i) text_[i] = text_[i - 1];
            ++length_;
        }
        text_[cursor_++] = c;
        return true;
    };
    const auto eraseAt = [this](int at) {
        for (int i = at; i + 1 < length_; ++i) text_[i] = text_[i + 1];
        --length_;
    };

    switch (key.action) {
    case EditAction::Character: return put(key.character);
    case EditAction::Enter:
        inserting_ = false;
        finished_ = true;
        return true;
    case EditAction::Backspace:
        if (cursor_ > 0) {
            eraseAt(--cursor_);
        } else if (length_ > 0) {
            eraseAt(0);  // at the first position it takes the character under the cursor
        }
        return true;
    case EditAction::Delete:
        if (cursor_ < length_) eraseAt(cursor_);
        return true;
    case EditAction::ToggleInsert: inserting_ = !inserting_; return true;
    case EditAction::Left:
        inserting_ = false;
        if (cursor_ > 0) --cursor_;
        return true;
    case EditAction::Right:
        // The mode goes back to overwriting even when a full line refuses the blank.
        inserting_ = false;
        if (cursor_ < length_) {
            ++cursor_;
            return true;
        }
        return put(' ');
    case EditAction::Home:
        inserting_ = false;
        cursor_ = 0;
        return true;
    case EditAction::End:
        inserting_ = false;
        cursor_ = length_;
        return true;
    case EditAction::WordLeft:
        inserting_ = false;
        while (cursor_ > 0 && !isWordCharacter(text_[cursor_ - 1])) --cursor_;
        while (cursor_ > 0 && isWordCharacter(text_[cursor_ - 1])) --cursor_;
        return true;
    case EditAction::WordRight:
        inserting_ = false;
        while (cursor_ < length_ && isWordCharacter(text_[cursor_])) ++cursor_;
        while (cursor_ < length_ && !isWordCharacter(text_[cursor_])) ++cursor_;
        return true;
    case EditAction::EraseToEnd:
        inserting_ = false;
        length_ = cursor_;
        return true;
    case EditAction::EraseLine:
        inserting_ = false;
        length_ = 0;
        cursor_ = 0;
        return true;
    case EditAction::Tab: {
        // As many blanks as fit go in; a full line stops them and rings once.
        const int stop = (cursor_ / 8 + 1) * 8;
        while (cursor_ < stop)
            if (!put(' ')) return false;
        return true;
    }
    case EditAction::Ignore: return true;
    case EditAction::Bell: return false;
    case EditAction::Break: broken_ = true; return true;
    }
    return true;
}

Reading readTypedLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isLeadingSpace(line[start])) ++start;

    if (start < line.size() && line[start] == '"') {
        const std::size_t open = start + 1;
        const std::size_t close = line.find('"', open);
        if (close == std::string_view::npos) return {true, line.substr(open)};
        for (std::size_t i = close + 1; i < line.size(); ++i)
            if (!isLeadingSpace(line[i])) return {false, {}};
        return {true, line.substr(open, close - open)};
    }

    std::string_view value = line.substr(start);
    if (value.find(',') != std::string_view::npos) return {false, {}};
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return {true, value};
}

}  // namespace console
