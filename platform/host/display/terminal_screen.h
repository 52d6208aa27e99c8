// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_screen.h: drawing 80x25 cells on a terminal: only the cells that changed,
// a colour change only where a character's colour really changes (the background stays
// black), the shortest cursor moves, and the whole frame as one buffer for one write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TerminalCell {
    char32_t glyph = U' ';
    std::uint8_t colour = 7;  // EGA colour index of the character (a blank shows none)
    bool operator==(const TerminalCell&) const = default;
};

// The bytes that do things on this terminal, from its terminfo entry.
struct TerminalStrings {
    int rows = 25, columns = 80;
    std::vector<std::string> cursorTo;    // row * columns + column (from 0): moves the cursor there
    std::vector<std::string> right;       // [n]: moves the cursor n columns right (empty: cannot)
    std::array<std::string, 16> colours;  // draws characters in EGA colour i on the black background
    std::string clear;                    // the background colour, then the screen cleared
    std::string showCursor, hideCursor;
    bool lastCellScrolls = false;  // writing the bottom-right cell scrolls the screen
};

class TerminalScreen {
public:
    explicit TerminalScreen(TerminalStrings strings);

    // Appends to `out` what makes the terminal show `cells` (rows x columns, row-major) and
    // the cursor. The first frame, and the first after invalidate(), draws every cell.
    void frame(const std::vector<TerminalCell>& cells, int cursorRow, int cursorColumn, bool cursorVisible,
               std::string& out);
    // The same when only the cells whose bits are set in `changed` (a bit for each cell in
    // row-major order, 64 a word) may differ from the cells of the last frame.
    void frame(const std::vector<TerminalCell>& cells, const std::vector<std::uint64_t>& changed, int cursorRow,
               int cursorColumn, bool cursorVisible, std::string& out);
    // What the terminal shows is not known (it was resized, or something else wrote on it).
    void invalidate() { known_ = false; }
    const TerminalStrings& strings() const { return strings_; }

private:
    // Where `shown_` is not known, clears the terminal and forgets the cursor; true then.
    bool start(std::string& out);
    void drawCell(int row, int column, const TerminalCell& want, std::string& out);
    void finish(int cursorRow, int cursorColumn, bool cursorVisible, std::string& out);
    void moveTo(int row, int column, std::string& out);

    TerminalStrings strings_;
    std::vector<TerminalCell> shown_;
    bool known_ = false;
    int row_ = -1, column_ = -1;  // where the terminal's cursor is; -1: not known
    int colour_ = -1;             // the colour in force; -1: not known
    int cursorShown_ = -1;
};

}  // namespace host
