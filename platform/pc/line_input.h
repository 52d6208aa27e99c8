// SPDX-License-Identifier: GPL-3.0-or-later
// line_input.h: reading a line at a prompt, as every PC of this program does it: the
// shared editor, echoed on the screen after every key. Header-only, so that the DOS
// programs take it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "platform/pc/key_word.h"
#include "platform/pc/modes.h"

namespace pc {

// The line input works over two small interfaces of a PC.
// A text cursor (the adapter itself on the emulated PC):
//   int columns(); int cursorRow(); int cursorColumn(); bool wrapPending();
//   moveCursor(int row, int column); void putCharacter(std::uint8_t); void endOfLine();
//   void scrollTextWindow(); void print(std::string_view); void printLine(std::string_view);
// A key source, and what the platform does around the line:
//   KeyWord waitForKeyWord(); void bell(); void discardTypedKeys();
//   void lineStarted(); void lineEnded();  (after the prompt; after Enter)
//   [[noreturn]] void lineBroken();        (after "*Break*" is shown: the run ends)
template <typename Cursor>
class LineEcho {
public:
    // The typed line on the screen, from where the prompt left the cursor, wrapping at the
    // last column and scrolling the text window when it grows past its last row.
    explicit LineEcho(Cursor& cursor) : cursor_(cursor) {
        if (cursor_.wrapPending()) cursor_.endOfLine();
        startRow_ = cursor_.cursorRow();
        startColumn_ = cursor_.cursorColumn();
    }

    void show(const console::LineEditor& editor) {
        const std::string_view text = editor.text();
        const int length = static_cast<int>(text.size());
        keepOnScreen(larger(larger(length, editor.cursor()), shown_));
        for (int i = 0; i < larger(length, shown_); ++i) {
            // A line feed typed into the line shows as a blank.
            const char c =
                i < length && text[static_cast<std::size_t>(i)] != '\n' ? text[static_cast<std::size_t>(i)] : ' ';
            place(i);
            cursor_.putCharacter(static_cast<std::uint8_t>(c));
        }
        shown_ = length;
        place(editor.cursor());
    }

    // Enter: the cursor to column 1 of the row after the line.
    void finish(const console::LineEditor& editor) {
        const int last = larger(static_cast<int>(editor.text().size()) - 1, 0);
        cursor_.moveCursor(rowOf(last), 1);
        cursor_.endOfLine();
    }

    // The cursor right after the typed text.
    void toEnd(const console::LineEditor& editor) {
        const int length = static_cast<int>(editor.text().size());
        keepOnScreen(length);
        place(length);
    }

private:
    static int larger(int a, int b) { return a > b ? a : b; }
    int rowOf(int index) const { return startRow_ + (startColumn_ - 1 + index) / cursor_.columns(); }
    void place(int index) { cursor_.moveCursor(rowOf(index), (startColumn_ - 1 + index) % cursor_.columns() + 1); }
    void keepOnScreen(int index) {
        while (rowOf(index) > TEXT_WINDOW_ROWS && startRow_ > 1) {
            cursor_.scrollTextWindow();
            --startRow_;
        }
    }

    Cursor& cursor_;
    int startRow_ = 1;
    int startColumn_ = 1;
    int shown_ = 0;  // cells of the line drawn so far
};

// Prompts until a typed line reads as the program's string (else "Redo from start").
template <typename Cursor, typename Keys>
console::Line readLine(Cursor& cursor, Keys& keys, std::string_view prompt) {
    for (;;) {
        cursor.print(prompt);
        console::LineEditor editor;
        LineEcho<Cursor> echo(cursor);
        keys.lineStarted();
        while (!editor.finished()) {
            const KeyWord word = keys.waitForKeyWord();
            const console::EditKey key = word == CTRL_BREAK ? console::EditKey{console::EditAction::Break}
                                                            : console::editKeyFor(keyFromWord(word));
            if (!editor.apply(key)) keys.bell();
            if (editor.broken()) {
                keys.discardTypedKeys();
                echo.toEnd(editor);
                for (const char c : std::string_view("*Break*")) cursor.putCharacter(static_cast<std::uint8_t>(c));
                keys.lineBroken();
            }
            echo.show(editor);
        }
        echo.finish(editor);
        keys.lineEnded();
        const console::Reading reading = console::readTypedLine(editor.text());
        if (reading.accepted) {
            console::Line line;
            line.length = static_cast<std::uint8_t>(reading.value.size());
            for (std::size_t i = 0; i < reading.value.size(); ++i) line.bytes[i] = reading.value[i];
            return line;
        }
        cursor.endOfLine();
        cursor.printLine("Redo from start");
    }
}

}  // namespace pc
