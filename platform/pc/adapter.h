// SPDX-License-Identifier: GPL-3.0-or-later
// adapter.h: the emulated EGA adapter: modes, pages, pixels, text cells and the cursor.
//
// Each page holds one byte per pixel (a colour index) and, beside it, what every text
// cell was last written with, so that a display can show text as text.
//
// A page's text rows are a ring: each row names the stored row that holds its cells and
// pixels, so a scroll turns the ring and clears one row's cells, whatever the page holds.
// A row of text with at most a few pixels drawn over it (the title card's stars) keeps
// only its cells and those pixels until its pixels are read, and copies move just those:
// the row is drawn from them then, exactly as writing them would have drawn it. So a
// frame costs what changes on it, and a page nobody draws on or reads takes no pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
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

    // The cells of text row `row` (from 1) whose pixels may differ from what the cells alone
    // draw: bit c for column c + 1, every bit where that is not known. Read before pixels(),
    // which draws the rows and forgets it.
    std::uint64_t cellsDrawnOver(int page, int row) const;
    // What one cell shows, without drawing its row: its pixel lines, 8 bytes each, into
    // `lines` (cell height x 8 bytes).
    void cellPixels(int page, int row, int column, std::uint8_t* lines) const;

private:
    // Whether a stored row's pixels are its own, or still to be drawn from its cells.
    enum class RowPixels : std::uint8_t {
        Drawn,      // the pixel lines hold what the row shows
        FromCells,  // its cells say what it shows, with the few pixels drawn over them
    };
    // At most this many pixels drawn over a row's cells are kept beside them; one more
    // and the row is drawn.
    static constexpr int OVERLAY_LIMIT = 64;
    static constexpr std::uint64_t ALL_PIXELS = ~std::uint64_t{0};
    // The bit of a pixel drawn over a row, by its offset in the row: nearby pixels of a
    // line and of the lines below take different bits.
    static std::uint64_t pixelBit(int offset) {
        return std::uint64_t{1} << (static_cast<std::uint32_t>(offset) * 0x9E3779B1U >> 26);
    }

    std::size_t pageBytes() const { return static_cast<std::size_t>(geometry_->width) * geometry_->height; }
    std::size_t rowBytes() const { return static_cast<std::size_t>(geometry_->cellHeight) * geometry_->width; }
    std::size_t cellOffset(int page) const {
        return static_cast<std::size_t>(page) * geometry_->columns * geometry_->rows;
    }
    std::size_t rowIndex(int page, int row) const { return static_cast<std::size_t>(page) * geometry_->rows + row; }
    // The stored row that holds text row `row` (from 0) of a page.
    int storedRow(int page, int row) const { return rowOrder_[rowIndex(page, row)]; }
    // A page's pixel memory is made when one of its rows is first drawn.
    std::uint8_t* storedPixels(int page, int stored) const;
    Cell* storedCells(int page, int stored) const {
        return &cells_[cellOffset(page) + static_cast<std::size_t>(stored) * geometry_->columns];
    }
    // A row's pixels drawn over its cells: (offset within the row << 8) | colour.
    std::uint32_t* overlay(std::size_t row) const { return &overlay_[row * OVERLAY_LIMIT]; }
    // What a cell's glyph draws at a line and column within it.
    std::uint8_t glyphPixel(const Cell& cell, int line, int x) const;
    // What a row still to be drawn shows at an offset within it.
    std::uint8_t pendingPixel(int page, int stored, int offset) const;
    void drawingChanged() {
        blankPages_ &= ~(1U << drawPage_);
        if (drawPage_ == shownPage_) ++shownVersion_;
    }
    // Points the plot's shortcuts at the drawing page.
    void aimAtDrawPage();
    void scrollRows(int rows);
    // A plot into a cell with pixels drawn over it already, or into a drawn or full row.
    void plotAmongOthers(int stored, int x, int line, int offset, std::uint8_t value);
    // A plot into a drawn row, or one that draws a row with no room for more pixels over it.
    void plotOnPixels(int page, int stored, int x, int offset, std::uint8_t value);
    // Writes cells from the cursor on, all in its row, and moves the cursor past them.
    void putRun(std::string_view text);
    // Draws a stored row's pixels from its cells if they are still to be drawn.
    void drawRow(int page, int stored) const;
    // Draws a text cell's glyph into a stored row's pixels.
    void drawGlyph(int page, int stored, int column, const Cell& cell) const;
    // The ring turned back so that text row n is stored row n.
    void putInOrder(int page) const;
    // Gives stored row `to` of a page what stored row `from` holds.
    void moveRow(int page, int from, int to) const;
    void teletypeLineFeed();

    // What a plot reads, kept together and ready: the drawing page's row order, stored rows,
    // cells and overlays, and for each pixel line its text row and offset within that row.
    // A width of 0 (text mode) takes no plot.
    struct LinePlace {
        std::uint16_t offset;  // line within the text row times the width
        std::uint8_t textRow;
        std::uint8_t line;
    };
    unsigned long plotWidth_ = 0, plotHeight_ = 0;
    const std::uint8_t* drawOrder_ = nullptr;
    struct StoredRow;
    StoredRow* drawRows_ = nullptr;
    Cell* drawCells_ = nullptr;
    std::uint32_t* drawOverlay_ = nullptr;
    const std::uint8_t* font_ = nullptr;  // glyph rows, cellHeight apart
    int plotColumns_ = 0, plotCellHeight_ = 0;
    std::array<LinePlace, 350> lines_{};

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
    // Memory as it comes, in place of vectors that would fill it cell by cell: a mode change
    // clears the mode's cells in one go, and a rendered row's cells are read only once written.
    struct FreeCells {
        void operator()(Cell* cells) const { ::operator delete(cells); }
    };
    static std::unique_ptr<Cell[], FreeCells> cellMemory(std::size_t count) {
        return std::unique_ptr<Cell[], FreeCells>(static_cast<Cell*>(::operator new(count * sizeof(Cell))));
    }
    mutable std::unique_ptr<Cell[], FreeCells> cells_;
    std::size_t cellRoom_ = 0;
    mutable std::vector<std::uint8_t> rowOrder_;  // per page and text row: its stored row
    // Per page and stored row: whether its pixels are drawn, how many pixels are drawn over
    // its cells, and a bit for each pixel that may be one of them (the bit its offset
    // hashes to), so that most plots need not look through the row's entries. A drawn row,
    // or one with no room for more, has them all.
    struct StoredRow {
        std::uint64_t overPixels = 0;
        std::uint8_t overCount = 0;
        RowPixels pixels = RowPixels::FromCells;
        bool written = false;  // some cell may not be blank
    };
    mutable std::vector<StoredRow> storedRows_;
    mutable std::unique_ptr<std::uint32_t[]> overlay_;
    // Per page and stored row: what its pixel memory was last drawn from (its cells and the
    // pixels over them), while nothing else has written there since. A row drawn again
    // from the same cells then redraws only the pixels over them: a display reading the
    // shown page every frame redraws what moved, not the page.
    struct Rendered {
        bool valid = false;
        std::uint8_t overCount = 0;
    };
    mutable std::vector<Rendered> renderedRows_;
    mutable std::unique_ptr<Cell[], FreeCells> renderedCells_;
    mutable std::unique_ptr<std::uint32_t[]> renderedOverlay_;
    std::uint32_t* renderedOverlay(std::size_t row) const { return &renderedOverlay_[row * OVERLAY_LIMIT]; }
    std::size_t overlayRows_ = 0;
    struct PageMemory {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
    };
    mutable std::vector<PageMemory> pagePixels_;
    std::uint64_t shownVersion_ = 0;
    // A bit for each page known to show nothing (blank cells, no pixel set) since it was
    // cleared: a copy from it clears the target the quick way.
    std::uint32_t blankPages_ = 0;
};

}  // namespace host
