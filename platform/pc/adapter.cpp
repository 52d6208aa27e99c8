// SPDX-License-Identifier: GPL-3.0-or-later
// adapter.cpp: the emulated EGA adapter.
#include "platform/pc/adapter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// A page's rows in order: text row n in stored row n.
constexpr std::array<std::uint8_t, 256> makeInOrder() {
    std::array<std::uint8_t, 256> order{};
    for (int row = 0; row < 256; ++row) order[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(row);
    return order;
}
constexpr std::array<std::uint8_t, 256> IN_ORDER = makeInOrder();

// The plot finds a glyph's row as font + character * cell height + line.
static_assert(sizeof(FONT_8X8) == 256 * 8 && sizeof(FONT_8X14) == 256 * 14);

// Every mode's lines, rows and pages fit the plot's table and the page bits.
constexpr bool everyModeFits() {
    for (const pc::ModeGeometry& g : pc::GEOMETRIES)
        if (g.height > 350 || g.rows > 255 || g.cellHeight * g.width > 65535 || g.maxPages > 31) return false;
    return true;
}
static_assert(everyModeFits());
static_assert(sizeof(Cell) == 3 && std::is_trivially_copyable_v<Cell> && offsetof(Cell, character) == 0 &&
              offsetof(Cell, colour) == 1 && offsetof(Cell, state) == 2);
static_assert(Cell{}.character == 0 && Cell{}.colour == 0 && static_cast<int>(Cell{}.state) == 0,
              "a blank cell is all bytes 0, so a clear is a memset");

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
    // A mode change clears all of display memory: every row is blank cells, to be drawn
    // from them, so no pixel needs clearing until a row is drawn.
    const std::size_t cellCount = static_cast<std::size_t>(pageCount_) * geometry_->columns * geometry_->rows;
    if (cellRoom_ < cellCount) {
        cells_ = cellMemory(cellCount);
        renderedCells_ = cellMemory(cellCount);
        cellRoom_ = cellCount;
    }
    std::memset(static_cast<void*>(cells_.get()), 0, cellCount * sizeof(Cell));  // blank: all bytes 0
    const std::size_t rows = static_cast<std::size_t>(pageCount_) * geometry_->rows;
    rowOrder_.resize(rows);
    for (int page = 0; page < pageCount_; ++page)
        for (int row = 0; row < geometry_->rows; ++row) rowOrder_[rowIndex(page, row)] = static_cast<std::uint8_t>(row);
    storedRows_.assign(rows, StoredRow{});
    renderedRows_.assign(rows, Rendered{});
    // (Not make_unique_for_overwrite, which the browser build's C++ library lacks: the same
    // memory left as it comes.)
    if (overlayRows_ < rows) {
        overlay_.reset(new std::uint32_t[rows * OVERLAY_LIMIT]);
        renderedOverlay_.reset(new std::uint32_t[rows * OVERLAY_LIMIT]);
        overlayRows_ = rows;
    }
    // Pixel memory of the old mode is kept where a page of the new one fits in it.
    pagePixels_.resize(static_cast<std::size_t>(pageCount_));
    for (PageMemory& memory : pagePixels_)
        if (memory.size < pageBytes()) memory = PageMemory{};
    drawPage_ = shownPage_ = 0;
    textColour_ = 15;
    cursorRow_ = cursorColumn_ = 1;
    blankPages_ = (1U << pageCount_) - 1;
    const ModeGeometry& g = *geometry_;
    const bool plots = g.mode != Mode::Text;
    plotWidth_ = plots ? static_cast<unsigned long>(g.width) : 0;
    plotHeight_ = plots ? static_cast<unsigned long>(g.height) : 0;
    plotColumns_ = g.columns;
    plotCellHeight_ = g.cellHeight;
    font_ = g.cellHeight == 8 ? reinterpret_cast<const std::uint8_t*>(FONT_8X8.data())
                              : reinterpret_cast<const std::uint8_t*>(FONT_8X14.data());
    for (int y = 0; y < g.height; ++y)
        lines_[static_cast<std::size_t>(y)] =
            LinePlace{static_cast<std::uint16_t>(y % g.cellHeight * g.width),
                      static_cast<std::uint8_t>(y / g.cellHeight), static_cast<std::uint8_t>(y % g.cellHeight)};
    aimAtDrawPage();
    ++shownVersion_;
}

