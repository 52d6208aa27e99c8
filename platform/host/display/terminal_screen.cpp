// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_screen.cpp: the cell diff and the bytes of a frame.
#include "platform/host/display/terminal_screen.h"

#include <bit>

#include "common/utf8.h"

namespace host {

namespace {

// Where a cell is in a row-major grid `columns` wide.
std::size_t indexOf(int row, int column, int columns) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
}

std::size_t utf8Size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Cells closer than this after the cursor on its row may be written again instead of moved over.
constexpr int LONGEST_REWRITE = 8;

}  // namespace

TerminalScreen::TerminalScreen(TerminalStrings strings) : strings_(std::move(strings)) {}

void TerminalScreen::moveTo(int row, int column, std::string& out) {
    if (row == row_ && column == column_) return;
    const std::string& absolute = strings_.cursorTo[indexOf(row, column, strings_.columns)];
    if (row == row_ && column > column_ && column_ >= 0) {
        const int gap = column - column_;
        // Writing the cells in between again costs their bytes, when they need no colour change.
        std::size_t rewrite = 0;
        bool canRewrite = gap <= LONGEST_REWRITE;
        for (int c = column_; canRewrite && c < column; ++c) {
            const TerminalCell& cell = shown_[indexOf(row, c, strings_.columns)];
            if (cell.glyph != U' ' && cell.colour != colour_) canRewrite = false;
            rewrite += utf8Size(cell.glyph);
        }
        const std::string* relative = static_cast<std::size_t>(gap) < strings_.right.size() &&
                                              !strings_.right[static_cast<std::size_t>(gap)].empty()
                                          ? &strings_.right[static_cast<std::size_t>(gap)]
                                          : nullptr;
        const std::size_t best = std::min(absolute.size(), relative ? relative->size() : absolute.size());
        if (canRewrite && rewrite <= best) {
            for (int c = column_; c < column; ++c)
                common::appendUtf8(out, shown_[indexOf(row, c, strings_.columns)].glyph);
            column_ = column;
            return;
        }
        if (relative && relative->size() < absolute.size()) {
            out += *relative;
            column_ = column;
            return;
        }
    }
    out += absolute;
    row_ = row;
    column_ = column;
}

bool TerminalScreen::start(std::string& out) {
    const std::size_t count = indexOf(strings_.rows, 0, strings_.columns);
    if (known_ && shown_.size() == count) return false;
    out += strings_.clear;
    // After a clear every cell is a blank on the background.
    shown_.assign(count, TerminalCell{U' ', 0});
    row_ = column_ = -1;
    colour_ = -1;
    cursorShown_ = -1;
    known_ = true;
    return true;
}

void TerminalScreen::drawCell(int row, int column, const TerminalCell& want, std::string& out) {
    const int rows = strings_.rows, columns = strings_.columns;
    TerminalCell& shown = shown_[indexOf(row, column, columns)];
    // A blank shows only the background: its colour does not matter.
    if (want.glyph == shown.glyph && (want.glyph == U' ' || want.colour == shown.colour)) return;
    if (strings_.lastCellScrolls && row == rows - 1 && column == columns - 1) return;
    moveTo(row, column, out);
    if (want.glyph != U' ' && want.colour != colour_) {
        out += strings_.colours[want.colour & 15];
        colour_ = want.colour & 15;
    }
    common::appendUtf8(out, want.glyph);
    shown = want;
    if (want.glyph == U' ') shown.colour = static_cast<std::uint8_t>(colour_ < 0 ? 0 : colour_);
    if (++column_ >= columns) row_ = column_ = -1;  // at the margin: where it is depends on the terminal
}

void TerminalScreen::finish(int cursorRow, int cursorColumn, bool cursorVisible, std::string& out) {
    const int visible = cursorVisible ? 1 : 0;
    if (visible) moveTo(cursorRow, cursorColumn, out);
    if (visible != cursorShown_) out += visible ? strings_.showCursor : strings_.hideCursor;
    cursorShown_ = visible;
}

void TerminalScreen::frame(const std::vector<TerminalCell>& cells, int cursorRow, int cursorColumn, bool cursorVisible,
                           std::string& out) {
    start(out);
    for (int row = 0; row < strings_.rows; ++row)
        for (int column = 0; column < strings_.columns; ++column)
            drawCell(row, column, cells[indexOf(row, column, strings_.columns)], out);
    finish(cursorRow, cursorColumn, cursorVisible, out);
}

void TerminalScreen::frame(const std::vector<TerminalCell>& cells, const std::vector<std::uint64_t>& changed,
                           int cursorRow, int cursorColumn, bool cursorVisible, std::string& out) {
    // After a clear every cell is looked at; else the cells in the order of a whole frame,
    // so the bytes are a whole frame's.
    if (start(out)) {
        frame(cells, cursorRow, cursorColumn, cursorVisible, out);
        return;
    }
    const std::size_t count = indexOf(strings_.rows, 0, strings_.columns);
    const auto columns = static_cast<std::size_t>(strings_.columns);
    for (std::size_t word = 0; word < changed.size() && word * 64 < count; ++word)
        for (std::uint64_t bits = changed[word]; bits != 0; bits &= bits - 1) {
            const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (at >= count) break;
            drawCell(static_cast<int>(at / columns), static_cast<int>(at % columns), cells[at], out);
        }
    finish(cursorRow, cursorColumn, cursorVisible, out);
}

}  // namespace host
