// SPDX-License-Identifier: GPL-3.0-or-later
// adapter_test.cpp: the emulated adapter, keyboard and key scripts.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/pc/adapter.h"
#include "platform/pc/bios_memory.h"
#include "platform/pc/cursor_mark.h"
#include "platform/pc/font.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/pc_keyboard.h"

namespace {

using console::Mode;
using host::Adapter;
using host::CellState;
using host::Fault;

// The pixels of one cell as the glyph of `c` in `colour` on colour 0 would give them.
bool cellShowsGlyph(const Adapter& a, int page, int row, int column, char c, int colour) {
    const int h = a.geometry().cellHeight;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t bits = h == 8 ? host::FONT_8X8[static_cast<unsigned char>(c)][y]
                                         : host::FONT_8X14[static_cast<unsigned char>(c)][y];
        for (int x = 0; x < 8; ++x) {
            const int expected = (bits & (0x80 >> x)) ? colour : 0;
            if (a.pixel(page, (column - 1) * 8 + x, (row - 1) * h + y) != expected) return false;
        }
    }
    return true;
}

Adapter titleAdapter(int kilobytes = 256) {
    Adapter a(kilobytes);
    a.requestMode(Mode::Title);
    return a;
}

TEST(AdapterModes, PagesFollowDisplayMemory) {
    struct Case {
        int kilobytes;
        Mode mode;
        int pages;
    };
    const Case cases[] = {{64, Mode::Title, 2}, {128, Mode::Title, 4}, {256, Mode::Title, 8},
                          {256, Mode::Menu, 2}, {128, Mode::Menu, 1},  {64, Mode::Text, 8}};
    for (const Case& c : cases) {
        Adapter a(c.kilobytes);
        a.requestMode(c.mode);
        EXPECT_EQ(a.pageCount(), c.pages) << c.kilobytes << " KB";
    }
}

TEST(AdapterModes, RequestingTheModeInForceChangesNothing) {
    Adapter a = titleAdapter();
    ASSERT_EQ(a.selectPages(2, 0), Fault::None);
    a.setTextColour(1);
    a.moveCursor(5, 7);
    a.plotPixel(10, 10, 4);
    a.requestMode(Mode::Title);
    EXPECT_EQ(a.drawPage(), 2);
    EXPECT_EQ(a.textColour(), 1);
    EXPECT_EQ(a.cursorRow(), 5);
    EXPECT_EQ(a.pixel(2, 10, 10), 4);
}

TEST(AdapterModes, ANewModeResetsAndClearsEverything) {
    Adapter a = titleAdapter();
    a.selectPages(2, 0);
    a.setTextColour(1);
    a.moveCursor(5, 7);
    a.plotPixel(10, 10, 4);
    a.requestMode(Mode::Menu);
    a.requestMode(Mode::Title);
    EXPECT_EQ(a.drawPage(), 0);
    EXPECT_EQ(a.shownPage(), 0);
    EXPECT_EQ(a.textColour(), 15);
    EXPECT_EQ(a.cursorRow(), 1);
    EXPECT_EQ(a.cursorColumn(), 1);
    for (int page = 0; page < a.pageCount(); ++page) EXPECT_EQ(a.pixel(page, 10, 10), 0);
}

TEST(AdapterPages, AChangeOfPagesResetsTheColourButTheSamePagesDoNot) {
    Adapter a = titleAdapter();
    a.setTextColour(1);
    a.selectPages(0, 0);
    EXPECT_EQ(a.textColour(), 1);
    a.selectPages(2, 0);
    EXPECT_EQ(a.textColour(), 15);
}

TEST(AdapterPages, PagesBeyondDisplayMemoryAreIllegal) {
    Adapter a = titleAdapter(64);
    EXPECT_EQ(a.copyPage(3, 2), Fault::IllegalFunctionCall);
    EXPECT_EQ(a.selectPages(2, 0), Fault::IllegalFunctionCall);
    EXPECT_EQ(a.copyPage(1, 0), Fault::None);
    EXPECT_EQ(a.drawPage(), 0);
}