void Adapter::aimAtDrawPage() {
    const std::size_t first = rowIndex(drawPage_, 0);
    drawOrder_ = &rowOrder_[first];
    drawRows_ = &storedRows_[first];
    drawCells_ = &cells_[cellOffset(drawPage_)];
    drawOverlay_ = overlay(first);
}

std::uint8_t* Adapter::storedPixels(int page, int stored) const {
    PageMemory& memory = pagePixels_[static_cast<std::size_t>(page)];
    if (!memory.bytes) {
        memory.bytes.reset(new std::uint8_t[pageBytes()]);
        memory.size = pageBytes();
    }
    return memory.bytes.get() + static_cast<std::size_t>(stored) * rowBytes();
}

Fault Adapter::selectPages(int drawPage, int shownPage) {
    if (drawPage < 0 || drawPage >= pageCount_ || shownPage < 0 || shownPage >= pageCount_)
        return Fault::IllegalFunctionCall;
    if (drawPage == drawPage_ && shownPage == shownPage_) return Fault::None;
    if (shownPage != shownPage_) ++shownVersion_;
    drawPage_ = drawPage;
    shownPage_ = shownPage;
    textColour_ = 15;
    aimAtDrawPage();
    return Fault::None;
}

Fault Adapter::copyPage(int fromPage, int toPage) {
    if (fromPage < 0 || fromPage >= pageCount_ || toPage < 0 || toPage >= pageCount_) return Fault::IllegalFunctionCall;
    if (fromPage == toPage) return Fault::None;
    if (toPage == shownPage_) ++shownVersion_;
    const int rows = geometry_->rows;
    const std::size_t columns = static_cast<std::size_t>(geometry_->columns);
    if (blankPages_ >> fromPage & 1) {
        // As a clear: blank cells (all zero bytes) where any were written, every row to be
        // drawn from them.
        StoredRow* target = &storedRows_[rowIndex(toPage, 0)];
        for (int row = 0; row < rows; ++row) {
            if (target[row].written)
                std::memset(static_cast<void*>(storedCells(toPage, row)), 0, columns * sizeof(Cell));
            target[row] = StoredRow{};
        }
        std::memcpy(&rowOrder_[rowIndex(toPage, 0)], IN_ORDER.data(), static_cast<std::size_t>(rows));
        blankPages_ |= 1U << toPage;
        return Fault::None;
    }
    blankPages_ &= ~(1U << toPage);
    // Into the target's rows in order. A row still to be drawn moves as its cells and the
    // pixels over them; the cells of runs of rows stored in order move at once.
    const std::uint8_t* order = &rowOrder_[rowIndex(fromPage, 0)];
    const StoredRow* sourceRows = &storedRows_[rowIndex(fromPage, 0)];
    StoredRow* targetRows = &storedRows_[rowIndex(toPage, 0)];
    const std::size_t rowCells = columns * sizeof(Cell);
    int runStart = 0;
    for (int row = 0; row < rows; ++row) {
        const int from = order[row];
        targetRows[row] = sourceRows[from];
        if (row + 1 < rows && order[row + 1] == from + 1) continue;
        const int runFrom = order[runStart];
        std::memcpy(storedCells(toPage, runStart), storedCells(fromPage, runFrom),
                    rowCells * static_cast<std::size_t>(row + 1 - runStart));
        runStart = row + 1;
    }
    // Then what each row holds besides its cells: its overlay, or its drawn pixels.
    const std::uint32_t* sourceOverlay = overlay(rowIndex(fromPage, 0));
    std::uint32_t* targetOverlay = overlay(rowIndex(toPage, 0));
    for (int row = 0; row < rows; ++row) {
        const StoredRow& target = targetRows[row];
        const int from = order[row];
        if (target.pixels == RowPixels::Drawn) {
            std::memcpy(storedPixels(toPage, row), storedPixels(fromPage, from), rowBytes());
            renderedRows_[rowIndex(toPage, row)].valid = false;
        } else {
            // Four entries at a time, the first four whatever the count: an overlay has room
            // for a whole last four, and a copy that need not ask costs less than asking.
            const std::uint32_t* in = sourceOverlay + static_cast<std::size_t>(from) * OVERLAY_LIMIT;
            std::uint32_t* out = targetOverlay + static_cast<std::size_t>(row) * OVERLAY_LIMIT;
            std::memcpy(out, in, 4 * sizeof *in);
            for (int i = 4; i < target.overCount; i += 4) std::memcpy(out + i, in + i, 4 * sizeof *in);
        }
    }
    std::memcpy(&rowOrder_[rowIndex(toPage, 0)], IN_ORDER.data(), static_cast<std::size_t>(rows));
    return Fault::None;
}

