// SPDX-License-Identifier: GPL-3.0-or-later
// cell_art.cpp: title cells as characters or braille, and terminal colours.
#include "platform/host/display/cell_art.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// Braille dot bits by dot column and dot row (dots 1-3 and 7, then 4-6 and 8).
constexpr std::uint8_t DOT_BITS[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

}  // namespace

char32_t brailleFor(const std::uint8_t* pixels, int width, int x, int y, int& colour) {
    const auto at = [&](int px, int py) {
        return pixels + static_cast<std::size_t>(y + py) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x + px);
    };
    // Most of the sky is empty: a line of four pixels is looked at one by one only when lit.
    unsigned dots = 0;
    for (int py = 0; py < 8; ++py) {
        const std::uint8_t* line = at(0, py);
        std::uint32_t four;
        std::memcpy(&four, line, sizeof four);
        if (four == 0) continue;
        for (int px = 0; px < 4; ++px) {
            const std::uint8_t p = line[px];
            if (p == 0) continue;
            dots |= DOT_BITS[px / 2][py / 2];
            if (p > colour) colour = p;
        }
    }
    return dots == 0 ? U' ' : static_cast<char32_t>(0x2800 + dots);
}

TitleCellArt titleCellArt(const Cell& cell, const std::uint8_t* pixels, int width, int row, int column) {
    const bool hasCharacter =
        cell.state != CellState::Blank && cell.character != 0 && cell.character != 0x20 && cell.character != 0xFF;
    if (hasCharacter) return {{static_cast<char32_t>(cell.character), U' '}, cell.colour};
    // Both halves in one pass over the cell's eight lines, as brailleFor would make each:
    // a dark line (most of the sky) costs one test.
    TitleCellArt art{{U' ', U' '}, 0};
    const int x = (column - 1) * 8, y = (row - 1) * 8;
    std::array<unsigned, 2> dots{};
    for (int py = 0; py < 8; ++py) {
        const std::uint8_t* line =
            pixels + static_cast<std::size_t>(y + py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        std::uint64_t eight;
        std::memcpy(&eight, line, sizeof eight);
        if (eight == 0) continue;
        for (int px = 0; px < 8; ++px) {
            const std::uint8_t p = line[px];
            if (p == 0) continue;
            dots[static_cast<std::size_t>(px / 4)] |= DOT_BITS[px % 4 / 2][py / 2];
            if (p > art.colour) art.colour = p;
        }
    }
    for (std::size_t half = 0; half < 2; ++half)
        if (dots[half] != 0) art.glyphs[half] = static_cast<char32_t>(0x2800 + dots[half]);
    return art;
}

TitleCellArt titleCellArt(const Adapter& adapter, int page, int row, int column) {
    return titleCellArt(adapter.cell(page, row, column), adapter.pixels(page), adapter.geometry().width, row, column);
}

int nearestXterm256(Rgb rgb) {
    static constexpr int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    const auto nearestLevel = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(LEVELS[i] - v) < std::abs(LEVELS[best] - v)) best = i;
        return best;
    };
    const int r = nearestLevel(rgb.r), g = nearestLevel(rgb.g), b = nearestLevel(rgb.b);
    const auto distance = [&](int cr, int cg, int cb) {
        return (cr - rgb.r) * (cr - rgb.r) + (cg - rgb.g) * (cg - rgb.g) + (cb - rgb.b) * (cb - rgb.b);
    };
    int best = 16 + 36 * r + 6 * g + b;
    int bestDistance = distance(LEVELS[r], LEVELS[g], LEVELS[b]);
    for (int i = 0; i < 24; ++i) {
        const int grey = 8 + 10 * i;
        if (const int d = distance(grey, grey, grey); d < bestDistance) {
            bestDistance = d;
            best = 232 + i;
        }
    }
    return best;
}

}  // namespace host
