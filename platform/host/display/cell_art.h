// SPDX-License-Identifier: GPL-3.0-or-later
// cell_art.h: how the terminal draws the adapter's cells: a title cell as its character or
// as braille dots of its pixels, and EGA colours as terminal colour numbers.
#pragma once

#include <array>

#include "platform/pc/adapter.h"
#include "platform/pc/palette.h"

namespace host {

// A title-mode cell (8x8 pixels) as two terminal columns.
struct TitleCellArt {
    std::array<char32_t, 2> glyphs;  // the character then a blank, or two braille characters
    int colour;                      // EGA colour index
};

// The cell's character when it holds one (a star under it does not show), else each half
// (4x8 pixels) as braille with a dot for each 2x2 block that has a lit pixel. A half with
// no dots is a blank.
TitleCellArt titleCellArt(const Adapter& adapter, int page, int row, int column);

// The same from the cell and the page's pixels (`width` a row), already at hand.
TitleCellArt titleCellArt(const Cell& cell, const std::uint8_t* pixels, int width, int row, int column);

// The braille character for a 4x8 block of the pixels starting at x, y; `colour` rises to
// the brightest lit pixel's.
char32_t brailleFor(const std::uint8_t* pixels, int width, int x, int y, int& colour);

// The nearest colour of the xterm 256-colour cube and grey ramp.
int nearestXterm256(Rgb rgb);
// The ANSI colour number (0-15) of an EGA colour index (whose bits are blue, green, red, bright).
constexpr int ansiColourOf(int ega) { return ((ega & 1) ? 4 : 0) | (ega & 2) | ((ega & 4) ? 1 : 0) | (ega & 8); }

}  // namespace host
