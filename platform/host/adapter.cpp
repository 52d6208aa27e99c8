// adapter.cpp: the emulated EGA adapter.
#include "platform/host/adapter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/host/font.h"

namespace host {

namespace {

using console::Mode;

// Each entry keeps width at 8 times the columns and height at the rows times the cell height (80
// by 8 is 640, 25 by 14 is 350). The pixel and cell arithmetic below relies on that to stay inside
// a page. Text comes first because geometryOf falls back on it.
constexpr std::array<ModeGeometry, 3> GEOMETRIES = {{
    {Mode::Text, 640, 350, 80, 25, 14, 4, 8},
    {Mode::Title, 320, 200, 40, 25, 8, 32, 8},
    {Mode::Menu, 640, 350, 80, 25, 14, 128, 2},
}};

// A glyph row's bits spread to eight bytes, 0xFF where the glyph is lit (leftmost bit first).
constexpr std::array<std::uint64_t, 256> makeRowMasks() {
    std::array<std::uint64_t, 256> masks{};
    // For bits 0x81 the mask has 0xFF in its lowest and highest bytes. The leftmost pixel sits in
    // the lowest byte, so copying the mask to memory puts it first on a little-endian host.
    for (int bits = 0; bits < 256; ++bits)
        for (int x = 0; x < 8; ++x)
            if (bits & (0x80 >> x)) masks[bits] |= std::uint64_t{0xFF} << (8 * x);
    return masks;
}
constexpr std::array<std::uint64_t, 256> ROW_MASKS = makeRowMasks();

}  // namespace

// The reference is into the constant table, so an adapter can keep its address for as long as it
// likes.
const ModeGeometry& geometryOf(Mode mode) {
    for (const ModeGeometry& g : GEOMETRIES)
        if (g.mode == mode) return g;
    return GEOMETRIES[0];
}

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
    // With 256 KB, Menu gets 256 / 128 = 2 pages, while Text would get 64 and is held to 8. The
    // lower bound keeps one page even where the division gives 0.
    pageCount_ = std::clamp(videoMemoryKilobytes_ / geometry_->pageKilobytes, 1, geometry_->maxPages);
    // A mode change clears all of display memory, so the unused pages start blank too.
    pixels_.assign(static_cast<std::size_t>(pageCount_) * geometry_->width * geometry_->height, 0);
    cells_.assign(static_cast<std::size_t>(pageCount_) * geometry_->columns * geometry_->rows, Cell{});
    blankLines_.assign(static_cast<std::size_t>(pageCount_) * geometry_->height, 1);
    drawPage_ = shownPage_ = 0;
    textColour_ = 15;
    cursorRow_ = cursorColumn_ = 1;
    // The version carries on across mode changes rather than starting again, so a display
    // comparing it with an older value sees the change.
    ++shownVersion_;
}

Fault Adapter::selectPages(int drawPage, int shownPage) {
    // Both numbers are checked before either is stored, so a refused call leaves the pages and the
    // text colour as they were.
    if (drawPage < 0 || drawPage >= pageCount_ || shownPage < 0 || shownPage >= pageCount_)
        return Fault::IllegalFunctionCall;
    if (drawPage == drawPage_ && shownPage == shownPage_) return Fault::None;
    if (shownPage != shownPage_) ++shownVersion_;
    drawPage_ = drawPage;
    shownPage_ = shownPage;
    // Any real change of pages puts the text colour back to 15; asking for the pair already in
    // force returned above and keeps it. The cursor stays where it was.
    textColour_ = 15;
    return Fault::None;
}

Fault Adapter::copyPage(int fromPage, int toPage) {
    if (fromPage < 0 || fromPage >= pageCount_ || toPage < 0 || toPage >= pageCount_)
        return Fault::IllegalFunctionCall;
    if (fromPage == toPage) return Fault::None;
    copyLines(fromPage, 0, toPage, 0, geometry_->height);
    std::memcpy(&cells_[cellOffset(toPage)], &cells_[cellOffset(fromPage)],
                sizeof(Cell) * geometry_->columns * geometry_->rows);
    if (toPage == shownPage_) ++shownVersion_;
    return Fault::None;
}

