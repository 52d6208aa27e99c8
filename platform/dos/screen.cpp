// SPDX-License-Identifier: GPL-3.0-or-later
// screen.cpp: the EGA display under DOS. Modes and the shown page go through int 10h;
// pixels, text cells, page copies and the drawing page's scroll are written straight into
// display memory, since the BIOS draws and scrolls only the shown page in graphics modes.
#include "platform/dos/screen.h"

#include <array>
#include <cmath>

#include "platform/dos/bios.h"

#ifdef CADENZO_DOS_HOST_FONTS
#include "platform/pc/font.h"
#endif

namespace dos {

namespace {

using console::Mode;

// Keeps one display state, `s`, and draws from it: the mode's geometry, the drawn and shown pages,
// the text colour and a cursor counted from 1. startScreen comes first, since it finds the
// adapter's memory and the fonts; setMode then picks a geometry and resets pages, colour and
// cursor. Pixels, glyphs, copies and scrolls turn page, row and column into an offset in display
// memory, and put the adapter's write registers back to their defaults for the next step. In text
// mode the same calls go to the BIOS.
constexpr std::array<Geometry, 3> GEOMETRIES = {{
    {pc::geometryOf(Mode::Text), 160, 0x1000},
    {pc::geometryOf(Mode::Title), 40, 0x2000},
    {pc::geometryOf(Mode::Menu), 80, 0x8000},
}};

constexpr std::uint16_t VIDEO_SEGMENT = 0xA000;
constexpr std::uint16_t BIOS_DATA = 0x0040;
constexpr std::uint16_t SEQUENCER = 0x3C4;
constexpr std::uint16_t GRAPHICS = 0x3CE;
constexpr std::uint8_t MAP_MASK = 2;
constexpr std::uint8_t SET_RESET = 0, ENABLE_SET_RESET = 1, DATA_ROTATE = 3, READ_MAP = 4, GRAPHICS_MODE = 5,
                       BIT_MASK = 8;

// A far pointer to glyph bitmaps: one byte for each pixel row, characters in code order.
struct Font {
    std::uint16_t segment = 0, offset = 0;
};

// Pixels and graphics text go to drawPage while shownPage is on display; the two may differ.
// startMode, startRows and startPage are kept for restoreStartScreen.
struct State {
    const Geometry* geometry = &GEOMETRIES[0];
    int pageCount = 1;
    int drawPage = 0, shownPage = 0;
    int textColour = 15;
    int row = 1, column = 1;  // column can be one past the last: a wrap is pending
    int videoKilobytes = 64;
    std::uint8_t startMode = 3;
    std::uint8_t startRows = 25;
    std::uint8_t startPage = 0;
    Font font8, font14;
};

State s;

// Null for a mode outside the table: startScreen then keeps the geometry it had, and setMode
// refuses.
const Geometry* geometryFor(std::uint8_t mode) {
    for (const Geometry& g : GEOMETRIES)
        if (static_cast<std::uint8_t>(g.mode) == mode) return &g;
    return nullptr;
}

bool graphics() { return s.geometry->mode != Mode::Text; }

std::uint32_t pageBase(int page) { return static_cast<std::uint32_t>(page) * s.geometry->pageStride; }

// Function 1130h returns the font's address in ES:BP. BP cannot be named as an output or clobber,
// so the code saves both registers itself and moves the results out before restoring them. Font 3
// is the 8x8 one, 2 the 8x14.
[[maybe_unused]] Font biosFont(std::uint8_t which) {
    std::uint16_t segment, offset;
    asm volatile("pushw %%bp\n\tpushw %%es\n\tint $0x10\n\tmovw %%es, %0\n\tmovw %%bp, %1\n\tpopw %%es\n\tpopw %%bp"
                 : "=r"(segment), "=r"(offset)
                 : "a"(std::uint16_t{0x1130}), "b"(static_cast<std::uint16_t>(which << 8))
                 : "cx", "dx", "memory");
    return {segment, offset};
}

// The default state every drawing step starts from and leaves: write mode 0, no set/reset,
// all bits and planes written.
void defaultWriting() {
    outIndexed(GRAPHICS, DATA_ROTATE, 0);  // no rotation, bytes replace what was there
    outIndexed(GRAPHICS, READ_MAP, 0);
    outIndexed(GRAPHICS, GRAPHICS_MODE, 0);
    outIndexed(GRAPHICS, ENABLE_SET_RESET, 0);
    outIndexed(GRAPHICS, BIT_MASK, 0xFF);
    outIndexed(SEQUENCER, MAP_MASK, 0x0F);
}

// Colour 0 over `count` bytes of every plane from `offset` on.
void blankPlanes(std::uint32_t offset, std::uint32_t count) {
    defaultWriting();
    fillInSegment(VIDEO_SEGMENT, offset, count, 0);
}

// Whole planes moved through the latches (write mode 1).
void latchMove(std::uint32_t from, std::uint32_t to, std::uint32_t count) {
    // In write mode 1 a read fills four latches, one from each plane, and the next write stores
    // them, so each byte moved carries all four planes. The map mask must therefore let every
    // plane through. `count` is bytes of one plane.
    outIndexed(SEQUENCER, MAP_MASK, 0x0F);
    outIndexed(GRAPHICS, GRAPHICS_MODE, 1);
    moveInSegment(VIDEO_SEGMENT, from, to, count);
    outIndexed(GRAPHICS, GRAPHICS_MODE, 0);
}

// Bytes in one plane, not the sum of four: the planes share the same addresses.
std::uint32_t pageBytes() { return static_cast<std::uint32_t>(s.geometry->bytesPerLine) * s.geometry->height; }

// The BIOS counts from 0, with the row in DH and the column in DL. A pending wrap is held at the
// last column: row 1, column 81 of 80 becomes 0x004F.
void setBiosCursor() {
    video(0x0200, static_cast<std::uint16_t>(s.shownPage << 8), 0,
          static_cast<std::uint16_t>((s.row - 1) << 8 |
                                     ((s.column > s.geometry->columns ? s.geometry->columns : s.column) - 1)));
}

}  // namespace

void startScreen() {
    const Registers mode = video(0x0F00);
    // Bit 7 only tells that the mode was set without clearing memory, so it is dropped before the
    // mode is compared.
    s.startMode = static_cast<std::uint8_t>(mode.ax & 0x7F);
    s.startPage = static_cast<std::uint8_t>(mode.bx >> 8);
    // An EGA answers the information call; its BIOS keeps the text rows too.
    const Registers info = video(0x1200, 0x0010);
    // BL comes back unchanged when the BIOS does not know the call. Otherwise it counts 64 KB
    // steps from 0, so 3 means 256 KB.
    if ((info.bx & 0xFF) != 0x10) {
        s.videoKilobytes = 64 * ((info.bx & 0xFF) + 1);
        // The BIOS keeps the number of rows less one: 24 for 25 rows.
        s.startRows = static_cast<std::uint8_t>(farByte(BIOS_DATA, 0x84) + 1);
    } else {
        // With no memory recorded, setMode refuses every change of mode.
        s.videoKilobytes = 0;
    }
    if (const Geometry* g = geometryFor(s.startMode)) s.geometry = g;
    s.shownPage = s.drawPage = s.startPage;
#ifdef CADENZO_DOS_HOST_FONTS
    // The test build draws with the Linux PC's fonts, for a pixel-for-pixel comparison.
    s.font8 = {codeSegment(), static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(host::FONT_8X8.data()))};
    s.font14 = {codeSegment(), static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(host::FONT_8X14.data()))};
