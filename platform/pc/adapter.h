// SPDX-License-Identifier: GPL-3.0-or-later
// adapter.h: the emulated EGA adapter: modes, pages, pixels, text cells and the cursor.
//
// Each page holds one byte per pixel (a colour index) and, beside it, what every text
// cell was last written with, so that a display can show text as text.
//
// A page's text rows are a ring: each row names the stored row that holds its cells and
// pixels, so a scroll turns the ring and clears one row's cells, whatever the page holds.
// A row nothing but text was written on keeps only its cells until its pixels are read:
// they are drawn from the cells then, exactly as writing them would have drawn them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/pc/modes.h"

namespace host {

enum class Fault {
    None,
    IllegalFunctionCall,
};

enum class CellState : std::uint8_t {
    Blank,      // cleared, or filled by a scroll: no character
    Text,       // exactly the glyph of `character` in `colour` on colour 0
    DrawnOver,  // written as text, then a pixel in it was changed
};

struct Cell {
    std::uint8_t character = 0;
    std::uint8_t colour = 0;
    CellState state = CellState::Blank;

    bool operator==(const Cell&) const = default;
};

using pc::geometryOf;
using pc::ModeGeometry;

class Adapter {
public:
    static constexpr int TEXT_WINDOW_ROWS = pc::TEXT_WINDOW_ROWS;

    explicit Adapter(int videoMemoryKilobytes = 256);

    // A request: the mode in force is left alone; another mode resets and clears.
    // True when the mode changed.
    bool requestMode(console::Mode mode);
    // Always a full mode change, as at the end of a run.
    void resetMode(console::Mode mode);
    Fault selectPages(int drawPage, int shownPage);
    Fault copyPage(int fromPage, int toPage);
    void plotPixel(float x, float y, int colour);
    void setTextColour(int colour) { textColour_ = static_cast<std::uint8_t>(colour & 15); }
    Fault moveCursor(int row, int column);
    void clearScreen();

    // Text at the cursor. A string that does not fit in the rest of the row starts a new
    // line first, unless the cursor is in column 1.
    void print(std::string_view text);
    void printLine(std::string_view text);
    void endOfLine();
    // One opaque cell at the cursor; the cursor moves on, to the next row past the last column.
    void putCharacter(std::uint8_t character);
    // Scrolls rows 1-24 of the drawing page up one row; row 24 comes in blank.
    void scrollTextWindow();

    // The BIOS teletype, as a started program's output goes to the screen: it wraps at
    // the last column and scrolls all 25 rows from the last row. CR, LF, BS and TAB move
    // the cursor; every other byte is drawn.
    void teletype(std::uint8_t byte);
    // The teletype drawing the glyph of any code, CR, LF, BS and TAB included.
    void teletypeGlyph(std::uint8_t byte);

    // Whether the text cursor is shown (while a line is typed or a program runs).
    void setCursorVisible(bool visible) {
        cursorVisible_ = visible;
        ++shownVersion_;
    }
    bool cursorVisible() const { return cursorVisible_; }

    console::Mode mode() const { return geometry_->mode; }
    const ModeGeometry& geometry() const { return *geometry_; }
    int columns() const { return geometry_->columns; }
    int pageCount() const { return pageCount_; }
    int drawPage() const { return drawPage_; }
    int shownPage() const { return shownPage_; }
    int textColour() const { return textColour_; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_ > geometry_->columns ? geometry_->columns : cursorColumn_; }
    // True after a character in the last column, until the next character or end of line.
    bool wrapPending() const { return cursorColumn_ > geometry_->columns; }

    // The whole page, row after row (this puts the ring in order and draws pending rows).
    const std::uint8_t* pixels(int page) const;
    const Cell* cells(int page) const;
    std::uint8_t pixel(int page, int x, int y) const;
    const Cell& cell(int page, int row, int column) const {
        return cells_[cellOffset(page) + static_cast<std::size_t>(storedRow(page, row - 1)) * geometry_->columns +
                      (column - 1)];
    }

    // Grows whenever what the shown page looks like may have changed.
    std::uint64_t shownVersion() const { return shownVersion_; }

private:
    // Whether a stored row's pixels are its own, or still to be drawn from its cells.
    enum class RowPixels : std::uint8_t {
        Drawn,      // the pixel lines hold what the row shows
        FromCells,  // only text (or nothing) was written: the cells say what it shows
    };

    std::size_t pageOffset(int page) const {
        return static_cast<std::size_t>(page) * geometry_->width * geometry_->height;
    }
    std::size_t cellOffset(int page) const {
        return static_cast<std::size_t>(page) * geometry_->columns * geometry_->rows;
    }
    std::size_t rowIndex(int page, int row) const { return static_cast<std::size_t>(page) * geometry_->rows + row; }
    // The stored row that holds text row `row` (from 0) of a page.
    int storedRow(int page, int row) const { return rowOrder_[rowIndex(page, row)]; }
    std::uint8_t* storedPixels(int page, int stored) const {
        return &pixels_[pageOffset(page) + static_cast<std::size_t>(stored) * geometry_->cellHeight * geometry_->width];
    }
    Cell* storedCells(int page, int stored) const {
        return &cells_[cellOffset(page) + static_cast<std::size_t>(stored) * geometry_->columns];
    }
    // Which pixel lines of a page are known to hold only colour 0, so that copies need not
    // move them: set only while the stored line is all colour 0, whatever its row's state.
    std::uint8_t* blankLines(int page) const {
        return &blankLines_[static_cast<std::size_t>(page) * static_cast<std::size_t>(geometry_->height)];
    }
    std::uint8_t* storedBlankLines(int page, int stored) const {
        return blankLines(page) + static_cast<std::size_t>(stored) * geometry_->cellHeight;
    }
    void drawingChanged() {
        if (drawPage_ == shownPage_) ++shownVersion_;
    }
    void scrollRows(int rows);
    // Draws a stored row's pixels from its cells if they are still to be drawn.
    void drawRow(int page, int stored) const;
    // Draws a text cell's glyph into a stored row's pixels.
    void drawGlyph(int page, int stored, int column, const Cell& cell) const;
    // Every row drawn, and the ring turned back so that text row n is stored row n.
    void putInOrder(int page) const;
    // Makes `count` pixel lines of page `toPage` from line `to` on a copy of those of
    // `fromPage` from line `from` on.
    void copyLines(int fromPage, int from, int toPage, int to, int count);
    void teletypeLineFeed();

    int videoMemoryKilobytes_;
    const ModeGeometry* geometry_;
    int pageCount_ = 0;
    int drawPage_ = 0;
    int shownPage_ = 0;
    std::uint8_t textColour_ = 15;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool cursorVisible_ = false;
    // What a page shows is decided by the writes; reading it may draw pending rows and put
    // the ring in order, which changes only how it is stored.
    mutable std::vector<std::uint8_t> pixels_;
    mutable std::vector<Cell> cells_;
    mutable std::vector<std::uint8_t> blankLines_;
    mutable std::vector<std::uint8_t> rowOrder_;  // per page and text row: its stored row
    mutable std::vector<RowPixels> rowPixels_;    // per page and stored row
    std::uint64_t shownVersion_ = 0;
};

}  // namespace host
