// SPDX-License-Identifier: GPL-3.0-or-later
// cursor_mark.h: where and in what colour the text cursor is drawn on the shown page, for
// the displays that draw it themselves (the window and the browser page).
#pragma once
#include <cstdint>

#include "platform/pc/adapter.h"

namespace host {

// The cursor's pixels: scan lines [top, bottom) of columns [left, left + 8), in an EGA colour.
struct CursorMark {
    int top, bottom, left;
    std::uint8_t colour;
};

// An underline on the cell's last scan lines but one, in the cell's text colour (the colour
// text would be written in, on a blank cell).
inline CursorMark cursorMark(const Adapter& adapter) {
    const int row = adapter.cursorRow(), column = adapter.cursorColumn();
    const Cell& cell = adapter.cell(adapter.shownPage(), row, column);
    const auto colour =
        static_cast<std::uint8_t>(cell.state == CellState::Blank ? adapter.textColour() : cell.colour & 15);
    const int h = adapter.geometry().cellHeight;
    return {(row - 1) * h + h - 3, (row - 1) * h + h - 1, (column - 1) * 8, colour};
}

}  // namespace host
