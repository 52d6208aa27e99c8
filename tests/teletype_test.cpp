// SPDX-License-Identifier: GPL-3.0-or-later
// teletype_test.cpp: what a started program's bytes put on the menu screen: escape
// sequences unseen, UTF-8 as the PC's own characters, and the cursor at the edges.
#include <gtest/gtest.h>

#include "platform/pc/cp437.h"
#include "platform/pc/teletype.h"

namespace {

using host::Adapter;

// A menu-mode adapter with a teletype writing to it. The adapter is declared first because the
// teletype is built from it, and the bell callback holds `this`, so a Screen must stay where it
// was made.
struct Screen {
    Screen() { adapter.requestMode(console::Mode::Menu); }
    // The row's characters from column 1, as code page 437 bytes, blanks at the end dropped.
    std::string row(int r) const {
        std::string text;
        for (int c = 1; c <= 80; ++c) {
            const host::Cell& cell = adapter.cell(adapter.drawPage(), r, c);
            // A blank cell and a written space read the same, and both vanish at the end of a row,
            // so a test cannot tell "a" from "a" followed by spaces.
            text += cell.state == host::CellState::Blank ? ' ' : static_cast<char>(cell.character);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    Adapter adapter;
    int bells = 0;
    host::Teletype teletype{adapter, [this] { ++bells; }};
};

TEST(Teletype, BytesToScreen) {
    struct Case {
        const char* name;
        int row, column;  // where the cursor starts
        std::string bytes;
        std::string shown;      // the start row afterwards (code page 437)
        int endRow, endColumn;  // the cursor afterwards
        // Left out of the rows that ring nothing, which then check for silence.
        int bells = 0;
    };
    // Exactly one row. Its last character moves the cursor to column 1 of the next row at once;
    // from row 25 that scrolls, so a further "A" stands alone on the new bottom row.
    const std::string full(80, 'x');
    // clang-format off
    const std::vector<Case> cases = {
        {"plain text", 1, 1, "abc", "abc", 1, 4},
        {"CSI colour", 1, 1, "\x1b[1;31mred\x1b[0m", "red", 1, 4},
        {"CSI with a private mark", 1, 1, "\x1b[?25lA\x1b[?25h", "A", 1, 2},
        {"OSC ended by BEL", 1, 1, "\x1b]0;title\aA", "A", 1, 2},
        {"OSC ended by ESC \\", 1, 1, "\x1b]0;title\x1b\\A", "A", 1, 2},
        {"DCS ended by ESC \\", 1, 1, "\x1bPq#0;2;0;0;0\x1b\\A", "A", 1, 2},
        {"ESC then a new sequence ends a string", 1, 1, "\x1b]0;t\x1b[mA", "A", 1, 2},
        {"charset designation", 1, 1, "\x1b(BA\x1b)0B", "AB", 1, 3},
        {"two-byte escape", 1, 1, "\x1b" "7A\x1b" "8", "A", 1, 2},
        {"CAN ends a sequence", 1, 1, "\x1b[12\x18" "A", "A", 1, 2},
        {"bell", 1, 1, "a\ab", "ab", 1, 3, 1},
        {"two-byte UTF-8", 1, 1, "\xc3\xa9", "\x82", 1, 2},
        {"three-byte UTF-8", 1, 1, "\xe2\x94\x80", "\xc4", 1, 2},
        {"four-byte UTF-8 outside the PC's set", 1, 1, "\xf0\x9f\x8e\xb5", "?", 1, 2},
        {"a glyph among the control codes", 1, 1, "\xe2\x98\xba\xe2\x97\x98", "\x01\x08", 1, 3},
        {"no-break space", 1, 1, "\xc2\xa0", "\xff", 1, 2},
        {"euro sign", 1, 1, "\xe2\x82\xac", "?", 1, 2},
        {"stray continuation byte", 1, 1, "a\x80" "b", "a?b", 1, 4},
        {"cut short by a letter", 1, 1, "\xe2\x94" "A", "?A", 1, 3},
        {"cut short by a line feed", 1, 1, "\xc3\n", "?", 2, 2},
        {"cut short by an escape", 1, 1, "\xe2\x94\x1b[m\x80" "A", "??A", 1, 4},
        // Broken at the byte that cannot follow, as common::decodeUtf8 reads UTF-8 everywhere.
        {"overlong encoding", 1, 1, "\xc0\xaf\xe0\x80\xaf", "?????", 1, 6},
        {"surrogate", 1, 1, "\xed\xa0\x80", "???", 1, 4},
        {"beyond Unicode", 1, 1, "\xf4\x90\x80\x80", "????", 1, 5},
        {"Latin-1 byte, not UTF-8", 1, 1, "caf\xe9!", "caf?!", 1, 6},
        {"other control codes are not drawn", 1, 1, "a\x01\x0c\x7f" "b", "ab", 1, 3},
        {"CR", 3, 10, "\rA", "A", 3, 2},
        {"LF keeps the column", 3, 10, "\nA", "", 4, 11},
        {"BS", 3, 10, "\b\bA", "       A", 3, 9},
        {"BS at column 1", 3, 1, "\bA", "A", 3, 2},
        {"TAB", 3, 1, "a\tb", "a       b", 3, 10},
        {"TAB at column 80 wraps", 3, 80, "\tb", "", 4, 2},
        {"the 80th character wraps", 3, 1, full, full, 4, 1},
        {"CR at column 80", 3, 80, "\rA", "A", 3, 2},
        {"BS at column 80", 3, 80, "\bA", std::string(78, ' ') + "A", 3, 80},
        {"LF on row 25 scrolls", 25, 5, "\nA", "    A", 25, 6},
        {"wrap on row 25 scrolls", 25, 1, full + "A", "A", 25, 2},
        {"TAB on row 25, column 80", 25, 80, "\t", "", 25, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new screen for each case, so neither text nor a half-read sequence carries over.
        Screen s;
        ASSERT_EQ(s.adapter.moveCursor(c.row, c.column), host::Fault::None) << c.name;
        s.teletype.write(c.bytes);
        // This is the row the cursor started on, not where it ended. After a line feed from row 3
        // the "A" lands on row 4 and row 3 must stay empty; on row 25 the same row number shows
        // the line scrolled in.
        EXPECT_EQ(s.row(c.row), c.shown) << c.name;
        EXPECT_EQ(s.adapter.cursorRow(), c.endRow) << c.name;
        EXPECT_EQ(s.adapter.cursorColumn(), c.endColumn) << c.name;
        EXPECT_EQ(s.bells, c.bells) << c.name;
    }
}

TEST(Teletype, SequencesSplitAcrossWritesAreTheSame) {
    // Holds a colour sequence, a three-byte character and a title string ended by two bytes, so
    // that byte-by-byte writing cuts each kind in the middle. The teletype must keep its place
    // between writes.
    const std::string bytes = "\x1b[1;31mr\xe2\x94\x80\x1b]0;t\x1b\\d\n";
    Screen whole, split;
    whole.teletype.write(bytes);
    for (const char c : bytes) split.teletype.write(std::string(1, c));
    EXPECT_EQ(whole.row(1), split.row(1));
    // Checked against fixed text too, since both screens could be wrong in the same way. The
    // literal is split because "d" would be read as part of the hex escape.
    EXPECT_EQ(whole.row(1),
              "r\xc4"
              "d");
}

TEST(Cp437, EveryGlyphFindsItsCodeAgain) {
    // Getting each code back also shows that no two codes from 1 to 255 share a glyph, as the
    // lookup could return only one of them. Code 0 is left out.
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(host::cp437FromUnicode(host::CP437_TO_UNICODE[static_cast<std::size_t>(code)]), code) << code;
    // Tab is a control code in Unicode, not the glyph that the table holds at code 9, so it has no
    // answer.
    EXPECT_EQ(host::cp437FromUnicode(U'\t'), std::nullopt);
    EXPECT_EQ(host::cp437FromUnicode(U'\u00e9'), 0x82);
}

}  // namespace
