// adapter.h: the emulated EGA adapter: modes, pages, pixels, text cells and the cursor.
//
// Each page holds one byte per pixel (a colour index) and, beside it, what every text
// cell was last written with, so that a display can show text as text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"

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

struct ModeGeometry {
    console::Mode mode;
    int width, height;     // pixels
    int columns, rows;     // text cells
    int cellHeight;        // pixel rows a cell (cells are 8 wide)
    int pageKilobytes;     // display memory a page takes
    int maxPages;          // what the BIOS offers at most
};

const ModeGeometry& geometryOf(console::Mode mode);

class Adapter {
public:
    static constexpr int TEXT_WINDOW_ROWS = 24;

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
    void setCursorVisible(bool visible) { cursorVisible_ = visible; ++shownVersion_; }
    bool cursorVisible() const { return cursorVisible_; }

    console::Mode mode() const { return geometry_->mode; }
    const ModeGeometry& geometry() const { return *geometry_; }
    int pageCount() const { return pageCount_; }
    int drawPage() const { return drawPage_; }
    int shownPage() const { return shownPage_; }
    int textColour() const { return textColour_; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_ > geometry_->columns ? geometry_->columns : cursorColumn_; }
    // True after a character in the last column, until the next character or end of line.
    bool wrapPending() const { return cursorColumn_ > geometry_->columns; }

    const std::uint8_t* pixels(int page) const { return &pixels_[pageOffset(page)]; }
    const Cell* cells(int page) const { return &cells_[cellOffset(page)]; }
    std::uint8_t pixel(int page, int x, int y) const { return pixels(page)[y * geometry_->width + x]; }
    const Cell& cell(int page, int row, int column) const {
        return cells(page)[(row - 1) * geometry_->columns + (column - 1)];
    }

    // Grows whenever what the shown page looks like may have changed.
    std::uint64_t shownVersion() const { return shownVersion_; }

private:
    std::size_t pageOffset(int page) const {
        return static_cast<std::size_t>(page) * geometry_->width * geometry_->height;
    }
    std::size_t cellOffset(int page) const {
        return static_cast<std::size_t>(page) * geometry_->columns * geometry_->rows;
    }
    std::uint8_t* drawPixels() { return &pixels_[pageOffset(drawPage_)]; }
    Cell* drawCells() { return &cells_[cellOffset(drawPage_)]; }
    void drawingChanged() {
        if (drawPage_ == shownPage_) ++shownVersion_;
    }
    void scrollRows(int rows);
    // Which pixel lines of a page are known to hold only colour 0, so that copies and
    // scrolls need not move them: set only while the line is all colour 0.
    std::uint8_t* blankLines(int page) {
        return &blankLines_[static_cast<std::size_t>(page) * static_cast<std::size_t>(geometry_->height)];
    }
    // Makes `count` pixel lines of page `toPage` from line `to` on a copy of those of
    // `fromPage` from line `from` on; a scroll up within one page is allowed.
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
    std::vector<std::uint8_t> pixels_;
    std::vector<Cell> cells_;
    std::vector<std::uint8_t> blankLines_;
    std::uint64_t shownVersion_ = 0;
};

}  // namespace host
