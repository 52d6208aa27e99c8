// SPDX-License-Identifier: GPL-3.0-or-later
// adapter.cpp: the emulated EGA adapter.
#include "platform/pc/adapter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/pc/font.h"

namespace host {

namespace {

using console::Mode;

// A glyph row's bits spread to eight bytes, 0xFF where the glyph is lit (leftmost bit first).
constexpr std::array<std::uint64_t, 256> makeRowMasks() {
    std::array<std::uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < 8; ++x)
            if (bits & (0x80 >> x)) masks[bits] |= std::uint64_t{0xFF} << (8 * x);
    return masks;
}
constexpr std::array<std::uint64_t, 256> ROW_MASKS = makeRowMasks();

}  // namespace

Adapter::Adapter(int videoMemoryKilobytes)
    : videoMemoryKilobytes_(videoMemoryKilobytes), geometry_(&geometryOf(Mode::Text)) {
    resetMode(Mode::Text);
}

bool Adapter::requestMode(Mode mode) {
    if (mode == geometry_->mode) return false;
    resetMode(mode);
    return true;
}

void Adapter::resetMode(Mode mode) {
    geometry_ = &geometryOf(mode);
    pageCount_ = std::clamp(videoMemoryKilobytes_ / geometry_->pageKilobytes, 1, geometry_->maxPages);
    // A mode change clears all of display memory, so the unused pages start blank too.
    pixels_.assign(static_cast<std::size_t>(pageCount_) * geometry_->width * geometry_->height, 0);
    cells_.assign(static_cast<std::size_t>(pageCount_) * geometry_->columns * geometry_->rows, Cell{});
    blankLines_.assign(static_cast<std::size_t>(pageCount_) * geometry_->height, 1);
    rowOrder_.resize(static_cast<std::size_t>(pageCount_) * geometry_->rows);
    for (int page = 0; page < pageCount_; ++page)
        for (int row = 0; row < geometry_->rows; ++row) rowOrder_[rowIndex(page, row)] = static_cast<std::uint8_t>(row);
    rowPixels_.assign(rowOrder_.size(), RowPixels::FromCells);
    drawPage_ = shownPage_ = 0;
    textColour_ = 15;
    cursorRow_ = cursorColumn_ = 1;
    ++shownVersion_;
}

Fault Adapter::selectPages(int drawPage, int shownPage) {
    if (drawPage < 0 || drawPage >= pageCount_ || shownPage < 0 || shownPage >= pageCount_)
        return Fault::IllegalFunctionCall;
    if (drawPage == drawPage_ && shownPage == shownPage_) return Fault::None;
    if (shownPage != shownPage_) ++shownVersion_;
    drawPage_ = drawPage;
    shownPage_ = shownPage;
    textColour_ = 15;
    return Fault::None;
}

Fault Adapter::copyPage(int fromPage, int toPage) {
    if (fromPage < 0 || fromPage >= pageCount_ || toPage < 0 || toPage >= pageCount_) return Fault::IllegalFunctionCall;
    if (fromPage == toPage) return Fault::None;
    // Row by row into the target's rows in order; rows still to be drawn stay so.
    const int cellHeight = geometry_->cellHeight;
    for (int row = 0; row < geometry_->rows; ++row) {
        const int from = storedRow(fromPage, row);
        rowOrder_[rowIndex(toPage, row)] = static_cast<std::uint8_t>(row);
        const RowPixels state = rowPixels_[rowIndex(fromPage, from)];
        rowPixels_[rowIndex(toPage, row)] = state;
        std::copy_n(storedCells(fromPage, from), geometry_->columns, storedCells(toPage, row));
        if (state == RowPixels::Drawn) copyLines(fromPage, from * cellHeight, toPage, row * cellHeight, cellHeight);
    }
    if (toPage == shownPage_) ++shownVersion_;
    return Fault::None;
}

void Adapter::plotPixel(float x, float y, int colour) {
    if (geometry_->mode == Mode::Text) return;
    // lrint rounds to nearest, ties to even, in the default rounding mode.
    const long px = std::lrint(x);
    const long py = std::lrint(y);
    if (px < 0 || px >= geometry_->width || py < 0 || py >= geometry_->height) return;
    const int cellHeight = geometry_->cellHeight;
    const int stored = storedRow(drawPage_, static_cast<int>(py) / cellHeight);
    drawRow(drawPage_, stored);
    const int line = stored * cellHeight + static_cast<int>(py) % cellHeight;
    std::uint8_t& target = pixels_[pageOffset(drawPage_) + static_cast<std::size_t>(line) * geometry_->width + px];
    const auto value = static_cast<std::uint8_t>(colour & 15);
    if (target == value) return;
    target = value;
    blankLines(drawPage_)[line] = 0;
    Cell& cell = storedCells(drawPage_, stored)[px / 8];
    if (cell.state == CellState::Text) cell.state = CellState::DrawnOver;
    drawingChanged();
}