std::uint8_t Adapter::glyphPixel(const Cell& cell, int line, int x) const {
    if (cell.state == CellState::Blank) return 0;
    const std::uint8_t bits =
        geometry_->cellHeight == 8 ? FONT_8X8[cell.character][line] : FONT_8X14[cell.character][line];
    return (bits & (0x80 >> x)) ? cell.colour : 0;
}

std::uint8_t Adapter::pendingPixel(int page, int stored, int offset) const {
    const std::size_t row = rowIndex(page, stored);
    const std::uint32_t* over = overlay(row);
    for (int i = 0, n = storedRows_[row].overCount; i < n; ++i)
        if (static_cast<int>(over[i] >> 8) == offset) return static_cast<std::uint8_t>(over[i] & 0xFF);
    const int x = offset % geometry_->width;
    return glyphPixel(storedCells(page, stored)[x / 8], offset / geometry_->width, x % 8);
}

void Adapter::plotPixel(float x, float y, int colour) {
    // Everything the plot needs is read before it stores a byte: stores of bytes may alias
    // any of it.
    // lrint rounds to nearest, ties to even, in the default rounding mode.
    const long px = std::lrint(x);
    const long py = std::lrint(y);
    if (static_cast<unsigned long>(px) >= plotWidth_ || static_cast<unsigned long>(py) >= plotHeight_) return;
    const LinePlace place = lines_[static_cast<std::size_t>(py)];
    const int stored = drawOrder_[place.textRow];
    StoredRow& info = drawRows_[stored];
    const int offset = place.offset + static_cast<int>(px);
    const auto value = static_cast<std::uint8_t>(colour & 15);
    const std::uint64_t bit = pixelBit(offset);
    // A drawn or full row has every bit set: one test sends it the long way.
    if (info.overPixels & bit) {
        plotAmongOthers(stored, static_cast<int>(px), place.line, offset, value);
        return;
    }
    // No pixel is drawn over this one yet: one that differs from its cell's glyph is kept.
    Cell& cell = drawCells_[stored * plotColumns_ + (static_cast<int>(px) >> 3)];
    const Cell under = cell;
    std::uint8_t drawn = 0;
    if (under.state != CellState::Blank && (font_[under.character * plotCellHeight_ + place.line] & (0x80 >> (px & 7))))
        drawn = under.colour;
    if (value == drawn) return;
    const int n = info.overCount;
    drawOverlay_[static_cast<std::size_t>(stored) * OVERLAY_LIMIT + static_cast<std::size_t>(n)] =
        static_cast<std::uint32_t>(offset) << 8 | value;
    info.overCount = static_cast<std::uint8_t>(n + 1);
    info.overPixels |= n + 1 == OVERLAY_LIMIT ? ALL_PIXELS : bit;
    if (under.state == CellState::Text) cell.state = CellState::DrawnOver;
    drawingChanged();
}

void Adapter::plotAmongOthers(int stored, int x, int line, int offset, std::uint8_t value) {
    StoredRow& info = drawRows_[stored];
    const int n = info.overCount;
    if (info.pixels == RowPixels::Drawn || n == OVERLAY_LIMIT) {
        plotOnPixels(drawPage_, stored, x, offset, value);
        return;
    }
    // Kept beside the cells: an entry for each pixel that differs from what they draw.
    const int column = x >> 3;
    Cell& cell = drawCells_[stored * plotColumns_ + column];
    const Cell under = cell;
    std::uint32_t* over = drawOverlay_ + static_cast<std::size_t>(stored) * OVERLAY_LIMIT;
    // The free entry past the last (the row is not full) stops the search.
    over[n] = static_cast<std::uint32_t>(offset) << 8;
    int found = 0;
    while (static_cast<int>(over[found] >> 8) != offset) ++found;
    std::uint8_t drawn = 0;
    if (under.state != CellState::Blank && (font_[under.character * plotCellHeight_ + line] & (0x80 >> (x & 7))))
        drawn = under.colour;
    const std::uint8_t before = found < n ? static_cast<std::uint8_t>(over[found] & 0xFF) : drawn;
    if (before == value) return;
    if (value == drawn) {
        over[found] = over[n - 1];
        info.overCount = static_cast<std::uint8_t>(n - 1);
    } else if (found < n) {
        over[found] = static_cast<std::uint32_t>(offset) << 8 | value;
    } else {
        over[n] = static_cast<std::uint32_t>(offset) << 8 | value;
        info.overCount = static_cast<std::uint8_t>(n + 1);
        info.overPixels |= n + 1 == OVERLAY_LIMIT ? ALL_PIXELS : pixelBit(offset);
    }
    if (under.state == CellState::Text) cell.state = CellState::DrawnOver;
    drawingChanged();
}

