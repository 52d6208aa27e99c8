// SPDX-License-Identifier: GPL-3.0-or-later
// The line editor's keys and the reading rules.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using console::EditAction;
using console::EditKey;
using console::Key;
using console::LineEditor;

// A key that gives one byte: length 1, with the code first and the second byte unused.
constexpr Key ordinary(unsigned char code) { return Key{1, {static_cast<char>(code), 0}}; }
// A key with no character of its own: length 2, a zero byte, then the scan code. editKeyFor tells
// the two forms apart by the length and that zero.
constexpr Key extended(unsigned char scan) { return Key{2, {0, static_cast<char>(scan)}}; }

struct NamedKey {
    std::string_view name;
    Key key;
};

// The names a script may put in braces, matched exactly, capitals included. The Alt keys are the
// first and last scan codes of the three letter rows: 10 to 19, 1E to 26 and 2C to 32 in hex.
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", ordinary(13)},   {"BS", ordinary(8)},       {"Tab", ordinary(9)},      {"Esc", ordinary(27)},
    {"Home", extended(0x47)},  {"Up", extended(0x48)},    {"PgUp", extended(0x49)},  {"Left", extended(0x4B)},
    {"Right", extended(0x4D)}, {"End", extended(0x4F)},   {"Down", extended(0x50)},  {"PgDn", extended(0x51)},
    {"Ins", extended(0x52)},   {"Del", extended(0x53)},   {"CLeft", extended(0x73)}, {"CRight", extended(0x74)},
    {"CEnd", extended(0x75)},  {"CHome", extended(0x77)}, {"F1", extended(0x3B)},    {"F10", extended(0x44)},
    {"F11", extended(0x85)},   {"F12", extended(0x86)},   {"AltQ", extended(0x10)},  {"AltP", extended(0x19)},
    {"AltA", extended(0x1E)},  {"AltL", extended(0x26)},  {"AltZ", extended(0x2C)},  {"AltM", extended(0x32)},
};

// Expands "{*Nc}" (N times the character c) in an expected text.
std::string expand(std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // In "{*8 }" the closing brace is at 4, so the count is the 4 - 0 - 3 = 1 character from 2
        // on, and the character to repeat is the one just before the brace. That character cannot
        // itself be a closing brace, because the search stops at the first one.
        if (pattern.substr(i, 2) == "{*") {
            const std::size_t close = pattern.find('}', i);
            const std::string count(pattern.substr(i + 2, close - i - 3));
            out.append(static_cast<std::size_t>(std::atoi(count.c_str())), pattern[close - 1]);
            // The loop's own increment then steps past the brace.
            i = close;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Turns a key script into editor keys. Plain characters are typed as themselves;
// "{Name}" is a named key, "{^X}" Ctrl+X, "{#N}" the one-character code N, "{Break}" the
// platform's Ctrl+Break and "{*Nc}" N times the character c. Poll results go through
// editKeyFor, as the platform does.
std::vector<EditKey> script(std::string_view keys) {
    std::vector<EditKey> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '{') {
            // An opening brace always starts a name here, so a script that has to type one needs
            // its code, "{#123}".
            out.push_back(console::editKeyFor(ordinary(static_cast<unsigned char>(keys[i]))));
            continue;
        }
        const std::size_t close = keys.find('}', i);
        const std::string_view name = keys.substr(i + 1, close - i - 1);
        if (name == "Break") {
            // This one is pushed as a finished action because it does not come from a poll result.
            // Ctrl+C, "{^C}", takes the other way, as code 3 through editKeyFor.
            out.push_back({EditAction::Break});
        } else if (name[0] == '^') {
            // Ctrl+letter is the letter's code less that of '@': J is 0x4A, so "{^J}" gives 10, a
            // line feed. The same sum gives 28 for a backslash and 31 for an underscore.
            out.push_back(console::editKeyFor(ordinary(static_cast<unsigned char>(name[1] - '@'))));
        } else if (name[0] == '#') {
            const std::string code(name.substr(1));
            out.push_back(console::editKeyFor(ordinary(static_cast<unsigned char>(std::atoi(code.c_str())))));
        } else if (name[0] == '*') {
            // The braces are passed along with the rest, since expand looks for them itself.
            for (const char c : expand(keys.substr(i, close - i + 1)))
                out.push_back(console::editKeyFor(ordinary(static_cast<unsigned char>(c))));
        } else {
            bool found = false;
            for (const auto& named : NAMED_KEYS)
                if (named.name == name) {
                    out.push_back(console::editKeyFor(named.key));
                    found = true;
                }
            // ADD_FAILURE lets the function go on and return a value, which a fatal assertion
            // could not do here. The misspelt key is left out of the result, so the case's other
            // checks may fail as well.
            if (!found) ADD_FAILURE() << "no key named " << name;
        }
        i = close;
    }
    return out;
}