TEST(AdapterPages, ACopyTakesPixelsAndCells) {
    Adapter a = titleAdapter();
    a.selectPages(2, 0);
    a.moveCursor(3, 4);
    a.print("Q");
    a.plotPixel(300, 190, 9);
    const auto before = a.shownVersion();
    ASSERT_EQ(a.copyPage(2, 0), Fault::None);
    EXPECT_GT(a.shownVersion(), before);
    EXPECT_EQ(a.pixel(0, 300, 190), 9);
    EXPECT_EQ(a.cell(0, 3, 4).character, 'Q');
    EXPECT_TRUE(cellShowsGlyph(a, 0, 3, 4, 'Q', 15));
}

TEST(AdapterPixels, PositionsRoundHalfToEvenAndOffScreenIsSkipped) {
    struct Case {
        float x, y;
        int px, py;  // -1: not drawn
    };
    const Case cases[] = {
        {158.5f, 10.0f, 158, 10}, {159.5f, 10.0f, 160, 10}, {10.0f, 102.5f, 10, 102},
        {10.0f, 103.5f, 10, 104}, {-0.5f, 5.0f, 0, 5},      {319.49f, 5.0f, 319, 5},
        {319.5f, 5.0f, -1, -1},   {5.0f, 199.5f, -1, -1},   {-0.51f, 5.0f, -1, -1},
    };
    for (const Case& c : cases) {
        Adapter a = titleAdapter();
        a.plotPixel(c.x, c.y, 15);
        int lit = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (a.pixel(0, x, y) == 15) {
                    ++lit;
                    EXPECT_EQ(x, c.px) << c.x;
                    EXPECT_EQ(y, c.py) << c.y;
                }
        EXPECT_EQ(lit, c.px < 0 ? 0 : 1) << c.x << "," << c.y;
    }
}

// A row keeps only so many pixels drawn over its cells beside them; past that it is drawn.
// Rows filled beyond that, each above a row with a few pixels of its own, must still show
// every pixel, on the page and on a copy of it.
TEST(AdapterPixels, RowsDrawnOverPastTheirRoomShowEveryPixel) {
    struct Plot {
        int x, y, colour;
    };
    struct Case {
        const char* name;
        bool text;  // an 'A' in column 30 of each filled row, once it is full
    };
    const Case cases[] = {
        {"rows filled pixel by pixel", false},
        {"a run of text beside a full row, then more pixels", true},
    };
    for (const Case& c : cases) {
        Adapter a = titleAdapter();
        std::vector<std::uint8_t> expected(320 * 200, 0);
        const auto plot = [&](const std::vector<Plot>& plots) {
            for (const Plot& p : plots) {
                a.plotPixel(static_cast<float>(p.x), static_cast<float>(p.y), p.colour);
                expected[static_cast<std::size_t>(p.y * 320 + p.x)] = static_cast<std::uint8_t>(p.colour);
            }
        };
        // Each row in an order of its own: a stride prime to the count, as stars come.
        constexpr std::array<int, 12> SMALL_STRIDES = {37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83};
        constexpr std::array<int, 12> ROW_STRIDES = {997,  1009, 1013, 1019, 1021, 1031,
                                                     1033, 1039, 1049, 1051, 1061, 1063};
        for (int row = 1; row <= 23; row += 2) {
            const int top = (row - 1) * 8;
            const int small = SMALL_STRIDES[static_cast<std::size_t>(row / 2)];
            const int whole = ROW_STRIDES[static_cast<std::size_t>(row / 2)];
            std::vector<Plot> below, filled, after;
            for (int x = 100; x < 108; ++x) below.push_back({x, top + 8 + 3, 12});
            // Without text the whole row, pixel by pixel; with it a row's room in its first
            // cells, then the last cells.
            if (c.text) {
                for (int i = 0; i < 64; ++i) {
                    const int j = i * small % 512;
                    filled.push_back({j % 64, top + j / 64, 1 + i % 7});
                }
            } else {
                for (int i = 0; i < 8 * 320; ++i) {
                    const int j = i * whole % (8 * 320);
                    filled.push_back({j % 320, top + j / 320, 1 + i % 7});
                }
            }
            if (c.text)
                for (int i = 0; i < 64 * 8; ++i) {
                    const int j = i * small % 512;
                    after.push_back({256 + j % 64, top + j / 64, 5});
                }
            plot(below);
            plot(filled);
            if (c.text) {
                a.moveCursor(row, 30);
                a.print("A");
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        expected[static_cast<std::size_t>((top + y) * 320 + 29 * 8 + x)] =
                            (host::FONT_8X8['A'][y] & (0x80 >> x)) ? 15 : 0;
            }
            plot(after);
        }
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (a.pixel(0, x, y) != expected[static_cast<std::size_t>(y * 320 + x)]) ++wrong;
        EXPECT_EQ(wrong, 0) << c.name << ": pixels read one at a time";
        ASSERT_EQ(a.copyPage(0, 1), Fault::None);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), a.pixels(1))) << c.name << ": the copy";
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), a.pixels(0))) << c.name << ": the page";
    }
}