#else
    s.font8 = biosFont(3);
    s.font14 = biosFont(2);
#endif
}

void restoreStartScreen() {
    // Setting the mode brings back its default font and page 0, so the font and then the page must
    // follow it.
    video(s.startMode);
    // 43 or 50 rows: the 8x8 font again, loaded as the mode's text font.
    if (s.startRows > 25 && s.startMode <= 3) video(0x1112, 0);
    video(static_cast<std::uint16_t>(0x0500 | s.startPage));
}

bool setMode(Mode mode) {
    // Asking for the current mode leaves the picture, pages and cursor as they are.
    if (mode == s.geometry->mode) return true;
    const Geometry* g = geometryFor(static_cast<std::uint8_t>(mode));
    if (!g || s.videoKilobytes == 0) return false;
    video(static_cast<std::uint8_t>(mode));
    // A BIOS may ignore a mode it lacks, so the mode is read back before any state changes.
    if ((video(0x0F00).ax & 0x7F) != static_cast<std::uint8_t>(mode)) return false;
    s.geometry = g;
    // Whole pages only: 256 KB at 64 KB a page gives 4, before the limits below.
    s.pageCount = s.videoKilobytes / g->pageKilobytes;
    if (s.pageCount < 1) s.pageCount = 1;
    if (s.pageCount > g->maxPages) s.pageCount = g->maxPages;
    s.drawPage = s.shownPage = 0;
    s.textColour = 15;
    s.row = s.column = 1;
    // Every page starts blank, whatever the BIOS cleared.
    if (graphics()) blankPlanes(0, static_cast<std::uint32_t>(s.pageCount) * g->pageStride);
    return true;
}

