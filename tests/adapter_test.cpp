// adapter_test.cpp: the emulated adapter, keyboard and key scripts.
#include <gtest/gtest.h>

#include "platform/host/adapter.h"
#include "platform/host/font.h"
#include "platform/host/keyboard.h"
#include "platform/host/keyscript.h"
#include "platform/host/pc_keyboard.h"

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
                          {256, Mode::Menu, 2},  {128, Mode::Menu, 1},  {64, Mode::Text, 8}};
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

// Copies and scrolls skip lines they know to be blank: after any mix of drawing, copying,
// scrolling and clearing, every page must hold what plain whole-page arithmetic gives.
TEST(AdapterPages, CopiesAndScrollsMatchAPlainModelOfThePages) {
    Adapter a = titleAdapter();
    constexpr int W = 320, H = 200;
    std::vector<std::vector<std::uint8_t>> model(8, std::vector<std::uint8_t>(W * H, 0));
    std::uint64_t seed = 99;
    const auto next = [&](int n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
    };
    for (int step = 0; step < 3000; ++step) {
        const int draw = a.drawPage();
        switch (next(6)) {
        case 0: {  // a star
            const int x = next(W), y = next(H), colour = next(16);
            a.plotPixel(static_cast<float>(x), static_cast<float>(y), colour);
            model[draw][y * W + x] = static_cast<std::uint8_t>(colour);
            break;
        }
        case 1: {  // a character
            const int row = 1 + next(24), column = 1 + next(40), colour = next(16);
            const char c = static_cast<char>(32 + next(95));
            a.moveCursor(row, column);
            a.setTextColour(colour);
            a.putCharacter(static_cast<std::uint8_t>(c));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    model[draw][((row - 1) * 8 + y) * W + (column - 1) * 8 + x] =
                        (host::FONT_8X8[static_cast<unsigned char>(c)][y] & (0x80 >> x)) ? colour : 0;
            break;
        }
        case 2: {  // a page copy
            const int from = next(8), to = next(8);
            a.copyPage(from, to);
            model[to] = model[from];
            break;
        }
        case 3: {  // the text window scrolls
            a.scrollTextWindow();
            std::copy(model[draw].begin() + 8 * W, model[draw].begin() + 192 * W, model[draw].begin());
            std::fill(model[draw].begin() + 184 * W, model[draw].begin() + 192 * W, 0);
            break;
        }
        case 4:
            a.selectPages(next(8), 0);
            break;
        default:
            if (next(20) == 0) {
                a.clearScreen();
                std::fill(model[draw].begin(), model[draw].end(), 0);
            }
            break;
        }
    }
    for (int page = 0; page < 8; ++page)
        EXPECT_TRUE(std::equal(model[page].begin(), model[page].end(), a.pixels(page))) << "page " << page;
}

// ---- Keyboard ------------------------------------------------------------------------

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
    const Case cases[] = {
        {"Esc", "\x1b"}, {"Enter", "\r"}, {"Bksp", "\b"}, {"Tab", "\t"}, {"C-c", "\x03"},
        {"Up", std::string("\0\x48", 2)}, {"Left", std::string("\0\x4B", 2)},
        {"F1", std::string("\0\x3B", 2)}, {"F12", std::string("\0\x86", 2)},
        {"C-Left", std::string("\0\x73", 2)}, {"C-End", std::string("\0\x75", 2)},
        {"A-a", std::string("\0\x1E", 2)}, {"A-z", std::string("\0\x2C", 2)},
        {"C-Break", ""},
    };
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
}

}  // namespace