TEST(AdapterText, CellsAreOpaqueAndRememberTheirCharacter) {
    Adapter a = titleAdapter();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) a.plotPixel(static_cast<float>(x), static_cast<float>(y), 4);
    a.setTextColour(1);
    a.print("A");
    EXPECT_TRUE(cellShowsGlyph(a, 0, 1, 1, 'A', 1));
    EXPECT_EQ(a.cell(0, 1, 1), (host::Cell{'A', 1, CellState::Text}));
    a.plotPixel(0, 0, 0);  // already colour 0 in an 'A': no change
    EXPECT_EQ(a.cell(0, 1, 1).state, CellState::Text);
    a.plotPixel(0, 0, 15);
    EXPECT_EQ(a.cell(0, 1, 1).state, CellState::DrawnOver);
    EXPECT_EQ(a.cell(0, 1, 1).character, 'A');
}

TEST(AdapterText, AStringThatDoesNotFitStartsANewLineFirst) {
    Adapter a = titleAdapter();
    a.moveCursor(3, 35);
    a.print("ABCDEFG");  // 7 characters, 6 columns left
    EXPECT_EQ(a.cell(0, 3, 35).state, CellState::Blank);
    EXPECT_EQ(a.cell(0, 4, 1).character, 'A');
    EXPECT_EQ(a.cursorColumn(), 8);

    a.moveCursor(6, 35);
    a.print("ABCDEF");  // fits exactly
    EXPECT_EQ(a.cell(0, 6, 40).character, 'F');
    EXPECT_TRUE(a.wrapPending());
    a.endOfLine();  // one end of line, not two
    EXPECT_EQ(a.cursorRow(), 7);

    a.moveCursor(10, 1);
    a.print(std::string(45, 'x'));  // longer than a row from column 1: it wraps
    EXPECT_EQ(a.cell(0, 10, 40).character, 'x');
    EXPECT_EQ(a.cell(0, 11, 5).character, 'x');
    EXPECT_EQ(a.cursorRow(), 11);
    EXPECT_EQ(a.cursorColumn(), 6);
}

TEST(AdapterText, AnEndOfLineOnTheLastRowsScrollsOnlyTheTextWindowOfTheDrawingPage) {
    for (const int lastRow : {24, 25}) {
        Adapter a = titleAdapter();
        a.selectPages(2, 0);
        a.moveCursor(2, 1);
        a.print("T");
        a.moveCursor(25, 1);
        a.print("B");  // row 25 lies outside the window
        a.moveCursor(1, 1);
        a.print("G");
        a.plotPixel(100, 0, 9);  // row 1's pixels leave the page
        a.copyPage(2, 0);
        a.moveCursor(lastRow, 3);
        a.print("Z");
        a.endOfLine();
        EXPECT_EQ(a.cursorRow(), 24);
        EXPECT_EQ(a.cursorColumn(), 1);
        EXPECT_EQ(a.cell(2, 1, 1).character, 'T');
        EXPECT_TRUE(cellShowsGlyph(a, 2, 1, 1, 'T', 15));
        EXPECT_EQ(a.pixel(2, 100, 0), 0);
        if (lastRow == 24) {
            EXPECT_EQ(a.cell(2, 23, 3).character, 'Z');
            EXPECT_EQ(a.cell(2, 24, 3).state, CellState::Blank);
            EXPECT_EQ(a.cell(2, 25, 1).character, 'B');
        } else {
            EXPECT_EQ(a.cell(2, 25, 3).character, 'Z');
        }
        EXPECT_EQ(a.cell(0, 2, 1).character, 'T');  // the shown page is untouched
        EXPECT_EQ(a.pixel(0, 100, 0), 9);
    }
}