Fault Adapter::moveCursor(int row, int column) {
    if (row < 1 || row > geometry_->rows || column < 1 || column > geometry_->columns)
        return Fault::IllegalFunctionCall;
    cursorRow_ = row;
    cursorColumn_ = column;
    return Fault::None;
}

void Adapter::clearScreen() {
    // Blank cells, and every row to be drawn from them: no pixel is touched until read.
    std::fill_n(storedCells(drawPage_, 0), geometry_->columns * geometry_->rows, Cell{});
    for (int row = 0; row < geometry_->rows; ++row) {
        rowOrder_[rowIndex(drawPage_, row)] = static_cast<std::uint8_t>(row);
        rowPixels_[rowIndex(drawPage_, row)] = RowPixels::FromCells;
    }
    cursorRow_ = cursorColumn_ = 1;
    drawingChanged();
}

void Adapter::print(std::string_view text) {
    if (pc::printStartsNewLine(text.size(), cursorColumn_, geometry_->columns)) endOfLine();
    for (const char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void Adapter::printLine(std::string_view text) {
    print(text);
    endOfLine();
}

void Adapter::endOfLine() {
    cursorColumn_ = 1;
    const pc::LineEnd next = pc::lineEndFrom(cursorRow_);
    if (next.scrolls) scrollTextWindow();
    cursorRow_ = next.row;
}

void Adapter::putCharacter(std::uint8_t character) {
    if (cursorColumn_ > geometry_->columns) endOfLine();
    const int stored = storedRow(drawPage_, cursorRow_ - 1);
    Cell& cell = storedCells(drawPage_, stored)[cursorColumn_ - 1];
    cell = Cell{character, textColour_, CellState::Text};
    // A row of text alone is drawn when it is read; one with drawing on it at once.
    if (rowPixels_[rowIndex(drawPage_, stored)] == RowPixels::Drawn)
        drawGlyph(drawPage_, stored, cursorColumn_ - 1, cell);
    ++cursorColumn_;
    drawingChanged();
}

void Adapter::drawGlyph(int page, int stored, int column, const Cell& cell) const {
    const int width = geometry_->width;
    const int cellHeight = geometry_->cellHeight;
    std::uint8_t* origin = storedPixels(page, stored) + static_cast<std::size_t>(column) * 8;
    std::uint8_t* blank = storedBlankLines(page, stored);
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * cell.colour;
    const std::uint8_t* rows = cellHeight == 8 ? FONT_8X8[cell.character].data() : FONT_8X14[cell.character].data();
    for (int y = 0; y < cellHeight; ++y) {
        const std::uint64_t row = ROW_MASKS[rows[y]] & ink;
        std::memcpy(origin + static_cast<std::size_t>(y) * width, &row, sizeof row);
        if (row) blank[y] = 0;
    }
}

void Adapter::drawRow(int page, int stored) const {
    RowPixels& state = rowPixels_[rowIndex(page, stored)];
    if (state == RowPixels::Drawn) return;
    state = RowPixels::Drawn;
    const int width = geometry_->width;
    const int cellHeight = geometry_->cellHeight;
    const Cell* cells = storedCells(page, stored);
    std::uint8_t* blank = storedBlankLines(page, stored);
    // Lines not known to be blank are cleared first; the glyphs then mark those they light.
    std::uint8_t* pixels = storedPixels(page, stored);
    for (int y = 0; y < cellHeight; ++y) {
        if (blank[y]) continue;
        std::memset(pixels + static_cast<std::size_t>(y) * width, 0, static_cast<std::size_t>(width));
        blank[y] = 1;
    }
    for (int column = 0; column < geometry_->columns; ++column)
        if (cells[column].state != CellState::Blank) drawGlyph(page, stored, column, cells[column]);
}

void Adapter::putInOrder(int page) const {
    for (int stored = 0; stored < geometry_->rows; ++stored) drawRow(page, stored);
    std::uint8_t* order = &rowOrder_[rowIndex(page, 0)];
    const int rows = geometry_->rows;
    bool inOrder = true;
    for (int row = 0; row < rows; ++row) inOrder = inOrder && order[row] == row;
    if (inOrder) return;
    // Follow each cycle of the ring: text row n takes stored row order[n]'s contents.
    const int cellHeight = geometry_->cellHeight;
    const std::size_t rowBytes = static_cast<std::size_t>(cellHeight) * geometry_->width;
    const int columns = geometry_->columns;
    std::vector<std::uint8_t> savedPixels(rowBytes), savedBlank(static_cast<std::size_t>(cellHeight));
    std::vector<Cell> savedCells(static_cast<std::size_t>(columns));
    const auto move = [&](int from, int to) {
        std::memcpy(storedPixels(page, to), storedPixels(page, from), rowBytes);
        std::copy_n(storedCells(page, from), columns, storedCells(page, to));
        std::copy_n(storedBlankLines(page, from), cellHeight, storedBlankLines(page, to));
    };
    // A row put in place is marked so in the order itself: order[n] == n.
    for (int start = 0; start < rows; ++start) {
        if (order[start] == start) continue;
        std::memcpy(savedPixels.data(), storedPixels(page, start), rowBytes);
        std::copy_n(storedCells(page, start), columns, savedCells.begin());
        std::copy_n(storedBlankLines(page, start), cellHeight, savedBlank.begin());
        int row = start;
        while (order[row] != start) {
            const int from = order[row];
            move(from, row);
            order[row] = static_cast<std::uint8_t>(row);
            row = from;
        }
        std::memcpy(storedPixels(page, row), savedPixels.data(), rowBytes);
        std::copy_n(savedCells.begin(), columns, storedCells(page, row));
        std::copy_n(savedBlank.begin(), cellHeight, storedBlankLines(page, row));
        order[row] = static_cast<std::uint8_t>(row);
    }
}

const std::uint8_t* Adapter::pixels(int page) const {
    putInOrder(page);
    return &pixels_[pageOffset(page)];
}

const Cell* Adapter::cells(int page) const {
    putInOrder(page);
    return &cells_[cellOffset(page)];
}

std::uint8_t Adapter::pixel(int page, int x, int y) const {
    const int cellHeight = geometry_->cellHeight;
    const int stored = storedRow(page, y / cellHeight);
    drawRow(page, stored);
    return storedPixels(page, stored)[static_cast<std::size_t>(y % cellHeight) * geometry_->width + x];
}

void Adapter::scrollTextWindow() { scrollRows(TEXT_WINDOW_ROWS); }

void Adapter::copyLines(int fromPage, int from, int toPage, int to, int count) {
    const std::size_t width = static_cast<std::size_t>(geometry_->width);
    const std::uint8_t* sourceBlank = blankLines(fromPage) + from;
    std::uint8_t* targetBlank = blankLines(toPage) + to;
    const std::uint8_t* source = &pixels_[pageOffset(fromPage) + width * static_cast<std::size_t>(from)];
    std::uint8_t* target = &pixels_[pageOffset(toPage) + width * static_cast<std::size_t>(to)];
    // Runs of lines at once: drawn ones are moved, blank ones cleared where not blank already.
    for (int i = 0; i < count;) {
        const std::uint8_t blank = sourceBlank[i];
        int end = i;
        while (end < count && sourceBlank[end] == blank) ++end;
        if (blank) {
            for (int k = i; k < end;) {
                if (targetBlank[k]) {
                    ++k;
                    continue;
                }
                int stop = k;
                while (stop < end && !targetBlank[stop]) targetBlank[stop++] = 1;
                std::memset(target + width * static_cast<std::size_t>(k), 0,
                            width * static_cast<std::size_t>(stop - k));
                k = stop;
            }
        } else {
            std::memmove(target + width * static_cast<std::size_t>(i), source + width * static_cast<std::size_t>(i),
                         width * static_cast<std::size_t>(end - i));
            std::fill(targetBlank + i, targetBlank + end, std::uint8_t{0});
        }
        i = end;
    }
}

void Adapter::scrollRows(int rows) {
    // The ring turns: the top row's storage comes in at the bottom, blank, to be drawn.
    std::uint8_t* order = &rowOrder_[rowIndex(drawPage_, 0)];
    const std::uint8_t top = order[0];
    std::memmove(order, order + 1, static_cast<std::size_t>(rows - 1));
    order[rows - 1] = top;
    std::fill_n(storedCells(drawPage_, top), geometry_->columns, Cell{});
    rowPixels_[rowIndex(drawPage_, top)] = RowPixels::FromCells;
    drawingChanged();
}

void Adapter::teletypeLineFeed() {
    if (cursorRow_ >= geometry_->rows) scrollRows(geometry_->rows);
    else ++cursorRow_;
}

void Adapter::teletype(std::uint8_t byte) {
    const int columns = geometry_->columns;
    if (cursorColumn_ > columns) cursorColumn_ = columns;  // no pending wrap on the teletype
    switch (byte) {
    case '\r': cursorColumn_ = 1; return;
    case '\n': teletypeLineFeed(); return;
    case '\b':
        if (cursorColumn_ > 1) --cursorColumn_;
        return;
    case '\t': {
        const int next = std::min(((cursorColumn_ - 1) / 8 + 1) * 8 + 1, columns + 1);
        for (int blanks = next - cursorColumn_; blanks > 0; --blanks) teletype(' ');
        return;
    }
    default: break;
    }
    teletypeGlyph(byte);
}

void Adapter::teletypeGlyph(std::uint8_t byte) {
    const int columns = geometry_->columns;
    if (cursorColumn_ > columns) cursorColumn_ = columns;
    const int row = cursorRow_, column = cursorColumn_;
    putCharacter(byte);
    cursorRow_ = row;
    cursorColumn_ = column + 1;
    if (cursorColumn_ > columns) {
        cursorColumn_ = 1;
        teletypeLineFeed();
    }
}

}  // namespace host