// What is left after a whole script: the editor's state, and how many keys it refused.
struct Outcome {
    std::string text;
    int cursor;
    bool inserting;
    int bells;
    char ended;  // ' ' still typing, 'E' Enter, 'B' Break
};

Outcome typeKeys(std::string_view keys) {
    LineEditor editor;
    int bells = 0;
    // apply returns false when the bell should ring. Keys after Enter or Break are still handed
    // over, which is how the tests see that a finished line no longer changes.
    for (const EditKey key : script(keys))
        if (!editor.apply(key)) ++bells;
    // The text is copied into the outcome because the editor is gone once this function returns.
    return {std::string(editor.text()), editor.cursor(), editor.inserting(), bells,
            editor.finished() ? 'E'
            : editor.broken() ? 'B'
                              : ' '};
}

// One script and the state expected after it. Rows that leave ended out expect the line to be
// still open.
struct EditCase {
    std::string_view keys;
    std::string_view text;  // may hold "{*Nc}"
    int cursor;
    bool inserting;
    int bells;
    char ended = ' ';
};

void check(const EditCase& c) {
    const Outcome got = typeKeys(c.keys);
    // Only the expected text is expanded here; the script expands its own repeats in script().
    const std::string text = expand(c.text);
    EXPECT_EQ(got.text, text) << c.keys;
    EXPECT_EQ(got.cursor, c.cursor) << c.keys;
    EXPECT_EQ(got.inserting, c.inserting) << c.keys;
    EXPECT_EQ(got.bells, c.bells) << c.keys;
    EXPECT_EQ(got.ended, c.ended) << c.keys;
}

