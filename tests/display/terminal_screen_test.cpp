// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_screen_test.cpp: the terminal's frames, read back by a small terminal: what it
// shows after each frame is the cells asked for, and a frame of a few changed cells is
// a few bytes, with colour changes only where a character's colour changes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host/display/terminal_screen.h"
#include "tests/display/tmux.h"

namespace {

using host::TerminalCell;

constexpr int ROWS = 25, COLUMNS = 80;

host::TerminalStrings ansiStrings() {
    host::TerminalStrings s;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c)
            s.cursorTo.push_back("\033[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H");
    s.right.resize(COLUMNS);
    for (int n = 1; n < COLUMNS; ++n) s.right[static_cast<std::size_t>(n)] = "\033[" + std::to_string(n) + "C";
    for (int i = 0; i < 16; ++i) s.colours[static_cast<std::size_t>(i)] = "\033[38;5;" + std::to_string(i) + "m";
    s.clear = "\033[0m\033[48;5;16m\033[H\033[2J";
    s.showCursor = "\033[?25h";
    s.hideCursor = "\033[?25l";
    return s;
}

// Just enough of a terminal to read the frames: cursor moves, colours, clear, characters.
struct LittleTerminal {
    std::vector<TerminalCell> cells = std::vector<TerminalCell>(ROWS * COLUMNS, TerminalCell{U' ', 0});
    int row = 0, column = 0, colour = 7;
    bool cursorVisible = true;
    int colourChanges = 0;

    void apply(const std::string& bytes) {
        const std::u32string text = displaytest::decodeUtf8(bytes);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != U'\033') {
                ASSERT_LT(row, ROWS);
                ASSERT_LT(column, COLUMNS) << "a character past the margin";
                cells[static_cast<std::size_t>(row * COLUMNS + column)] = {text[i], static_cast<std::uint8_t>(colour)};
                ++column;
                continue;
            }
            ASSERT_LT(i + 1, text.size());
            ASSERT_EQ(text[i + 1], U'[');
            std::string parameters;
            std::size_t k = i + 2;
            while (k < text.size() && ((text[k] >= U'0' && text[k] <= U'9') || text[k] == U';' || text[k] == U'?'))
                parameters += static_cast<char>(text[k++]);
            ASSERT_LT(k, text.size());
            const char32_t final = text[k];
            i = k;
            if (final == U'H') {
                const std::size_t semicolon = parameters.find(';');
                row = parameters.empty() ? 0 : std::stoi(parameters.substr(0, semicolon)) - 1;
                column = semicolon == std::string::npos ? 0 : std::stoi(parameters.substr(semicolon + 1)) - 1;
            } else if (final == U'C') {
                column += std::stoi(parameters);
            } else if (final == U'J') {
                std::fill(cells.begin(), cells.end(), TerminalCell{U' ', 0});
            } else if (final == U'm') {
                if (parameters.starts_with("38;5;")) {
                    colour = std::stoi(parameters.substr(5));
                    ++colourChanges;
                }
            } else if (final == U'h' || final == U'l') {
                cursorVisible = final == U'h';
            } else {
                FAIL() << "unexpected sequence " << parameters << static_cast<char>(final);
            }
        }
    }
    // Blanks show no colour.
    bool shows(const std::vector<TerminalCell>& want) const {
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (cells[i].glyph != want[i].glyph) return false;
            if (want[i].glyph != U' ' && cells[i].colour != want[i].colour) return false;
        }
        return true;
    }
};

TEST(TerminalScreen, EachFrameLeavesTheTerminalShowingItsCells) {
    host::TerminalScreen screen(ansiStrings());
    LittleTerminal terminal;
    std::mt19937 random(7);
    std::vector<TerminalCell> cells(ROWS * COLUMNS, TerminalCell{U' ', 7});
    const char32_t glyphs[] = {U' ', U'A', U'⠁', U'⣿', U'░', U'é', U' ', U' '};
    for (int frame = 0; frame < 200; ++frame) {
        // A few cells change each frame (stars), and now and then many (a new screen).
        const int changes = frame % 50 == 0 ? 1500 : 12;
        for (int n = 0; n < changes; ++n) {
            TerminalCell& cell = cells[random() % cells.size()];
            cell = {glyphs[random() % std::size(glyphs)],
                    static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 16 : 15)};
        }
        const int cursorRow = static_cast<int>(random() % ROWS), cursorColumn = static_cast<int>(random() % COLUMNS);
        const bool visible = frame % 3 == 0;
        std::string out;
        screen.frame(cells, cursorRow, cursorColumn, visible, out);
        terminal.apply(out);
        ASSERT_TRUE(terminal.shows(cells)) << "frame " << frame;
        EXPECT_EQ(terminal.cursorVisible, visible);
        if (visible) {
            EXPECT_EQ(terminal.row, cursorRow) << "frame " << frame;
            EXPECT_EQ(terminal.column, cursorColumn) << "frame " << frame;
        }
    }
    // After invalidate() the whole screen is drawn again from a clear.
    screen.invalidate();
    std::string out;
    screen.frame(cells, 0, 0, false, out);
    LittleTerminal fresh;
    fresh.apply(out);
    EXPECT_TRUE(fresh.shows(cells));
}