void Adapter::plotOnPixels(int page, int stored, int x, int offset, std::uint8_t value) {
    drawRow(page, stored);
    std::uint8_t& target = storedPixels(page, stored)[offset];
    if (target == value) return;
    target = value;
    renderedRows_[rowIndex(page, stored)].valid = false;
    Cell& cell = storedCells(page, stored)[x / 8];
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
        storedRows_[rowIndex(drawPage_, row)] = StoredRow{};
    }
    cursorRow_ = cursorColumn_ = 1;
    drawingChanged();
    blankPages_ |= 1U << drawPage_;
}

void Adapter::print(std::string_view text) {
    const int columns = geometry_->columns;
    if (pc::printStartsNewLine(text.size(), cursorColumn_, columns)) endOfLine();
    // Each run that fits in the cursor's row at once, as putCharacter would write it.
    while (!text.empty()) {
        if (cursorColumn_ > columns) endOfLine();
        const auto run = std::min(text.size(), static_cast<std::size_t>(columns - cursorColumn_ + 1));
        putRun(text.substr(0, run));
        text.remove_prefix(run);
    }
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
    const char c = static_cast<char>(character);
    putRun(std::string_view(&c, 1));
}

void Adapter::putRun(std::string_view text) {
    const int page = drawPage_;
    const int stored = storedRow(page, cursorRow_ - 1);
    const int first = cursorColumn_ - 1;
    const int last = first + static_cast<int>(text.size());
    const auto colour = textColour_;
    const std::size_t row = rowIndex(page, stored);
    Cell* cells = storedCells(page, stored);
    storedRows_[row].written = true;
    // A cell is three bytes: each but the last is written as four, the fourth overwritten
    // by the next cell's.
    const std::uint32_t rest = std::uint32_t{colour} << 8 | static_cast<std::uint32_t>(CellState::Text) << 16;
    auto* bytes = reinterpret_cast<unsigned char*>(cells + first);
    std::size_t put = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; put + 1 < text.size(); ++put) {
            const std::uint32_t cell = static_cast<unsigned char>(text[put]) | rest;
            std::memcpy(bytes + 3 * put, &cell, sizeof cell);
        }
    for (; put + 1 < text.size(); ++put)
        cells[first + static_cast<int>(put)] = Cell{static_cast<std::uint8_t>(text[put]), colour, CellState::Text};
    if (!text.empty()) cells[last - 1] = Cell{static_cast<std::uint8_t>(text.back()), colour, CellState::Text};
    // A row still to be drawn takes the cells as they are; each cell, opaque, hides the
    // pixels drawn over it before. A drawn row gets the glyphs at once.
    if (storedRows_[row].pixels == RowPixels::Drawn) {
        for (int column = first; column < last; ++column) drawGlyph(page, stored, column, cells[column]);
        renderedRows_[row].valid = false;
    } else if (const int n = storedRows_[row].overCount) {
        std::uint32_t* over = overlay(row);
        const int width = geometry_->width;
        int kept = 0;
        std::uint64_t keptPixels = 0;
        for (int i = 0; i < n; ++i) {
            const int offset = static_cast<int>(over[i] >> 8);
            const int column = offset % width / 8;
            if (column >= first && column < last) continue;
            over[kept++] = over[i];
            keptPixels |= pixelBit(offset);
        }
        storedRows_[row].overCount = static_cast<std::uint8_t>(kept);
        storedRows_[row].overPixels = kept == OVERLAY_LIMIT ? ALL_PIXELS : keptPixels;
    }
    cursorColumn_ = last + 1;
    drawingChanged();
}

