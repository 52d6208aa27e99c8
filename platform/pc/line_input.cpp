// SPDX-License-Identifier: GPL-3.0-or-later
// line_input.cpp: reading a line at a prompt on the Linux PC: the shared editor, echoed
// on the screen after every key.
#include "console/line_editor.h"
#include "platform/host/machine.h"

namespace host {

namespace {

// The typed line on the screen, from where the prompt left the cursor, wrapping at the
// last column and scrolling the text window when it grows past row 24.
class LineEcho {
public:
    explicit LineEcho(Adapter& adapter) : adapter_(adapter) {
        if (adapter_.wrapPending()) adapter_.endOfLine();
        startRow_ = adapter_.cursorRow();
        startColumn_ = adapter_.cursorColumn();
    }

    void show(const console::LineEditor& editor) {
        const std::string_view text = editor.text();
        const int length = static_cast<int>(text.size());
        keepOnScreen(std::max({length, editor.cursor(), shown_}));
        for (int i = 0; i < std::max(length, shown_); ++i) {
            // A line feed typed into the line shows as a blank.
            const char c =
                i < length && text[static_cast<std::size_t>(i)] != '\n' ? text[static_cast<std::size_t>(i)] : ' ';
            place(i);
            adapter_.putCharacter(static_cast<std::uint8_t>(c));
        }
        shown_ = length;
        place(editor.cursor());
    }

    // Enter: the cursor to column 1 of the row after the line.
    void finish(const console::LineEditor& editor) {
        const int last = std::max(static_cast<int>(editor.text().size()) - 1, 0);
        (void)adapter_.moveCursor(rowOf(last), 1);
        adapter_.endOfLine();
    }

    // The cursor right after the typed text.
    void toEnd(const console::LineEditor& editor) {
        const int length = static_cast<int>(editor.text().size());
        keepOnScreen(length);
        place(length);
    }

private:
    int columns() const { return adapter_.geometry().columns; }
    int rowOf(int index) const { return startRow_ + (startColumn_ - 1 + index) / columns(); }
    void place(int index) { (void)adapter_.moveCursor(rowOf(index), (startColumn_ - 1 + index) % columns() + 1); }
    void keepOnScreen(int index) {
        while (rowOf(index) > Adapter::TEXT_WINDOW_ROWS && startRow_ > 1) {
            adapter_.scrollTextWindow();
            --startRow_;
        }
    }

    Adapter& adapter_;
    int startRow_ = 1;
    int startColumn_ = 1;
    int shown_ = 0;  // cells of the line drawn so far
};

}  // namespace

}  // namespace host

namespace console {

Line readLine(std::string_view prompt) {
    host::Machine& m = host::machine();
    host::Adapter& adapter = m.adapter;
    for (;;) {
        adapter.print(prompt);
        LineEditor editor;
        host::LineEcho echo(adapter);
        adapter.setCursorVisible(true);
        while (!editor.finished()) {
            const host::KeyWord word = m.waitForKeyWord();
            const EditKey key =
                word == host::CTRL_BREAK ? EditKey{EditAction::Break} : editKeyFor(host::keyFromWord(word));
            if (!editor.apply(key)) m.bell();
            if (editor.broken()) {
                m.keyboard.discardAll();
                echo.toEnd(editor);
                for (const char c : std::string_view("*Break*")) adapter.putCharacter(static_cast<std::uint8_t>(c));
                adapter.setCursorVisible(false);
                m.trace("break");
                host::endRunAfterReport("*Break*\n");
            }
            echo.show(editor);
        }
        echo.finish(editor);
        adapter.setCursorVisible(false);
        const Reading reading = readTypedLine(editor.text());
        if (reading.accepted) {
            Line line;
            line.length = static_cast<std::uint8_t>(reading.value.size());
            std::copy(reading.value.begin(), reading.value.end(), line.bytes.begin());
            return line;
        }
        adapter.endOfLine();
        adapter.printLine("Redo from start");
    }
}

}  // namespace console