TEST(AdapterText, MenuModeCellsAreEightByFourteen) {
    Adapter a;
    a.requestMode(Mode::Menu);
    a.setTextColour(14);
    a.moveCursor(25, 80);
    a.print("M");
    EXPECT_TRUE(cellShowsGlyph(a, 0, 25, 80, 'M', 14));
    EXPECT_EQ(a.moveCursor(26, 1), Fault::IllegalFunctionCall);
    EXPECT_EQ(a.moveCursor(1, 81), Fault::IllegalFunctionCall);
}

// Copies skip lines they know to be blank, scrolls turn a ring of rows, and rows of text
// are drawn only when read: after any mix of drawing, copying, scrolling, clearing and
// reading, every page must hold what plain whole-page arithmetic gives, pixels and cells.
// Every character of code page 437 has a glyph of its own in both fonts: none but '?' itself
// looks like '?' (the old stand-in for a missing one), and two codes look alike only where the
// PC's own character set gives them the same blank (00h, 20h and FFh).
TEST(AdapterFonts, EveryCharacterHasAGlyphOfItsOwn) {
    const auto check = [](const char* name, const auto& font) {
        const auto blank = decltype(font[0]){};
        for (unsigned code : {0x00u, 0x20u, 0xFFu}) EXPECT_EQ(font[code], blank) << name << " " << std::hex << code;
        for (unsigned code = 0; code < 256; ++code) {
            if (code == 0x00 || code == 0x20 || code == 0xFF) continue;
            EXPECT_NE(font[code], blank) << name << ": " << std::hex << code << "h is blank";
            if (code != '?') {
                EXPECT_NE(font[code], font['?']) << name << ": " << std::hex << code << "h looks like '?'";
            }
            for (unsigned other = code + 1; other < 256; ++other)
                EXPECT_NE(font[code], font[other])
                    << name << ": " << std::hex << code << "h and " << other << "h look alike";
        }
    };
    check("8-line font", host::FONT_8X8);
    check("14-line font", host::FONT_8X14);
}