void Adapter::drawGlyph(int page, int stored, int column, const Cell& cell) const {
    const int width = geometry_->width;
    const int cellHeight = geometry_->cellHeight;
    std::uint8_t* origin = storedPixels(page, stored) + static_cast<std::size_t>(column) * 8;
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * cell.colour;
    const std::uint8_t* rows = cellHeight == 8 ? FONT_8X8[cell.character].data() : FONT_8X14[cell.character].data();
    for (int y = 0; y < cellHeight; ++y) {
        const std::uint64_t row = ROW_MASKS[rows[y]] & ink;
        std::memcpy(origin + static_cast<std::size_t>(y) * width, &row, sizeof row);
    }
}

void Adapter::drawRow(int page, int stored) const {
    const std::size_t row = rowIndex(page, stored);
    StoredRow& info = storedRows_[row];
    if (info.pixels == RowPixels::Drawn) return;
    info.pixels = RowPixels::Drawn;
    const int columns = geometry_->columns;
    const Cell* cells = storedCells(page, stored);
    std::uint8_t* pixels = storedPixels(page, stored);
    Rendered& rendered = renderedRows_[row];
    Cell* renderedCells = &renderedCells_[row * static_cast<std::size_t>(columns)];
    std::uint32_t* renderedOver = renderedOverlay(row);
    if (rendered.valid && std::equal(cells, cells + columns, renderedCells)) {
        // The pixels still show these cells: only the pixels drawn over them may differ.
        const int width = geometry_->width;
        for (int i = 0; i < rendered.overCount; ++i) {
            const int offset = static_cast<int>(renderedOver[i] >> 8);
            const int x = offset % width;
            pixels[offset] = glyphPixel(cells[x / 8], offset / width, x % 8);
        }
    } else {
        std::memset(pixels, 0, rowBytes());
        for (int column = 0; column < columns; ++column)
            if (cells[column].state != CellState::Blank) drawGlyph(page, stored, column, cells[column]);
        std::copy_n(cells, columns, renderedCells);
    }
    const std::uint32_t* over = overlay(row);
    for (int i = 0; i < info.overCount; ++i) pixels[over[i] >> 8] = static_cast<std::uint8_t>(over[i] & 0xFF);
    std::copy_n(over, info.overCount, renderedOver);
    rendered = Rendered{true, info.overCount};
    info.overCount = 0;
    info.overPixels = ALL_PIXELS;
}

void Adapter::moveRow(int page, int from, int to) const {
    const std::size_t source = rowIndex(page, from), target = rowIndex(page, to);
    std::copy_n(storedCells(page, from), geometry_->columns, storedCells(page, to));
    storedRows_[target] = storedRows_[source];
    if (storedRows_[source].pixels == RowPixels::Drawn) {
        std::memcpy(storedPixels(page, to), storedPixels(page, from), rowBytes());
        renderedRows_[target].valid = false;
    } else std::copy_n(overlay(source), storedRows_[source].overCount, overlay(target));
}

void Adapter::putInOrder(int page) const {
    std::uint8_t* order = &rowOrder_[rowIndex(page, 0)];
    const int rows = geometry_->rows;
    bool inOrder = true;
    for (int row = 0; row < rows; ++row) inOrder = inOrder && order[row] == row;
    if (inOrder) return;
    // Follow each cycle of the ring: text row n takes stored row order[n]'s contents; the
    // row a cycle starts from waits aside.
    std::vector<std::uint8_t> sparePixels;
    std::vector<Cell> spareCells(static_cast<std::size_t>(geometry_->columns));
    std::array<std::uint32_t, OVERLAY_LIMIT> spareOverlay{};
    StoredRow spareRow;
    const auto save = [&](int stored) {
        const std::size_t index = rowIndex(page, stored);
        std::copy_n(storedCells(page, stored), geometry_->columns, spareCells.begin());
        spareRow = storedRows_[index];
        if (spareRow.pixels == RowPixels::Drawn) {
            sparePixels.resize(rowBytes());
            std::memcpy(sparePixels.data(), storedPixels(page, stored), rowBytes());
        } else {
            std::copy_n(overlay(index), spareRow.overCount, spareOverlay.begin());
        }
    };
    const auto restore = [&](int stored) {
        const std::size_t index = rowIndex(page, stored);
        std::copy_n(spareCells.begin(), geometry_->columns, storedCells(page, stored));
        storedRows_[index] = spareRow;
        if (spareRow.pixels == RowPixels::Drawn) {
            std::memcpy(storedPixels(page, stored), sparePixels.data(), rowBytes());
            renderedRows_[index].valid = false;
        } else std::copy_n(spareOverlay.begin(), spareRow.overCount, overlay(index));
    };
    // A row put in place is marked so in the order itself: order[n] == n.
    for (int start = 0; start < rows; ++start) {
        if (order[start] == start) continue;
        save(start);
        int row = start;
        while (order[row] != start) {
            const int from = order[row];
            moveRow(page, from, row);
            order[row] = static_cast<std::uint8_t>(row);
            row = from;
        }
        restore(row);
        order[row] = static_cast<std::uint8_t>(row);
    }
}