TEST(LineEditor, TypingInOverwriteAndInsertMode) {
    // A new line starts in overwrite mode, and Ins switches back and forth. In "abc{Home}x" the x
    // replaces the a and gives "xbc"; with Ins before it, the x pushes the rest along and gives
    // "xabc".
    const EditCase cases[] = {
        {"", "", 0, false, 0},
        {"abc", "abc", 3, false, 0},
        {"abc{Home}x", "xbc", 1, false, 0},
        {"abc{Home}{Ins}x", "xabc", 1, true, 0},
        {"abc{Home}{Ins}{Ins}x", "xbc", 1, false, 0},
        {"ac{Left}{Ins}b", "abc", 2, true, 0},
        {"abc{Left}{Left}{Ins}xy", "axybc", 3, true, 0},
        {"ab{Left}xyz", "axyz", 4, false, 0},  // overwrite runs on past the end
        {"a{^J}b", "a\nb", 3, false, 0},       // a line feed is a character
        {"ab{Left}{Ins}{^J}", "a\nb", 2, true, 0},
        {" ~", " ~", 2, false, 0},
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, WhichKeysEndInsertMode) {
    // Moving the cursor, erasing to the end, erasing the line and Enter all go back to overwrite
    // mode. The last row rings once, for Up; F1 is ignored without a sound.
    const EditCase cases[] = {
        {"ab{Ins}{Left}", "ab", 1, false, 0},
        {"ab{Left}{Ins}{Right}", "ab", 2, false, 0},
        {"ab{Ins}{Home}", "ab", 0, false, 0},
        {"ab{Home}{Ins}{End}", "ab", 2, false, 0},
        {"ab{Ins}{CLeft}", "ab", 0, false, 0},
        {"ab{Home}{Ins}{CRight}", "ab", 2, false, 0},
        {"ab{Left}{Ins}{CEnd}", "a", 1, false, 0},
        {"ab{Ins}{Esc}", "", 0, false, 0},
        {"ab{Ins}{Enter}", "ab", 2, false, 0, 'E'},
        // Backspace, Del and Tab keep the mode
        {"ab{Ins}{BS}", "a", 1, true, 0},
        {"abc{Home}{Ins}{Del}", "bc", 0, true, 0},
        {"ab{Ins}{Tab}", "ab      ", 8, true, 0},
        // keys that ring or are ignored keep it too
        {"ab{Ins}{Up}{F1}", "ab", 2, true, 1},
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, BackspaceAndDelete) {
    // With nothing to remove, neither key rings: Backspace on an empty line and Del at the end
    // leave everything as it was.
    const EditCase cases[] = {
        {"abc{BS}", "ab", 2, false, 0},
        {"abc{Left}{BS}", "ac", 1, false, 0},
        {"abc{Home}{BS}", "bc", 0, false, 0},  // at the first position: under the cursor
        {"{BS}", "", 0, false, 0},
        {"abc{BS}{BS}{BS}{BS}", "", 0, false, 0},
        {"abc{^H}", "ab", 2, false, 0},  // Ctrl+H is Backspace
        {"abc{Home}{Del}", "bc", 0, false, 0},
        {"abc{Left}{Del}", "ab", 2, false, 0},
        {"abc{Del}", "abc", 3, false, 0},
        {"{Del}", "", 0, false, 0},
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, CursorMoves) {
    // Left stops at the first position without a bell. Right at the end lengthens the text
    // instead, so two of them on an empty line and then x give two blanks and the x.
    const EditCase cases[] = {
        {"{Left}", "", 0, false, 0},
        {"ab{Left}{Left}{Left}", "ab", 0, false, 0},
        {"ab{Home}{Right}", "ab", 1, false, 0},
        {"ab{Right}", "ab ", 3, false, 0},  // at the end Right appends a blank
        {"{Right}{Right}x", "  x", 3, false, 0},
        {"abc{Home}", "abc", 0, false, 0},
        {"abc{Home}{End}", "abc", 3, false, 0},
    };
    for (const auto& c : cases) check(c);
}

// Ctrl+Left goes to the nearest word start before the cursor and Ctrl+Right to the nearest one
// after it; a start the cursor is already on does not count. From 12, inside "three", Ctrl+Left
// gives 9, and from 9 it gives 4. From 3, the blank after "one", Ctrl+Right gives 4.
TEST(LineEditor, WordMoves) {
    // "one two  three": words start at 0, 4 and 9; the text is 14 long.
    const EditCase cases[] = {
        {"one two  three{CLeft}", "one two  three", 9, false, 0},
        {"one two  three{CLeft}{CLeft}", "one two  three", 4, false, 0},
        {"one two  three{CLeft}{CLeft}{CLeft}", "one two  three", 0, false, 0},
        {"one two  three{CLeft}{CLeft}{CLeft}{CLeft}", "one two  three", 0, false, 0},
        {"one two  three{Left}{Left}{CLeft}", "one two  three", 9, false, 0},
        {"one two  three{Home}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{CLeft}", "one two  three", 4,
         false, 0},  // from the blanks before "three"
        {"one two  three{Home}{CRight}", "one two  three", 4, false, 0},
        {"one two  three{Home}{CRight}{CRight}", "one two  three", 9, false, 0},
        {"one two  three{Home}{CRight}{CRight}{CRight}", "one two  three", 14, false, 0},
        {"one two  three{Home}{Right}{CRight}", "one two  three", 4, false, 0},
        {"one two  three{Home}{CRight}{Left}{CRight}", "one two  three", 4, false, 0},
        // only ASCII letters and digits make words
        {"x_y{CLeft}", "x_y", 2, false, 0},
        {"x_y{CLeft}{CLeft}", "x_y", 0, false, 0},
        {"a1.B2{Home}{CRight}", "a1.B2", 3, false, 0},
        {"ab 12{Home}{CRight}", "ab 12", 3, false, 0},  // digits alone make a word
        {"ab 12{CLeft}", "ab 12", 3, false, 0},
        {"a1{^J}b{Home}{CRight}", "a1\nb", 3, false, 0},
        // no word to go to: the start or the end of the text
        {"--- {CLeft}", "--- ", 0, false, 0},
        {"---{Home}{CRight}", "---", 3, false, 0},
        {"ab--{Home}{CRight}", "ab--", 4, false, 0},
        {"{CLeft}{CRight}", "", 0, false, 0},
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, Erasing) {
    // Ctrl+End removes from the cursor on, the character under it included: three Lefts in
    // "abcdef" put the cursor at 3 and leave "abc". Escape empties the whole line wherever the
    // cursor is.
    const EditCase cases[] = {
        {"abcdef{Left}{Left}{Left}{CEnd}", "abc", 3, false, 0},
        {"abc{CEnd}", "abc", 3, false, 0},
        {"abc{Home}{CEnd}", "", 0, false, 0},
        {"abc{Left}{Esc}", "", 0, false, 0},
        {"abc{Esc}de", "de", 2, false, 0, ' '},  // Escape stays at the prompt
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, TabStops) {
    // Stops are 8 apart, so a tab puts 8 - cursor % 8 blanks: 5 from position 3, and a full 8 from
    // position 8. The blanks follow the mode like typed characters. From 5 in "abcdefghij" three
    // blanks replace f, g and h, while in insert mode the old text moves right.
    const EditCase cases[] = {
        {"{Tab}", "{*8 }", 8, false, 0},
        {"abc{Tab}", "abc     ", 8, false, 0},
        {"abcdefg{Tab}", "abcdefg ", 8, false, 0},
        {"abcdefgh{Tab}", "abcdefgh{*8 }", 16, false, 0},
        {"{Tab}{Tab}x", "{*16 }x", 17, false, 0},
        {"abcdefghij{Home}{Tab}", "{*8 }ij", 8, false, 0},
        {"abcdefghij{Home}{Ins}{Tab}", "{*8 }abcdefghij", 8, true, 0},
        {"abcdefghij{Home}{Right}{Right}{Right}{Right}{Right}{Tab}", "abcde   ij", 8, false, 0},
        {"abcde{Home}{Right}{Right}{Tab}", "ab{*6 }", 8, false, 0},  // overwrites, then appends
        {"abc{^I}", "abc     ", 8, false, 0},                        // Ctrl+I is Tab
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, IgnoredAndRingingKeys) {
    // The bell count is what separates the two kinds: the first row is ignored silently, and in
    // the others each refused key rings once. The last row rings 8 times between a and b, and b
    // still lands right after a, so the refused keys moved nothing.
    const EditCase cases[] = {
        {"ab{F1}{F10}{F11}{F12}{PgUp}{PgDn}", "ab", 2, false, 0},
        {"ab{Up}{Down}{CHome}", "ab", 2, false, 3},
        {"ab{AltQ}{AltP}{AltA}{AltL}{AltZ}{AltM}", "ab", 2, false, 6},
        {"a{^A}{^B}{^Z}{^\\}{^_}{#127}{#128}{#255}b", "ab", 2, false, 8},
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, EndingTheLine) {
    // The first ending wins: Ctrl+C after Enter leaves 'E', and Enter after Ctrl+C leaves 'B'. Up,
    // which rings on an open line, no longer does once the line has ended.
    const EditCase cases[] = {
        {"ab{Enter}", "ab", 2, false, 0, 'E'},
        {"ab{Enter}cd{Esc}{Up}{^C}", "ab", 2, false, 0, 'E'},  // later keys do nothing
        {"ab{^C}", "ab", 2, false, 0, 'B'},
        {"ab{Break}", "ab", 2, false, 0, 'B'},
        {"ab{^C}cd{Enter}{Up}", "ab", 2, false, 0, 'B'},
    };
    for (const auto& c : cases) check(c);
}

TEST(LineEditor, FullLine) {
    // A line holds at most 255 characters, and the cursor may stand at 255, just past the last. A
    // key that would lengthen a full line rings and changes no text. In the last row 8 + 245 = 253
    // characters are there and the cursor is at 245; the tab wants 3 blanks to reach 248, only 2
    // fit, so it stops at 247 and rings.
    const EditCase cases[] = {
        {"{*254a}b", "{*254a}b", 255, false, 0},
        {"{*255a}", "{*255a}", 255, false, 0},
        {"{*255a}b", "{*255a}", 255, false, 1},
        {"{*255a}{^J}", "{*255a}", 255, false, 1},
        {"{*255a}{Right}", "{*255a}", 255, false, 1},
        {"{*254a}{Right}", "{*254a} ", 255, false, 0},
        {"{*254a}{Right}{Right}", "{*254a} ", 255, false, 1},
        {"{*255a}{Home}b", "b{*254a}", 1, false, 0},  // overwriting is never refused
        {"{*255a}{Home}{Ins}b", "{*255a}", 0, true, 1},
        {"{*255a}{Ins}{Right}", "{*255a}", 255, false, 1},  // mode ends even so
        {"{*255a}{BS}b", "{*254a}b", 255, false, 0},
        {"{*255a}{Home}{Tab}", "{*8 }{*247a}", 8, false, 0},
        {"{*247a}{Tab}", "{*247a} ", 248, false, 0},
        // a tab that does not fit puts the blanks that do, and rings
        {"{*250a}{Tab}", "{*250a}{*5 }", 255, false, 1},
        {"{*248a}{Tab}", "{*248a}{*7 }", 255, false, 1},
        {"{*8a}{Home}{Ins}{*245b}{Tab}", "{*245b}{*2 }{*8a}", 247, true, 1},
    };
    for (const auto& c : cases) check(c);
}

TEST(EditKeyFor, PollResults) {
    struct Case {
        Key key;
        EditAction action;
        char character;
    };
    // Ranges are checked at their edges: each Alt letter row has its first and last scan code,
    // which ring, and the codes just outside, which are ignored. The one-byte codes do the same
    // around the printable range, where 31 and 127 ring while 32 and 126 are characters.
    const Case cases[] = {
        {Key{}, EditAction::Ignore, 0},
        {ordinary(0), EditAction::Ignore, 0},
        {Key{2, {'a', 0x48}}, EditAction::Ignore, 0},  // not an extended key
        {ordinary(3), EditAction::Break, 0},
        {ordinary(8), EditAction::Backspace, 0},
        {ordinary(9), EditAction::Tab, 0},
        {ordinary(10), EditAction::Character, '\n'},
        {ordinary(13), EditAction::Enter, 0},
        {ordinary(27), EditAction::EraseLine, 0},
        {ordinary(1), EditAction::Bell, 0},
        {ordinary(31), EditAction::Bell, 0},
        {ordinary(32), EditAction::Character, ' '},
        {ordinary('"'), EditAction::Character, '"'},
        {ordinary(126), EditAction::Character, '~'},
        {ordinary(127), EditAction::Bell, 0},
        {ordinary(255), EditAction::Bell, 0},
        {extended(0x3B), EditAction::Ignore, 0},
        {extended(0x44), EditAction::Ignore, 0},
        {extended(0x85), EditAction::Ignore, 0},
        {extended(0x86), EditAction::Ignore, 0},
        {extended(0x0F), EditAction::Ignore, 0},  // just before Alt+Q
        {extended(0x10), EditAction::Bell, 0},
        {extended(0x19), EditAction::Bell, 0},
        {extended(0x1A), EditAction::Ignore, 0},
        {extended(0x1D), EditAction::Ignore, 0},
        {extended(0x1E), EditAction::Bell, 0},
        {extended(0x26), EditAction::Bell, 0},
        {extended(0x27), EditAction::Ignore, 0},
        {extended(0x2B), EditAction::Ignore, 0},
        {extended(0x2C), EditAction::Bell, 0},
        {extended(0x32), EditAction::Bell, 0},
        {extended(0x33), EditAction::Ignore, 0},
        {extended(0x47), EditAction::Home, 0},
        {extended(0x48), EditAction::Bell, 0},
        {extended(0x49), EditAction::Ignore, 0},
        {extended(0x4B), EditAction::Left, 0},
        {extended(0x4D), EditAction::Right, 0},
        {extended(0x4F), EditAction::End, 0},
        {extended(0x50), EditAction::Bell, 0},
        {extended(0x51), EditAction::Ignore, 0},
        {extended(0x52), EditAction::ToggleInsert, 0},
        {extended(0x53), EditAction::Delete, 0},
        {extended(0x73), EditAction::WordLeft, 0},
        {extended(0x74), EditAction::WordRight, 0},
        {extended(0x75), EditAction::EraseToEnd, 0},
        {extended(0x76), EditAction::Ignore, 0},  // Ctrl+PgDn
        {extended(0x77), EditAction::Bell, 0},
        {extended(0xFF), EditAction::Ignore, 0},
    };
    for (const auto& c : cases) {
        const EditKey got = console::editKeyFor(c.key);
        // The byte that identifies the key, for the messages: the second of an extended key,
        // otherwise the first. The cast makes 0xFF show as 255 rather than a negative number.
        const int code = static_cast<unsigned char>(c.key.code[c.key.length == 2 ? 1 : 0]);
        EXPECT_EQ(got.action, c.action) << "length " << int(c.key.length) << " code " << code;
        // For the other actions the 0 in the table is only a filler, so the character is not
        // compared.
        if (c.action == EditAction::Character) {
            EXPECT_EQ(got.character, c.character) << code;
        }
    }
}

TEST(ReadTypedLine, Rules) {
    struct Case {
        std::string_view line;
        bool accepted;
        std::string_view value;
    };
    // Blanks, tabs and line feeds are skipped before the value, but only blanks are trimmed after
    // an unquoted one. An unquoted comma refuses the line; inside quotes it is kept. The closing
    // quote may be missing, and then trailing blanks belong to the value; after a closing quote
    // only blanks, tabs and line feeds may follow. A refused line gives an empty value.
    const Case cases[] = {
        {"", true, ""},
        {"   ", true, ""},
        {"  5  ", true, "5"},
        {"2   7", true, "2   7"},
        {" \t\n5", true, "5"},
        {"5\t", true, "5\t"},  // only blanks come off the end
        {"5 \n", true, "5 \n"},
        {"5,", false, ""},
        {"5,6", false, ""},
        {",", false, ""},
        {"  a  ,", false, ""},
        {"a\"b\"", true, "a\"b\""},  // a quote not at the start is just a character
        {"\"5\"", true, "5"},
        {"\" 5\"", true, " 5"},
        {"\"5", true, "5"},
        {"\"", true, ""},
        {"\"\"", true, ""},
        {"\"a,b\"  ", true, "a,b"},
        {"\"a, b  ", true, "a, b  "},
        {"  \t\"x\"", true, "x"},
        {"\"5\" \t\n", true, "5"},
        {"\"5\" x", false, ""},
        {"\"5\",", false, ""},
        {"\"5\"\"", false, ""},
        {"\"5\"6", false, ""},
    };
    for (const auto& c : cases) {
        const console::Reading got = console::readTypedLine(c.line);
        // The brackets in the message make blanks at either end of the line visible.
        EXPECT_EQ(got.accepted, c.accepted) << '[' << c.line << ']';
        EXPECT_EQ(got.value, c.value) << '[' << c.line << ']';
        // An empty value has no characters to locate, so its pointer is not checked.
        if (!got.value.empty()) {
            // the value is a view into the typed line, not a copy
            EXPECT_GE(got.value.data(), c.line.data());
            // Equality is allowed, since a value that runs to the end of the line ends exactly
            // where the line does.
            EXPECT_LE(got.value.data() + got.value.size(), c.line.data() + c.line.size());
        }
    }
}

TEST(ReadTypedLine, TypedLineThroughTheEditor) {
    // What a user types, edited, then read.
    const Outcome typed = typeKeys("x{Home}{Ins}\"a, b{End}\"{Tab}{Enter}");
    // The quote and "a, b" go in before the x, giving six characters. End moves to 6 and leaves
    // insert mode, the closing quote makes seven, and the tab adds one blank to reach 8.
    EXPECT_EQ(typed.text, "\"a, bx\" ");
    EXPECT_EQ(typed.ended, 'E');
    // The value points into typed.text, so typed has to stay alive and unchanged while the reading
    // is used.
    const console::Reading reading = console::readTypedLine(typed.text);
    EXPECT_TRUE(reading.accepted);
    // The comma is kept because it is inside the quotes, and the tab's blank after the closing
    // quote is dropped.
    EXPECT_EQ(reading.value, "a, bx");
}

}  // namespace
