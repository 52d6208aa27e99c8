// SPDX-License-Identifier: GPL-3.0-or-later
// card.cpp: the title card's six lines, drawn afresh on the drawing page every frame.
#include <array>
#include <string_view>

#include "title/title.h"

namespace {

struct CardLine {
    int row;
    int column;
    std::string_view text;
};

// The last line's end of line scrolls the text window, so each line shows one row higher.
constexpr std::array<CardLine, 6> CARD_LINES = {{
    {5, 10, "TALVEK SOFTWARE PRESENTS"},
    {7, 14, "    CADENZO"},
    {8, 14, "     V1.1"},
    {9, 12, "BY: PERCIM TALVEK"},
    {10, 10, "A CD PLAYER FOR YOUR PC!"},
    {24, 3, "HIT ANY KEY TO CONTINUE, ESC TO EXIT."},
}};

constexpr int CARD_COLOUR = 1;

}  // namespace

void drawTitleCard() {
    console::enterMode(console::Mode::Title);
    console::setTextColour(CARD_COLOUR);
    for (const CardLine& line : CARD_LINES) {
        console::moveCursor(line.row, line.column);
        console::printLine(line.text);
    }
}