const std::uint8_t* Adapter::pixels(int page) const {
    putInOrder(page);
    for (int stored = 0; stored < geometry_->rows; ++stored) drawRow(page, stored);
    return storedPixels(page, 0);
}

const Cell* Adapter::cells(int page) const {
    putInOrder(page);
    return &cells_[cellOffset(page)];
}

std::uint8_t Adapter::pixel(int page, int x, int y) const {
    const int cellHeight = geometry_->cellHeight;
    const int stored = storedRow(page, y / cellHeight);
    const int offset = y % cellHeight * geometry_->width + x;
    if (storedRows_[rowIndex(page, stored)].pixels == RowPixels::FromCells) return pendingPixel(page, stored, offset);
    return storedPixels(page, stored)[offset];
}

void Adapter::scrollTextWindow() { scrollRows(TEXT_WINDOW_ROWS); }

void Adapter::scrollRows(int rows) {
    // The ring turns: the top row's storage comes in at the bottom, blank, to be drawn.
    std::uint8_t* order = &rowOrder_[rowIndex(drawPage_, 0)];
    const std::uint8_t top = order[0];
    std::memmove(order, order + 1, static_cast<std::size_t>(rows - 1));
    order[rows - 1] = top;
    // A blank cell is all zero bytes.
    std::memset(static_cast<void*>(storedCells(drawPage_, top)), 0,
                static_cast<std::size_t>(geometry_->columns) * sizeof(Cell));
    storedRows_[rowIndex(drawPage_, top)] = StoredRow{};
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

std::uint64_t Adapter::cellsDrawnOver(int page, int row) const {
    const StoredRow& info = storedRows_[rowIndex(page, storedRow(page, row - 1))];
    if (info.pixels == RowPixels::Drawn || geometry_->columns > 64) return ~std::uint64_t{0};
    // The cells of the pixels drawn over the row's cells, from the entries themselves.
    const std::uint32_t* over = overlay(rowIndex(page, storedRow(page, row - 1)));
    const int width = geometry_->width;
    std::uint64_t cells = 0;
    for (int i = 0; i < info.overCount; ++i) cells |= std::uint64_t{1} << (static_cast<int>(over[i] >> 8) % width / 8);
    return cells;
}

void Adapter::cellPixels(int page, int row, int column, std::uint8_t* lines) const {
    const int stored = storedRow(page, row - 1);
    const std::size_t index = rowIndex(page, stored);
    const StoredRow& info = storedRows_[index];
    const int width = geometry_->width, cellHeight = geometry_->cellHeight;
    const auto x = static_cast<std::size_t>(column - 1) * 8;
    if (info.pixels == RowPixels::Drawn) {
        const std::uint8_t* pixels = storedPixels(page, stored) + x;
        for (int y = 0; y < cellHeight; ++y)
            std::memcpy(lines + static_cast<std::size_t>(y) * 8, pixels + static_cast<std::size_t>(y) * width, 8);
        return;
    }
    // As drawRow would draw it: the glyph, then the pixels drawn over it.
    const Cell& cell = storedCells(page, stored)[column - 1];
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * cell.colour;
    const std::uint8_t* glyph = cellHeight == 8 ? FONT_8X8[cell.character].data() : FONT_8X14[cell.character].data();
    for (int y = 0; y < cellHeight; ++y) {
        const std::uint64_t line = cell.state == CellState::Blank ? 0 : ROW_MASKS[glyph[y]] & ink;
        std::memcpy(lines + static_cast<std::size_t>(y) * 8, &line, sizeof line);
    }
    const std::uint32_t* over = overlay(index);
    for (int i = 0; i < info.overCount; ++i) {
        const int offset = static_cast<int>(over[i] >> 8);
        const int px = offset % width;
        if (static_cast<std::size_t>(px) / 8 * 8 != x) continue;
        lines[static_cast<std::size_t>(offset / width) * 8 + static_cast<std::size_t>(px % 8)] =
            static_cast<std::uint8_t>(over[i] & 0xFF);
    }
}

}  // namespace host
