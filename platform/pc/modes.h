// SPDX-License-Identifier: GPL-3.0-or-later
// modes.h: the EGA modes every emulated or real PC of this program offers: their pixels,
// text cells and pages, and the text window the console prints in. Header-only, so that
// the DOS programs take it too.
#pragma once

#include <array>

#include "console/console.h"

namespace pc {

struct ModeGeometry {
    console::Mode mode;
    int width, height;  // pixels
    int columns, rows;  // text cells
    int cellHeight;     // pixel rows a cell (cells are 8 wide)
    int pageKilobytes;  // display memory a page takes, all planes
    int maxPages;       // what the BIOS offers at most
};

inline constexpr std::array<ModeGeometry, 3> GEOMETRIES = {{
    {console::Mode::Text, 640, 350, 80, 25, 14, 4, 8},
    {console::Mode::Title, 320, 200, 40, 25, 8, 32, 8},
    {console::Mode::Menu, 640, 350, 80, 25, 14, 128, 2},
}};

// The geometry of a mode; the text mode's for one this program does not use.
constexpr const ModeGeometry& geometryOf(console::Mode mode) {
    for (const ModeGeometry& g : GEOMETRIES)
        if (g.mode == mode) return g;
    return GEOMETRIES[0];
}

// The console's text window: rows 1-24 scroll; row 25 is left to the started programs.
inline constexpr int TEXT_WINDOW_ROWS = 24;

// The print rule: text longer than the rest of the row starts a new line first, unless the
// cursor is in column 1. `column` may be one past the last, when a wrap is pending.
constexpr bool printStartsNewLine(std::size_t length, int column, int columns) {
    return static_cast<int>(length) > columns - column + 1 && column != 1;
}

// The end-of-line rule: the next row, or the text window scrolls when the cursor is on its
// last row or below it.
struct LineEnd {
    int row;
    bool scrolls;
};
constexpr LineEnd lineEndFrom(int row) {
    return row >= TEXT_WINDOW_ROWS ? LineEnd{TEXT_WINDOW_ROWS, true} : LineEnd{row + 1, false};
}

}  // namespace pc