TEST(TerminalScreen, AFrameOfAFewChangesIsAFewBytes) {
    host::TerminalScreen screen(ansiStrings());
    std::vector<TerminalCell> cells(ROWS * COLUMNS, TerminalCell{U' ', 0});
    std::string out;
    screen.frame(cells, 0, 0, false, out);
    // Unchanged: nothing at all.
    out.clear();
    screen.frame(cells, 0, 0, false, out);
    EXPECT_EQ(out, "");
    // Two white stars on one row, one grey: one move each, two colour changes; the star
    // right after the grey one needs no move.
    cells[5 * COLUMNS + 10] = {U'⠁', 15};
    cells[5 * COLUMNS + 40] = {U'⠂', 7};
    cells[5 * COLUMNS + 41] = {U'⠄', 7};
    cells[9 * COLUMNS + 3] = {U'⠈', 7};
    out.clear();
    screen.frame(cells, 0, 0, false, out);
    LittleTerminal terminal;
    terminal.apply(out);
    EXPECT_EQ(terminal.colourChanges, 2) << out;
    EXPECT_EQ(out, "\033[6;11H\033[38;5;15m⠁\033[29C\033[38;5;7m⠂⠄\033[10;4H⠈");
    // A star going out is a blank: no colour for it.
    cells[9 * COLUMNS + 3] = {U' ', 7};
    out.clear();
    screen.frame(cells, 0, 0, false, out);
    EXPECT_EQ(out, "\033[10;4H ");
}

TEST(TerminalScreen, AFrameToldWhichCellsChangedWritesTheBytesOfAWholeFrame) {
    // The same frames to two screens: one looks at every cell, the other at the cells marked
    // as changed, and now and then at a few more that did not change, or after invalidate().
    struct Case {
        const char* name;
        int extraMarks;
        bool invalidateSometimes;
        bool lastCellScrolls;
    };
    const Case cases[] = {
        {"exactly the changed cells", 0, false, false},
        {"some unchanged cells marked too", 40, false, false},
        {"screens invalidated now and then", 5, true, false},
        {"the last cell scrolls", 5, false, true},
    };
    for (const Case& c : cases) {
        host::TerminalStrings strings = ansiStrings();
        strings.lastCellScrolls = c.lastCellScrolls;
        host::TerminalScreen whole(strings), marked(strings);
        std::mt19937 random(11);
        std::vector<TerminalCell> cells(ROWS * COLUMNS, TerminalCell{U' ', 7});
        const char32_t glyphs[] = {U' ', U'A', U'⠁', U'⣿', U'é', U' '};
        for (int frame = 0; frame < 150; ++frame) {
            std::vector<std::uint64_t> changed((ROWS * COLUMNS + 63) / 64);
            const auto mark = [&](std::size_t at) { changed[at / 64] |= std::uint64_t{1} << (at % 64); };
            const int changes = frame % 40 == 0 ? 900 : 15;
            for (int n = 0; n < changes; ++n) {
                const std::size_t at = frame % 7 == 0 && n == 0 ? cells.size() - 1 : random() % cells.size();
                cells[at] = {glyphs[random() % std::size(glyphs)], static_cast<std::uint8_t>(random() % 16)};
                mark(at);
            }
            for (int n = 0; n < c.extraMarks; ++n) mark(random() % cells.size());
            if (c.invalidateSometimes && frame % 30 == 17) {
                whole.invalidate();
                marked.invalidate();
            }
            const int cursorRow = static_cast<int>(random() % ROWS),
                      cursorColumn = static_cast<int>(random() % COLUMNS);
            const bool visible = frame % 4 == 0;
            std::string wholeBytes, markedBytes;
            whole.frame(cells, cursorRow, cursorColumn, visible, wholeBytes);
            marked.frame(cells, changed, cursorRow, cursorColumn, visible, markedBytes);
            ASSERT_EQ(markedBytes, wholeBytes) << c.name << ", frame " << frame;
        }
    }
}

}  // namespace
