// SPDX-License-Identifier: GPL-3.0-or-later
// line_editor.h: typing and editing one line at a prompt, and the rules that turn the
// typed line into the string the program gets. Shared by every platform; the platform
// echoes the line on its screen after every key.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace console {

// What a key does to the line being typed.
enum class EditAction : std::uint8_t {
    Character,  // `character` goes in at the cursor (overwriting or inserting)
    Enter,      // the line is done
    Backspace,
    Delete,
    ToggleInsert,
    Left,
    Right,
    Home,
    End,
    WordLeft,    // Ctrl+Left
    WordRight,   // Ctrl+Right
    EraseToEnd,  // Ctrl+End
    EraseLine,   // Escape
    Tab,
    Ignore,  // F1 to F12, and keys with no meaning here
    Bell,    // Up, Down, Ctrl+Home, Alt with a letter: refused with the bell
    Break,   // Ctrl+C or Ctrl+Break: the run ends
};

struct EditKey {
    EditAction action;
    char character = 0;
};

// How a key from the keyboard (a poll result) is taken by the editor. Ctrl+Break never
// comes as a poll result; the platform passes EditAction::Break for it.
EditKey editKeyFor(Key key);

class LineEditor {
public:
    static constexpr int CAPACITY = Line::CAPACITY;

    // Applies one key. Returns false when the key was refused and the bell must sound
    // (a full line, or a key that only rings).
    bool apply(EditKey key);

    std::string_view text() const { return {text_.data(), static_cast<std::size_t>(length_)}; }
    int cursor() const { return cursor_; }
    bool inserting() const { return inserting_; }
    bool finished() const { return finished_; }  // Enter was applied
    bool broken() const { return broken_; }      // Break was applied

private:
    std::array<char, CAPACITY> text_{};
    int length_ = 0;
    int cursor_ = 0;  // 0 to length_
    bool inserting_ = false;
    bool finished_ = false;
    bool broken_ = false;
};

// The reading rules: leading blanks, tabs and line feeds skipped; a quoted string up to
// the next double quote (or the end); else the text up to a comma with trailing blanks
// removed; then nothing may follow but the end (after a quote: blanks, tabs, line feeds).
struct Reading {
    bool accepted;
    std::string_view value;  // a view into the typed line; empty when refused
};

Reading readTypedLine(std::string_view line);

}  // namespace console