void Adapter::plotPixel(float x, float y, int colour) {
    if (geometry_->mode == Mode::Text) return;
    // lrint rounds to nearest, ties to even, in the default rounding mode.
    const long px = std::lrint(x);
    const long py = std::lrint(y);
    // The test follows the rounding: -0.5 becomes 0 and is drawn, while 319.5 becomes 320 and
    // falls outside a 320-pixel line.
    if (px < 0 || px >= geometry_->width || py < 0 || py >= geometry_->height) return;
    std::uint8_t& target = drawPixels()[py * geometry_->width + px];
    const auto value = static_cast<std::uint8_t>(colour & 15);
    // Writing the colour already there changes nothing visible, so the cell keeps its Text state
    // and the shown version stands still.
    if (target == value) return;
    target = value;
    blankLines(drawPage_)[py] = 0;
    // In Menu mode, pixel (100, 30) lies in cell row 30 / 14 = 2 and column 100 / 8 = 12, counted
    // from 0, which is cell 172. Blank cells stay Blank when drawn on.
    Cell& cell = drawCells()[(py / geometry_->cellHeight) * geometry_->columns + px / 8];
    if (cell.state == CellState::Text) cell.state = CellState::DrawnOver;
    drawingChanged();
}

Fault Adapter::moveCursor(int row, int column) {
    // Row 25 is accepted although line ends scroll only rows 1-24.
    if (row < 1 || row > geometry_->rows || column < 1 || column > geometry_->columns)
        return Fault::IllegalFunctionCall;
    cursorRow_ = row;
    cursorColumn_ = column;
    return Fault::None;
}

void Adapter::clearScreen() {
    std::fill_n(drawPixels(), static_cast<std::size_t>(geometry_->width) * geometry_->height, std::uint8_t{0});
    std::fill_n(drawCells(), geometry_->columns * geometry_->rows, Cell{});
    std::fill_n(blankLines(drawPage_), geometry_->height, std::uint8_t{1});
    cursorRow_ = cursorColumn_ = 1;
    drawingChanged();
}