TEST(AdapterPages, CopiesAndScrollsMatchAPlainModelOfThePages) {
    struct Case {
        const char* name;
        Mode mode;
        int pages;
        int box;         // plots in a box this wide round the middle, 16 lines high; 0: anywhere
        int colours;     // colours drawn with: 2 makes plots put back what the glyph shows
        int clearOneIn;  // of the steps that may clear the drawing page
    };
    const Case cases[] = {
        {"title", Mode::Title, 8, 0, 16, 20},
        {"menu", Mode::Menu, 2, 0, 16, 20},
        // Many pixels over the same cells and more than a row keeps beside its cells.
        {"title, stars crowding a few cells", Mode::Title, 8, 24, 2, 20},
        {"menu, stars crowding a few cells", Mode::Menu, 2, 24, 2, 20},
        // Copies from pages that show nothing onto pages in every state.
        {"title, pages often blank", Mode::Title, 8, 24, 2, 2},
        {"menu, pages often blank", Mode::Menu, 2, 24, 2, 2},
    };
    for (const Case& c : cases) {
        Adapter a;
        a.requestMode(c.mode);
        ASSERT_EQ(a.pageCount(), c.pages) << c.name;
        const int W = a.geometry().width, H = a.geometry().height, CH = a.geometry().cellHeight;
        const int COLUMNS = a.geometry().columns, ROWS = a.geometry().rows;
        struct Page {
            std::vector<std::uint8_t> pixels;
            std::vector<host::Cell> cells;
        };
        std::vector<Page> model(static_cast<std::size_t>(c.pages),
                                Page{std::vector<std::uint8_t>(static_cast<std::size_t>(W) * H, 0),
                                     std::vector<host::Cell>(static_cast<std::size_t>(COLUMNS) * ROWS)});
        std::uint64_t seed = 99;
        const auto next = [&](int n) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
        };
        const auto pixelAt = [&](int x, int y) { return static_cast<std::size_t>(y) * W + x; };
        const auto cellAt = [&](int row, int column) { return static_cast<std::size_t>(row) * COLUMNS + column; };
        // The top `rows` text rows move up one; the last of them comes in blank.
        const auto scrollModel = [&](Page& page, int rows) {
            const auto line = [&](int row) {
                return page.pixels.begin() + static_cast<std::ptrdiff_t>(pixelAt(0, row * CH));
            };
            const auto cells = [&](int row) {
                return page.cells.begin() + static_cast<std::ptrdiff_t>(cellAt(row, 0));
            };
            std::copy(line(1), line(rows), line(0));
            std::fill(line(rows - 1), line(rows), 0);
            std::copy(cells(1), cells(rows), cells(0));
            std::fill(cells(rows - 1), cells(rows), host::Cell{});
        };
        for (int step = 0; step < 4000; ++step) {
            const int draw = a.drawPage();
            Page& page = model[static_cast<std::size_t>(draw)];
            switch (next(9)) {
            case 0:  // stars: with a box, a burst of them, one in four on its lines outside it
                for (int star = c.box ? 150 : 1; star > 0; --star) {
                    const int x = c.box && next(4) != 0 ? W / 2 - c.box / 2 + next(c.box) : next(W);
                    const int y = c.box ? H / 2 - 8 + next(16) : next(H);
                    const int colour = next(c.colours);
                    a.plotPixel(static_cast<float>(x), static_cast<float>(y), colour);
                    std::uint8_t& pixel = page.pixels[pixelAt(x, y)];
                    host::Cell& cell = page.cells[cellAt(y / CH, x / 8)];
                    if (pixel != colour && cell.state == CellState::Text) cell.state = CellState::DrawnOver;
                    pixel = static_cast<std::uint8_t>(colour);
                }
                break;
            case 1:
            case 2: {  // a character
                // With a box, half of the characters land under it.
                const bool underBox = c.box && next(2) == 0;
                const int row = underBox ? 1 + (H / 2 - 8) / CH + next(16 / CH + 1) : 1 + next(ROWS);
                const int column = underBox ? 1 + (W / 2 - c.box / 2) / 8 + next(c.box / 8) : 1 + next(COLUMNS);
                const int colour = next(c.colours);
                const auto ch = static_cast<unsigned char>(32 + next(95));
                a.moveCursor(row, column);
                a.setTextColour(colour);
                a.putCharacter(ch);
                for (int y = 0; y < CH; ++y) {
                    const std::uint8_t bits = CH == 8 ? host::FONT_8X8[ch][y] : host::FONT_8X14[ch][y];
                    for (int x = 0; x < 8; ++x)
                        page.pixels[pixelAt((column - 1) * 8 + x, (row - 1) * CH + y)] =
                            (bits & (0x80 >> x)) ? static_cast<std::uint8_t>(colour) : 0;
                }
                page.cells[cellAt(row - 1, column - 1)] =
                    host::Cell{ch, static_cast<std::uint8_t>(colour), CellState::Text};
                break;
            }
            case 3: {  // a page copy
                const int from = next(c.pages), to = next(c.pages);
                a.copyPage(from, to);
                model[static_cast<std::size_t>(to)] = model[static_cast<std::size_t>(from)];
                break;
            }
            case 4:  // the text window scrolls
                a.scrollTextWindow();
                scrollModel(page, Adapter::TEXT_WINDOW_ROWS);
                break;
            case 5:  // the teletype's line feed on the last row scrolls the whole screen
                a.moveCursor(ROWS, 1 + next(COLUMNS));
                a.teletype('\n');
                scrollModel(page, ROWS);
                break;
            case 6: a.selectPages(next(c.pages), 0); break;
            case 7: {  // a display reads a page, whole or a pixel and a cell at a time
                const int shown = next(c.pages);
                const Page& expected = model[static_cast<std::size_t>(shown)];
                if (next(2) == 0) {
                    ASSERT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), a.pixels(shown)))
                        << c.name << " page " << shown << " at step " << step;
                } else {
                    const int x = next(W), y = next(H);
                    ASSERT_EQ(a.pixel(shown, x, y), expected.pixels[pixelAt(x, y)])
                        << c.name << " page " << shown << " at step " << step;
                }
                const int row = next(ROWS), column = next(COLUMNS);
                ASSERT_EQ(a.cell(shown, row + 1, column + 1), expected.cells[cellAt(row, column)])
                    << c.name << " page " << shown << " at step " << step;
                // Each cell of that row alone, and whether its pixels may differ from its character's.
                const std::uint64_t drawnOver = a.cellsDrawnOver(shown, row + 1);
                for (int x0 = 0; x0 < COLUMNS; ++x0) {
                    std::array<std::uint8_t, 8 * 14> lines{};
                    a.cellPixels(shown, row + 1, x0 + 1, lines.data());
                    const host::Cell& under = expected.cells[cellAt(row, x0)];
                    bool differs = false;
                    for (int y = 0; y < CH; ++y) {
                        const std::uint8_t bits =
                            CH == 8 ? host::FONT_8X8[under.character][y] : host::FONT_8X14[under.character][y];
                        for (int x = 0; x < 8; ++x) {
                            const std::uint8_t want = expected.pixels[pixelAt(x0 * 8 + x, row * CH + y)];
                            ASSERT_EQ(lines[static_cast<std::size_t>(y * 8 + x)], want)
                                << c.name << " page " << shown << " at step " << step;
                            const bool lit = under.state != CellState::Blank && (bits & (0x80 >> x));
                            differs = differs || want != (lit ? under.colour : 0);
                        }
                    }
                    if (differs && x0 < 64) {
                        ASSERT_TRUE(drawnOver >> x0 & 1) << c.name << " page " << shown << " at step " << step;
                    }
                }
                break;
            }
            default:
                if (next(c.clearOneIn) == 0) {
                    a.clearScreen();
                    std::fill(page.pixels.begin(), page.pixels.end(), 0);
                    std::fill(page.cells.begin(), page.cells.end(), host::Cell{});
                }
                break;
            }
        }
        for (int p = 0; p < c.pages; ++p) {
            const Page& expected = model[static_cast<std::size_t>(p)];
            EXPECT_TRUE(std::equal(expected.cells.begin(), expected.cells.end(), a.cells(p)))
                << c.name << " page " << p;
            EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), a.pixels(p)))
                << c.name << " page " << p;
        }
    }
}