Mode currentMode() { return s.geometry->mode; }
const Geometry& geometry() { return *s.geometry; }
int drawPage() { return s.drawPage; }
int shownPage() { return s.shownPage; }
int pageCount() { return s.pageCount; }

bool selectPages(int draw, int shown) {
    if (draw < 0 || draw >= s.pageCount || shown < 0 || shown >= s.pageCount) return false;
    // An unchanged pair keeps the text colour; any real change puts it back to 15.
    if (draw == s.drawPage && shown == s.shownPage) return true;
    if (shown != s.shownPage) video(static_cast<std::uint16_t>(0x0500 | shown));
    s.drawPage = draw;
    s.shownPage = shown;
    s.textColour = 15;
    return true;
}

bool copyPage(int from, int to) {
    if (from < 0 || from >= s.pageCount || to < 0 || to >= s.pageCount) return false;
    if (from == to || !graphics()) return true;
    latchMove(pageBase(from), pageBase(to), pageBytes());
    return true;
}

void plotPixel(float x, float y, int colour) {
    if (!graphics()) return;
    const long px = std::lrint(x);
    const long py = std::lrint(y);
    // The test follows rounding, so -0.4 still lands on pixel 0. Points off the page are dropped,
    // which keeps them from reaching a neighbouring line or page.
    if (px < 0 || px >= s.geometry->width || py < 0 || py >= s.geometry->height) return;
    const std::uint32_t offset = pageBase(s.drawPage) + static_cast<std::uint32_t>(py) * s.geometry->bytesPerLine +
                                 static_cast<std::uint32_t>(px >> 3);
    setVideoSegment(VIDEO_SEGMENT);
    outIndexed(GRAPHICS, SET_RESET, static_cast<std::uint8_t>(colour & 15));
    outIndexed(GRAPHICS, ENABLE_SET_RESET, 0x0F);
    // Eight pixels share a byte, leftmost in the top bit: x = 13 is byte 1 with mask 0x80 >> 5 =
    // 0x04.
    outIndexed(GRAPHICS, BIT_MASK, static_cast<std::uint8_t>(0x80 >> (px & 7)));
    (void)videoByte(offset);  // loads the latches: the other seven pixels stay
    // With set/reset enabled on all planes the colour comes from that register, so the value
    // written here does not matter.
    setVideoByte(offset, 0xFF);
    outIndexed(GRAPHICS, BIT_MASK, 0xFF);
    outIndexed(GRAPHICS, ENABLE_SET_RESET, 0);
}

void setTextColour(int colour) { s.textColour = colour & 15; }

// Only the stored position changes; the BIOS cursor follows at the next text-mode character or at
// handCursorToBios. A position out of range changes nothing.
bool moveCursor(int row, int column) {
    if (row < 1 || row > s.geometry->rows || column < 1 || column > s.geometry->columns) return false;
    s.row = row;
    s.column = column;
    return true;
}

int cursorRow() { return s.row; }
int cursorColumn() { return s.column > s.geometry->columns ? s.geometry->columns : s.column; }
bool wrapPending() { return s.column > s.geometry->columns; }

void clearScreen() {
    if (graphics()) {
        blankPlanes(pageBase(s.drawPage), pageBytes());
    } else {
        // Uses the rows found at the start, so a 43-row screen is cleared to its bottom. 25 rows
        // of 80 columns give 0x184F.
        const std::uint16_t bottomRight =
            static_cast<std::uint16_t>((s.startRows - 1) << 8 | (s.geometry->columns - 1));
        video(0x0600, 0x0700, 0, bottomRight);
    }
    s.row = s.column = 1;
    if (!graphics()) setBiosCursor();
}

void print(std::string_view text) {
    // Decided once for the whole text; a text that still runs past the last column wraps in
    // putCharacter.
    if (pc::printStartsNewLine(text.size(), s.column, s.geometry->columns)) endOfLine();
    for (const char c : text) putCharacter(static_cast<std::uint8_t>(c));
}

void printLine(std::string_view text) {
    print(text);
    endOfLine();
}

void endOfLine() {
    s.column = 1;
    const pc::LineEnd next = pc::lineEndFrom(s.row);
    if (next.scrolls) scrollTextWindow();
    s.row = next.row;
}

