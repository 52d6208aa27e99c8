// SPDX-License-Identifier: GPL-3.0-or-later
// screen.h: the EGA display under DOS: modes through the BIOS, pages, pixels and text
// cells drawn straight into display memory, and the text cursor of the console services.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "platform/pc/modes.h"

namespace dos {

// A mode's geometry, and how its pages lie in display memory.
struct Geometry : pc::ModeGeometry {
    std::uint16_t bytesPerLine;  // in each colour plane
    std::uint16_t pageStride;    // bytes a page takes in each plane
};

using pc::TEXT_WINDOW_ROWS;

// Records the display of the start: mode, text rows, shown page; finds the fonts.
void startScreen();
// Back to the start's display by a full mode change.
void restoreStartScreen();

// False when the adapter does not take the mode.
bool setMode(console::Mode mode);
console::Mode currentMode();
const Geometry& geometry();
int drawPage();
int shownPage();
int pageCount();

bool selectPages(int draw, int shown);
bool copyPage(int from, int to);
void plotPixel(float x, float y, int colour);
void setTextColour(int colour);
bool moveCursor(int row, int column);
int cursorRow();
int cursorColumn();
bool wrapPending();
void clearScreen();
void print(std::string_view text);
void printLine(std::string_view text);
void endOfLine();
void putCharacter(std::uint8_t character);
void scrollTextWindow();

// The BIOS cursor of the shown page follows ours while another program prints, and ours
// takes up where it left off.
void handCursorToBios();
void takeCursorFromBios();

// The frame-hash test build reads the shown page, plane by plane.
std::uint32_t shownPageHash();

}  // namespace dos