// ---- Keyboard ------------------------------------------------------------------------

// The flags byte at 0040:0017 is the keyboard's own; the rest of the BIOS data area holds what
// is written there; outside it, nothing.
TEST(BiosMemory, TheFlagsByteIsTheKeyboardsAndTheRestOfTheDataAreaIsMemory) {
    host::Keyboard keyboard;
    host::BiosMemory memory(keyboard);
    memory.write(0x417, 0x40);
    EXPECT_EQ(keyboard.flags(), 0x40);
    keyboard.flags() = 0x20;
    EXPECT_EQ(memory.read(0x417), 0x20);
    memory.write(0x400, 7);
    memory.write(0x4FF, 9);
    EXPECT_EQ(memory.read(0x400), 7);
    EXPECT_EQ(memory.read(0x4FF), 9);
    memory.write(0x500, 5);
    memory.write(0x3FF, 5);
    EXPECT_EQ(memory.read(0x500), 0);
    EXPECT_EQ(memory.read(0x3FF), 0);
}

TEST(Keyboard, HoldsFifteenKeysAndRingsForTheSixteenth) {
    host::Keyboard k;
    int bells = 0;
    k.onBell = [&] { ++bells; };
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(k.type(host::keyWordForCharacter(static_cast<char>('a' + i))));
    EXPECT_FALSE(k.type(host::keyWordForCharacter('z')));
    EXPECT_EQ(bells, 1);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(k.poll().text(), std::string(1, static_cast<char>('a' + i)));
    EXPECT_TRUE(k.poll().empty());
}

