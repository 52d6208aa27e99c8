// SPDX-License-Identifier: GPL-3.0-or-later
// page_text.cpp: the cells of a page, row by row, in UTF-8.
#include "platform/pc/page_text.h"

#include "common/utf8.h"
#include "platform/pc/cp437.h"

namespace host {

std::string pageText(const Adapter& adapter, int page) {
    const ModeGeometry& g = adapter.geometry();
    std::string text;
    for (int row = 1; row <= g.rows; ++row) {
        std::string line;
        for (int column = 1; column <= g.columns; ++column) {
            const Cell& cell = adapter.cell(page, row, column);
            const std::uint32_t u = cell.state == CellState::Blank ? 0x20 : CP437_TO_UNICODE[cell.character];
            // UTF-8, so the PC's own characters read as what they show.
            common::appendUtf8(line, u);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace host