void Adapter::print(std::string_view text) {
    // At column 70 of 80 there is room for 11 characters; a twelfth sends the whole string to the
    // next row. With a wrap pending the room is 0. A string longer than a row is broken by
    // putCharacter instead.
    const int rest = geometry_->columns - cursorColumn_ + 1;
    if (static_cast<int>(text.size()) > rest && cursorColumn_ != 1) endOfLine();
    for (const char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void Adapter::printLine(std::string_view text) {
    print(text);
    endOfLine();
}

void Adapter::endOfLine() {
    cursorColumn_ = 1;
    // A line end in row 25 also scrolls rows 1-24 and brings the cursor up to row 24, leaving row
    // 25 untouched.
    if (cursorRow_ >= TEXT_WINDOW_ROWS) {
        scrollTextWindow();
        cursorRow_ = TEXT_WINDOW_ROWS;
    } else {
        ++cursorRow_;
    }
}

void Adapter::putCharacter(std::uint8_t character) {
    // The wrap is put off until another character comes, so filling the last column of row 24 does
    // not scroll by itself.
    if (cursorColumn_ > geometry_->columns) endOfLine();
    const int width = geometry_->width;
    const int cellHeight = geometry_->cellHeight;
    std::uint8_t* origin = drawPixels() + static_cast<std::size_t>(cursorRow_ - 1) * cellHeight * width +
                           (cursorColumn_ - 1) * 8;
    // The multiplication repeats the colour in all eight bytes, 14 giving 0x0E in each. The mask
    // then leaves colour 0 wherever the glyph is unlit, which makes the cell opaque.
    const std::uint64_t ink = std::uint64_t{0x0101010101010101} * textColour_;
    const std::uint8_t* rows =
        cellHeight == 8 ? FONT_8X8[character].data() : FONT_8X14[character].data();
    for (int y = 0; y < cellHeight; ++y) {
        const std::uint64_t row = ROW_MASKS[rows[y]] & ink;
        std::memcpy(origin + static_cast<std::size_t>(y) * width, &row, sizeof row);
    }
    drawCells()[(cursorRow_ - 1) * geometry_->columns + (cursorColumn_ - 1)] =
        Cell{character, textColour_, CellState::Text};
    // The flags are cleared even for a space: 0 only means that a line may hold ink, whereas a
    // wrong 1 would make copyLines drop pixels.
    std::fill_n(blankLines(drawPage_) + (cursorRow_ - 1) * cellHeight, cellHeight, std::uint8_t{0});
    ++cursorColumn_;
    drawingChanged();
}

void Adapter::scrollTextWindow() { scrollRows(TEXT_WINDOW_ROWS); }

void Adapter::copyLines(int fromPage, int from, int toPage, int to, int count) {
    const std::size_t width = static_cast<std::size_t>(geometry_->width);
    const std::uint8_t* sourceBlank = blankLines(fromPage) + from;
    std::uint8_t* targetBlank = blankLines(toPage) + to;
    const std::uint8_t* source = &pixels_[pageOffset(fromPage) + width * static_cast<std::size_t>(from)];
    std::uint8_t* target = &pixels_[pageOffset(toPage) + width * static_cast<std::size_t>(to)];
    // Runs of lines at once: drawn ones are moved, blank ones cleared where not blank already.
    // Going forward keeps a scroll up within a page from reading what it has written.
    for (int i = 0; i < count;) {
        const std::uint8_t blank = sourceBlank[i];
        int end = i;
        while (end < count && sourceBlank[end] == blank) ++end;
        if (blank) {
            for (int k = i; k < end;) {
                // Target lines already flagged blank hold only colour 0, so only the stretches
                // between them are cleared, and their flags are set in the same pass.
                if (targetBlank[k]) {
                    ++k;
                    continue;
                }
                int stop = k;
                while (stop < end && !targetBlank[stop]) targetBlank[stop++] = 1;
                std::memset(target + width * static_cast<std::size_t>(k), 0, width * static_cast<std::size_t>(stop - k));
                k = stop;
            }
        } else {
            // In a scroll, a run longer than the distance moved overlaps its own target, hence
            // memmove.
            std::memmove(target + width * static_cast<std::size_t>(i), source + width * static_cast<std::size_t>(i),
                         width * static_cast<std::size_t>(end - i));
            std::fill(targetBlank + i, targetBlank + end, std::uint8_t{0});
        }
        i = end;
    }
}

void Adapter::scrollRows(int rows) {
    const int cellHeight = geometry_->cellHeight;
    const int movedLines = (rows - 1) * cellHeight;
    copyLines(drawPage_, cellHeight, drawPage_, 0, movedLines);
    const std::size_t width = static_cast<std::size_t>(geometry_->width);
    for (int y = movedLines; y < rows * cellHeight; ++y) {
        if (!blankLines(drawPage_)[y]) std::memset(drawPixels() + width * static_cast<std::size_t>(y), 0, width);
        blankLines(drawPage_)[y] = 1;
    }
    Cell* cells = drawCells();
    const int columns = geometry_->columns;
    std::copy(cells + columns, cells + columns * rows, cells);
    std::fill_n(cells + columns * (rows - 1), columns, Cell{});
    drawingChanged();
}

void Adapter::teletypeLineFeed() {
    // A line feed keeps the column. In the last row the whole screen scrolls, unlike endOfLine,
    // which spares row 25.
    if (cursorRow_ >= geometry_->rows) scrollRows(geometry_->rows);
    else ++cursorRow_;
}

void Adapter::teletype(std::uint8_t byte) {
    const int columns = geometry_->columns;
    if (cursorColumn_ > columns) cursorColumn_ = columns;  // no pending wrap on the teletype
    switch (byte) {
    case '\r':
        cursorColumn_ = 1;
        return;
    case '\n':
        teletypeLineFeed();
        return;
    case '\b':
        if (cursorColumn_ > 1) --cursorColumn_;
        return;
    case '\t': {
        // Tab stops are at columns 1, 9, 17 and so on. From column 75 of 80 the next is 81, so six
        // spaces are drawn and the last wraps to the next row. The number is fixed beforehand
        // because the cursor column changes on the way.
        const int next = std::min(((cursorColumn_ - 1) / 8 + 1) * 8 + 1, columns + 1);
        for (int blanks = next - cursorColumn_; blanks > 0; --blanks) teletype(' ');
        return;
    }
    default:
        break;
    }
    teletypeGlyph(byte);
}

void Adapter::teletypeGlyph(std::uint8_t byte) {
    const int columns = geometry_->columns;
    // Dropping a pending wrap here keeps putCharacter from calling endOfLine, which would scroll
    // only 24 rows.
    if (cursorColumn_ > columns) cursorColumn_ = columns;
    const int row = cursorRow_, column = cursorColumn_;
    putCharacter(byte);
    cursorRow_ = row;
    cursorColumn_ = column + 1;
    // The teletype wraps at once: a glyph in the last column of row 25 scrolls the screen straight
    // away.
    if (cursorColumn_ > columns) {
        cursorColumn_ = 1;
        teletypeLineFeed();
    }
}

}  // namespace host