TEST(Keyboard, PollsReportKeysAsTheBiosDoes) {
    struct Case {
        const char* name;
        std::string expected;  // empty: no key
    };
    // clang-format off
    const Case cases[] = {
        {"Esc", "\x1b"}, {"Enter", "\r"}, {"Bksp", "\b"}, {"Tab", "\t"}, {"C-c", "\x03"},
        {"Up", std::string("\0\x48", 2)}, {"Left", std::string("\0\x4B", 2)},
        {"F1", std::string("\0\x3B", 2)}, {"F12", std::string("\0\x86", 2)},
        {"C-Left", std::string("\0\x73", 2)}, {"C-End", std::string("\0\x75", 2)},
        {"A-a", std::string("\0\x1E", 2)}, {"A-z", std::string("\0\x2C", 2)},
        {"C-Break", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        host::Keyboard k;
        const auto word = host::keyWordForName(c.name);
        ASSERT_TRUE(word) << c.name;
        k.type(*word);
        EXPECT_EQ(k.poll().text(), c.expected) << c.name;
        EXPECT_TRUE(k.empty()) << c.name;
    }
}

TEST(Keyboard, CtrlBreakIsDroppedAndTheNextKeyComesThrough) {
    host::Keyboard k;
    k.type(host::CTRL_BREAK);
    k.type(host::keyWordForCharacter('q'));
    EXPECT_EQ(k.poll().text(), "q");
}

TEST(KeyScript, TokensBecomeSteps) {
    const auto parsed = host::parseKeyScript("a {Esc}[xy]{wait 3}{shot a b.png}{text t.txt}");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.steps.size(), 7u);
    using Kind = host::ScriptStep::Kind;
    EXPECT_EQ(parsed.steps[0].keys, std::vector<host::KeyWord>{0x1E61});
    EXPECT_EQ(parsed.steps[1].keys, std::vector<host::KeyWord>{0x3920});
    EXPECT_EQ(parsed.steps[2].keys, std::vector<host::KeyWord>{0x011B});
    EXPECT_EQ(parsed.steps[3].keys, (std::vector<host::KeyWord>{0x2D78, 0x1579}));
    EXPECT_EQ(parsed.steps[4].kind, Kind::Wait);
    EXPECT_EQ(parsed.steps[4].count, 3);
    EXPECT_EQ(parsed.steps[5].kind, Kind::Shot);
    EXPECT_EQ(parsed.steps[5].path, "a b.png");
    EXPECT_EQ(parsed.steps[6].kind, Kind::Text);
}

TEST(KeyScript, BadScriptsSayWhy) {
    for (const char* bad : {"{Nope}", "{wait}", "{wait x}", "{wait -1}", "[ab", "{Esc", "[{wait 1}]", "\x01"}) {
        EXPECT_NE(host::parseKeyScript(bad).error, "") << bad;
    }
    struct Case {
        std::string script, error;
    };
    for (const Case& c : std::vector<Case>{
             {"{shot  }", "{shot} needs an argument"},
             {"{text }", "{text} needs an argument"},
             {"a\xc3\xa9z", "no key types '\xc3\xa9'"},        // the whole character, é
             {"\xe2\x94\x80", "no key types '\xe2\x94\x80'"},  // and ─
             {"a\xc3", "no key types '\\xC3'"},                // a character cut short
             {"\xa9", "no key types '\\xA9'"},                 // no character's start
         })
        EXPECT_EQ(host::parseKeyScript(c.script).error, c.error) << c.script;
}

// The window and the page draw the cursor as a PC's EGA does: the cell's last scan lines but
// one (the 14-line cell's lines 11 and 12, the 8-line cell's 5 and 6), eight pixels wide, in
// the colour of the character there, or the colour text would take on a blank cell.
TEST(AdapterCursor, TheMarkIsTheCellsLastScanLinesButOne) {
    struct Case {
        const char* name;
        Mode mode;
        int row, column;
        bool written;  // a character in colour 4 at the cursor
        int top, bottom, left, colour;
    };
    const Case cases[] = {
        {"the menu's first cell, blank", Mode::Menu, 1, 1, false, 11, 13, 0, 9},
        {"a written cell keeps its colour", Mode::Menu, 3, 10, true, 39, 41, 72, 4},
        {"the title card's last cell", Mode::Title, 25, 40, false, 197, 199, 312, 9},
        {"the text mode's last row", Mode::Text, 25, 80, false, 347, 349, 632, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Adapter a;
        a.requestMode(c.mode);
        ASSERT_EQ(a.moveCursor(c.row, c.column), Fault::None);
        if (c.written) {
            a.setTextColour(4);
            a.putCharacter('A');
            ASSERT_EQ(a.moveCursor(c.row, c.column), Fault::None);
        }
        a.setTextColour(9);
        const host::CursorMark mark = host::cursorMark(a);
        EXPECT_EQ(mark.top, c.top);
        EXPECT_EQ(mark.bottom, c.bottom);
        EXPECT_EQ(mark.left, c.left);
        EXPECT_EQ(mark.colour, c.colour);
    }
}

}  // namespace