void putCharacter(std::uint8_t character) {
    // The wrap waits for the next character, so filling the last column does not by itself scroll
    // the window.
    if (s.column > s.geometry->columns) endOfLine();
    if (!graphics()) {
        // Function 09h writes at the BIOS cursor without moving it, so the cursor is set before
        // each character.
        setBiosCursor();
        video(static_cast<std::uint16_t>(0x0900 | character),
              static_cast<std::uint16_t>(s.drawPage << 8 | s.textColour), 1);
        ++s.column;
        return;
    }
    const int height = s.geometry->cellHeight;
    const Font font = height == 8 ? s.font8 : s.font14;
    // Each glyph takes `height` bytes: character 65 in the 14-line font starts 910 bytes in.
    const std::uint16_t glyph = static_cast<std::uint16_t>(font.offset + character * height);
    const std::uint16_t line = s.geometry->bytesPerLine;
    // A cell is one byte wide. With 8-line cells and 40 bytes a line, row 2, column 3 lies 1 * 8 *
    // 40 + 2 = 322 bytes into the page.
    std::uint32_t offset = pageBase(s.drawPage) + static_cast<std::uint32_t>((s.row - 1) * height) * line +
                           static_cast<std::uint32_t>(s.column - 1);
    setVideoSegment(VIDEO_SEGMENT);
    // The glyph's bits in the text colour, the rest of the cell in colour 0.
    outIndexed(GRAPHICS, ENABLE_SET_RESET, 0x0F);
    for (int y = 0; y < height; ++y, offset += line) {
        const std::uint8_t bits = farByte(font.segment, static_cast<std::uint16_t>(glyph + y));
        outIndexed(GRAPHICS, SET_RESET, static_cast<std::uint8_t>(s.textColour));
        outIndexed(GRAPHICS, BIT_MASK, bits);
        (void)videoByte(offset);
        setVideoByte(offset, 0xFF);
        outIndexed(GRAPHICS, SET_RESET, 0);
        // The second pass takes the bits the first left alone: 0x18 is followed by 0xE7, so the
        // old cell is fully replaced.
        outIndexed(GRAPHICS, BIT_MASK, static_cast<std::uint8_t>(~bits));
        (void)videoByte(offset);
        setVideoByte(offset, 0xFF);
    }
    outIndexed(GRAPHICS, BIT_MASK, 0xFF);
    outIndexed(GRAPHICS, ENABLE_SET_RESET, 0);
    ++s.column;
}

void scrollTextWindow() {
    if (!graphics()) {
        // Only the rows of the text window move; those below it stay.
        video(0x0601, 0x0700, 0, static_cast<std::uint16_t>((TEXT_WINDOW_ROWS - 1) << 8 | (s.geometry->columns - 1)));
        return;
    }
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(s.geometry->cellHeight) * s.geometry->bytesPerLine;
    const std::uint32_t base = pageBase(s.drawPage);
    // Source and destination overlap with the destination lower, so the move has to run from low
    // addresses to high.
    latchMove(base + rowBytes, base, rowBytes * (TEXT_WINDOW_ROWS - 1));
    blankPlanes(base + rowBytes * (TEXT_WINDOW_ROWS - 1), rowBytes);
}

void handCursorToBios() { setBiosCursor(); }

void takeCursorFromBios() {
    // What the other program (or the BIOS drawing its text) left in the adapter's registers.
    if (graphics()) defaultWriting();
    // Reads back where the other writer left the cursor. The limits below fit it to this mode's
    // rows and columns, so no wrap is pending afterwards.
    const Registers r = video(0x0300, static_cast<std::uint16_t>(s.shownPage << 8));
    s.row = (r.dx >> 8) + 1;
    s.column = (r.dx & 0xFF) + 1;
    if (s.row > s.geometry->rows) s.row = s.geometry->rows;
    if (s.column > s.geometry->columns) s.column = s.geometry->columns;
}

std::uint32_t shownPageHash() {
    // FNV-1a over the page's double words, plane 0 to plane 3.
    std::uint32_t hash = 2166136261u;
    const std::uint32_t base = pageBase(s.shownPage);
    const std::uint32_t bytes = pageBytes();
    setVideoSegment(VIDEO_SEGMENT);
    for (std::uint8_t plane = 0; plane < 4; ++plane) {
        // The CPU reads one plane at a time, chosen by this register, so the page is walked four
        // times.
        outIndexed(GRAPHICS, READ_MAP, plane);
        // Mixes in four bytes per step, so the result differs from the usual bytewise FNV-1a.
        for (std::uint32_t at = 0; at < bytes; at += 4) hash = (hash ^ videoDword(base + at)) * 16777619u;
    }
    outIndexed(GRAPHICS, READ_MAP, 0);
    return hash;
}

}  // namespace dos
