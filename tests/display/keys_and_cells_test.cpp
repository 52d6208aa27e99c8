// SPDX-License-Identifier: GPL-3.0-or-later
// keys_and_cells_test.cpp: the displays' own logic: the BIOS key table with its shift and
// lock rules, terminal characters as keys, title cells as braille, colours, window layout.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "platform/host/display/cell_art.h"
#include "platform/host/display/window_keys.h"
#include "platform/host/display/window_layout.h"
#include "platform/pc/adapter.h"
#include "platform/pc/pc_keyboard.h"

namespace {

using host::KeyWord;
using host::ShiftState;

// One key press and the word it must give: scan code in the high byte, character in the low byte,
// or no value if the key types nothing. The extended field separates keys that share a scan code,
// such as grey Left and keypad 4, both 0x4B.
struct PcKeyCase {
    const char* what;
    std::uint8_t scan;
    bool extended;
    ShiftState state;
    std::optional<KeyWord> word;
};

// The values fill ShiftState by position, so their order must stay that of its fields; swapping
// two would still compile, as all are bool.
ShiftState with(bool shift, bool ctrl, bool alt, bool caps = false, bool num = false) {
    return {shift, ctrl, alt, caps, num};
}

// For "a" the word is 0x1E61: scan code 0x1E, then 0x61 for the letter. Shift changes only the low
// byte to 0x41, Ctrl makes it 0x01 and Alt makes it 0.
TEST(DisplayPcKeys, BiosWordsByShiftState) {
    // The rows pin down where modifiers cancel or do not apply. Caps Lock and Shift together give
    // a small letter, and Caps Lock leaves digits alone. Num Lock and Shift cancel in the same way
    // on the keypad, but grey keys ignore Num Lock. Some combinations also replace the scan code:
    // Alt+1 gives 0x78 in the high byte instead of 0x02, and Shift+F1 gives 0x54 instead of 0x3B.
    const PcKeyCase cases[] = {
        {"a", 0x1E, false, with(false, false, false), 0x1E61},
        {"Shift+a", 0x1E, false, with(true, false, false), 0x1E41},
        {"Ctrl+a", 0x1E, false, with(false, true, false), 0x1E01},
        {"Alt+a", 0x1E, false, with(false, false, true), 0x1E00},
        {"Caps a", 0x1E, false, with(false, false, false, true), 0x1E41},
        {"Caps+Shift a", 0x1E, false, with(true, false, false, true), 0x1E61},
        {"Caps 1 stays a digit", 0x02, false, with(false, false, false, true), 0x0231},
        {"Shift+1", 0x02, false, with(true, false, false), 0x0221},
        {"Ctrl+1 gives nothing", 0x02, false, with(false, true, false), std::nullopt},
        {"Alt+1", 0x02, false, with(false, false, true), 0x7800},
        {"Ctrl+2", 0x03, false, with(false, true, false), 0x0300},
        {"grey Left", 0x4B, true, with(false, false, false), 0x4B00},
        {"grey Left ignores Num Lock", 0x4B, true, with(false, false, false, false, true), 0x4B00},
        {"Ctrl+Left", 0x4B, true, with(false, true, false), 0x7300},
        {"Alt+grey Left", 0x4B, true, with(false, false, true), 0x9B00},
        {"Ctrl+Right", 0x4D, true, with(false, true, false), 0x7400},
        {"Ctrl+End", 0x4F, true, with(false, true, false), 0x7500},
        {"Ctrl+Home", 0x47, true, with(false, true, false), 0x7700},
        {"keypad 4, Num Lock off", 0x4B, false, with(false, false, false), 0x4B00},
        {"keypad 4, Num Lock on", 0x4B, false, with(false, false, false, false, true), 0x4B34},
        {"keypad 4, Num Lock on, Shift", 0x4B, false, with(true, false, false, false, true), 0x4B00},
        {"keypad 4, Num Lock off, Shift", 0x4B, false, with(true, false, false), 0x4B34},
        {"keypad . with Num Lock", 0x53, false, with(false, false, false, false, true), 0x532E},
        {"F1", 0x3B, false, with(false, false, false), 0x3B00},
        {"Shift+F1", 0x3B, false, with(true, false, false), 0x5400},
        {"Ctrl+F1", 0x3B, false, with(false, true, false), 0x5E00},
        {"Alt+F1", 0x3B, false, with(false, false, true), 0x6800},
        {"F10", 0x44, false, with(false, false, false), 0x4400},
        {"F11", 0x57, false, with(false, false, false), 0x8500},
        {"Alt+F12", 0x58, false, with(false, false, true), 0x8C00},
        {"Esc", 0x01, false, with(false, false, false), 0x011B},
        {"Enter", 0x1C, false, with(false, false, false), 0x1C0D},
        {"Ctrl+Enter", 0x1C, false, with(false, true, false), 0x1C0A},
        {"keypad Enter", 0x1C, true, with(false, false, false), 0xE00D},
        {"Backspace", 0x0E, false, with(false, false, false), 0x0E08},
        {"Shift+Tab", 0x0F, false, with(true, false, false), 0x0F00},
        {"unknown scan code", 0x7F, false, with(false, false, false), std::nullopt},
    };
    for (const PcKeyCase& c : cases) EXPECT_EQ(host::pcKeyWord(c.scan, c.extended, c.state), c.word) << c.what;
    // The function keys are not one unbroken run: F1 to F10 fill 0x3B to 0x44, but F12 is 0x58,
    // where simply counting on from F1 would give 0x46.
    EXPECT_EQ(host::scan::function(1), 0x3B);
    EXPECT_EQ(host::scan::function(10), 0x44);
    EXPECT_EQ(host::scan::function(12), 0x58);
}

// A terminal delivers characters rather than key presses, so the key has to be worked back from
// the character. Alt loses the case: both 'a' and 'A' become 0x1E00.
TEST(DisplayPcKeys, TerminalCharacters) {
    // clang-format off
    const struct {
        char32_t c;
        // Control codes map to the key that produces them, 3 to Ctrl+C as 0x2E03; 8 and 127 both
        // mean Backspace, as terminals differ in which they send. A character outside ASCII has no
        // key, so its word is scan code 0 with its code page 437 value, 0x82 for é. The euro sign
        // is not in that code page and gives no word, and none of these three has an Alt word.
        std::optional<KeyWord> plain, alt;
    } cases[] = {
        {U'a', 0x1E61, 0x1E00},     {U'A', 0x1E41, 0x1E00},    {U'x', 0x2D78, 0x2D00},
        {U'1', 0x0231, 0x7800},     {U'!', 0x0221, 0x7800},    {U' ', 0x3920, 0x3920},
        {3, 0x2E03, 0x2E00},        {1, 0x1E01, 0x1E00},       {13, 0x1C0D, 0x1C00},
        {9, 0x0F09, 0xA500},        {127, 0x0E08, 0x0E00},     {8, 0x0E08, 0x0E00},
        {27, 0x011B, 0x0100},       {28, host::CTRL_BREAK, std::nullopt},
        {U'é', 0x0082, std::nullopt}, {U'░', 0x00B0, std::nullopt}, {U'€', std::nullopt, std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The cast prints the code as a number, which stays readable for control codes too.
        EXPECT_EQ(host::wordForTerminalCharacter(c.c), c.plain) << static_cast<unsigned>(c.c);
        EXPECT_EQ(host::wordForAltCharacter(c.c), c.alt) << "Alt " << static_cast<unsigned>(c.c);
    }
    // The whole word decides, not the scan code: both words here have 0x52 in the high byte, and
    // only the one with a zero low byte is the Insert key.
    EXPECT_TRUE(host::isInsertKey(0x5200));
    EXPECT_FALSE(host::isInsertKey(0x5230));  // keypad 0 with Num Lock is a digit
}

// Two checks support each other: a sample compared with a list written out by hand, then a round
// trip through pcKeyWord for every printable character. The round trip alone would miss a mistake
// that both directions share.
TEST(DisplayPcKeys, EveryPrintableCharacterHasTheKeyThatTypesIt) {
    // The US layout as printed on the keys: plain then shifted, from an independent list.
    const struct {
        char plain, shifted;
        std::uint8_t scan;
    } keys[] = {
        {'`', '~', 0x29}, {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04},  {'4', '$', 0x05}, {'5', '%', 0x06},
        {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A},  {'0', ')', 0x0B}, {'-', '_', 0x0C},
        {'=', '+', 0x0D}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {'\\', '|', 0x2B}, {';', ':', 0x27}, {'\'', '"', 0x28},
        {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {'q', 'Q', 0x10},  {'p', 'P', 0x19}, {'a', 'A', 0x1E},
        {'l', 'L', 0x26}, {'z', 'Z', 0x2C}, {'m', 'M', 0x32},
    };
    for (const auto& k : keys) {
        // The shift binds tighter than the bitwise or, so for 'a' this is 0x1E00 | 0x61, or
        // 0x1E61.
        EXPECT_EQ(host::keyWordForCharacter(k.plain), k.scan << 8 | static_cast<unsigned char>(k.plain)) << k.plain;
        EXPECT_EQ(host::keyWordForCharacter(k.shifted), k.scan << 8 | static_cast<unsigned char>(k.shifted))
            << k.shifted;
    }
    // All 95: the word the table gives for a character is what its key types, shifted or not.
    for (char c = ' '; c <= '~'; ++c) {
        const KeyWord word = host::keyWordForCharacter(c);
        // Fatal, because the scan code used below is taken from this word. The 0 given for a
        // character without an entry fails here, as the lowest character tried is the space, 0x20.
        ASSERT_EQ(word & 0xFF, static_cast<unsigned char>(c)) << c;
        const auto scanCode = static_cast<std::uint8_t>(word >> 8);
        const auto plain = host::pcKeyWord(scanCode, false, with(false, false, false));
        const auto shifted = host::pcKeyWord(scanCode, false, with(true, false, false));
        // Either state may match: 'a' is found without Shift as 0x1E61, 'A' with Shift as 0x1E41.
        EXPECT_TRUE(plain == word || shifted == word) << c;
        // isLetter sees only the scan code, so it must agree for both characters of a key. The
        // cast is needed because std::isalpha is undefined for negative values, and the comparison
        // because it may return any nonzero number.
        EXPECT_TRUE(host::scan::isLetter(scanCode) == (std::isalpha(static_cast<unsigned char>(c)) != 0)) << c;
    }
    // Both neighbours of the printable range give 0, the mark for no word. Tab does have a key,
    // but this table leaves it out; wordForTerminalCharacter is what gives 0x0F09 for it.
    EXPECT_EQ(host::keyWordForCharacter('\t'), 0);
    EXPECT_EQ(host::keyWordForCharacter('\x7f'), 0);
}

// Host keys by role, for the table below.
const host::WindowKey LSHIFT{"left Shift", host::KeyRole::LeftShift}, RSHIFT{"right Shift", host::KeyRole::RightShift};
const host::WindowKey LCTRL{"left Ctrl", host::KeyRole::LeftCtrl}, RCTRL{"right Ctrl", host::KeyRole::RightCtrl};
const host::WindowKey RALT{"right Alt", host::KeyRole::RightAlt};
const host::WindowKey CAPS{"Caps Lock", host::KeyRole::CapsLock}, NUM{"Num Lock", host::KeyRole::NumLock};
const host::WindowKey SCROLL{"Scroll Lock", host::KeyRole::ScrollLock}, PAUSE{"Pause", host::KeyRole::Pause};
// Only keys with the PcKey role carry a scan code here; modifiers and locks are known by their
// role alone.
const host::WindowKey KEY_A{"A", host::KeyRole::PcKey, 0x1E}, ENTER{"Enter", host::KeyRole::PcKey, 0x1C};
// Differs from ENTER only in the extended flag, which is enough to exclude it from the Alt+Enter
// shortcut.
const host::WindowKey KP_ENTER{"keypad Enter", host::KeyRole::PcKey, 0x1C, true};
// The same scan code twice: the extended flag decides whether Num Lock turns the key into a digit.
const host::WindowKey KP_4{"keypad 4", host::KeyRole::PcKey, 0x4B}, GREY_LEFT{"Left", host::KeyRole::PcKey, 0x4B, true};

// Each row feeds one key event to applyWindowKey and checks all it returns: the new state, the
// word typed, if any, and whether to switch full screen.
TEST(DisplayWindowKeys, ShiftLockAndSpecialKeys) {
    using namespace host;
    // Both Ctrl keys share the one flag::CTRL bit, and so do both Alt keys with flag::ALT, so the
    // held bits remember which side is down. Releasing left Ctrl while right is held must keep the
    // flag; it clears with the last one. Shift has a flag for each side and leaves held at 0.
    constexpr std::uint8_t LC = held::LEFT_CTRL, RC = held::RIGHT_CTRL, LA = held::LEFT_ALT;
    // clang-format off
    const struct {
        const char* what;
        KeyState before;
        // A reference, so the table relies on the key constants above, which live as long as the
        // program.
        const WindowKey& key;
        // A repeat is a further down event while the key stays pressed. Letters type again on it,
        // but Caps Lock and Alt+Enter must act once only, or holding them would flip the state
        // back and forth.
        bool down, repeat;
        KeyState after;
        // Empty for modifiers, locks and releases, and also for Alt+Enter, which is consumed by
        // the shortcut even when it repeats. Ctrl+Pause is the one special key that types a word.
        std::optional<KeyWord> typed;
        bool fullscreen;
    } cases[] = {
        {"left Shift down", {0, 0}, LSHIFT, true, false, {flag::LEFT_SHIFT, 0}, std::nullopt, false},
        {"right Shift up keeps left", {flag::LEFT_SHIFT | flag::RIGHT_SHIFT, 0}, RSHIFT, false, false,
         {flag::LEFT_SHIFT, 0}, std::nullopt, false},
        {"left Ctrl down", {0, 0}, LCTRL, true, false, {flag::CTRL, LC}, std::nullopt, false},
        {"left Ctrl up, right still held", {flag::CTRL, LC | RC}, LCTRL, false, false, {flag::CTRL, RC}, std::nullopt,
         false},
        {"last Ctrl up", {flag::CTRL, RC}, RCTRL, false, false, {0, 0}, std::nullopt, false},
        {"right Alt down", {0, 0}, RALT, true, false, {flag::ALT, held::RIGHT_ALT}, std::nullopt, false},
        {"Caps Lock press", {0, 0}, CAPS, true, false, {flag::CAPS_LOCK, 0}, std::nullopt, false},
        {"Caps Lock repeat toggles nothing", {flag::CAPS_LOCK, 0}, CAPS, true, true, {flag::CAPS_LOCK, 0},
         std::nullopt, false},
        {"Caps Lock release", {flag::CAPS_LOCK, 0}, CAPS, false, false, {flag::CAPS_LOCK, 0}, std::nullopt, false},
        {"Num Lock off again", {flag::NUM_LOCK, 0}, NUM, true, false, {0, 0}, std::nullopt, false},
        {"Scroll Lock", {0, 0}, SCROLL, true, false, {flag::SCROLL_LOCK, 0}, std::nullopt, false},
        {"Pause alone", {0, 0}, PAUSE, true, false, {0, 0}, std::nullopt, false},
        {"Ctrl+Pause is Ctrl+Break", {flag::CTRL, LC}, PAUSE, true, false, {flag::CTRL, LC}, CTRL_BREAK, false},
        {"a", {0, 0}, KEY_A, true, false, {0, 0}, 0x1E61, false},
        {"a released types nothing", {0, 0}, KEY_A, false, false, {0, 0}, std::nullopt, false},
        {"a repeats", {0, 0}, KEY_A, true, true, {0, 0}, 0x1E61, false},
        {"Shift+a", {flag::RIGHT_SHIFT, 0}, KEY_A, true, false, {flag::RIGHT_SHIFT, 0}, 0x1E41, false},
        {"Caps Lock a", {flag::CAPS_LOCK, 0}, KEY_A, true, false, {flag::CAPS_LOCK, 0}, 0x1E41, false},
        {"Ctrl+a", {flag::CTRL, RC}, KEY_A, true, false, {flag::CTRL, RC}, 0x1E01, false},
        {"Alt+a", {flag::ALT, LA}, KEY_A, true, false, {flag::ALT, LA}, 0x1E00, false},
        {"Num Lock keypad 4", {flag::NUM_LOCK, 0}, KP_4, true, false, {flag::NUM_LOCK, 0}, 0x4B34, false},
        {"Num Lock grey Left", {flag::NUM_LOCK, 0}, GREY_LEFT, true, false, {flag::NUM_LOCK, 0}, 0x4B00, false},
        {"Alt+Enter toggles full screen", {flag::ALT, LA}, ENTER, true, false, {flag::ALT, LA}, std::nullopt, true},
        {"Alt+Enter repeat does not", {flag::ALT, LA}, ENTER, true, true, {flag::ALT, LA}, std::nullopt, false},
        {"Alt+keypad Enter is a PC key", {flag::ALT, LA}, KP_ENTER, true, false, {flag::ALT, LA}, 0xA600, false},
        {"Enter", {0, 0}, ENTER, true, false, {0, 0}, 0x1C0D, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const KeyOutcome out = applyWindowKey(c.before, c.key, c.down, c.repeat);
        EXPECT_EQ(out.state.flags, c.after.flags) << c.what;
        EXPECT_EQ(out.state.held, c.after.held) << c.what;
        // Compared as optionals, so a key that types nothing is distinct from one that types the
        // word 0.
        EXPECT_EQ(out.typed, c.typed) << c.what;
        EXPECT_EQ(out.toggleFullscreen, c.fullscreen) << c.what;
    }
}

// Checks the table from SDL's scan codes to PC keys, first by samples and then over its whole
// range.
TEST(DisplayWindowKeys, ScancodesSitWhereThePcKeysAre) {
    // clang-format off
    const struct {
        SDL_Scancode code;
        host::KeyRole role;
        // Stays 0 for modifiers, locks and Pause, which act through their role.
        std::uint8_t scan;
        // Keypad 7 and Home share 0x47 and differ in this flag only; keypad Enter and keypad
        // divide have it set as well, while the main Enter key does not.
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_A, host::KeyRole::PcKey, 0x1E, false},       {SDL_SCANCODE_Z, host::KeyRole::PcKey, 0x2C, false},
        {SDL_SCANCODE_1, host::KeyRole::PcKey, 0x02, false},       {SDL_SCANCODE_0, host::KeyRole::PcKey, 0x0B, false},
        {SDL_SCANCODE_F1, host::KeyRole::PcKey, 0x3B, false},      {SDL_SCANCODE_F12, host::KeyRole::PcKey, 0x58, false},
        {SDL_SCANCODE_KP_7, host::KeyRole::PcKey, 0x47, false},    {SDL_SCANCODE_HOME, host::KeyRole::PcKey, 0x47, true},
        {SDL_SCANCODE_KP_ENTER, host::KeyRole::PcKey, 0x1C, true}, {SDL_SCANCODE_KP_DIVIDE, host::KeyRole::PcKey, 0x35, true},
        {SDL_SCANCODE_GRAVE, host::KeyRole::PcKey, 0x29, false},   {SDL_SCANCODE_SPACE, host::KeyRole::PcKey, 0x39, false},
        {SDL_SCANCODE_LCTRL, host::KeyRole::LeftCtrl, 0, false},   {SDL_SCANCODE_RALT, host::KeyRole::RightAlt, 0, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, host::KeyRole::NumLock, 0, false}, {SDL_SCANCODE_PAUSE, host::KeyRole::Pause, 0, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const host::WindowKey* key = host::windowKeyAt(c.code);
        // Fatal, as the lines below dereference the pointer.
        ASSERT_NE(key, nullptr) << "SDL scan code " << c.code;
        EXPECT_EQ(key->role, c.role) << key->name;
        EXPECT_EQ(key->scan, c.scan) << key->name;
        EXPECT_EQ(key->extended, c.extended) << key->name;
    }
    EXPECT_EQ(host::windowKeyAt(SDL_SCANCODE_APPLICATION), nullptr);  // no such PC key
    // Every PC key of the window's table types something on its own.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        // The loop covers every index below SDL_NUM_SCANCODES, including those with no key, so the
        // lookup must answer null for a gap.
        const host::WindowKey* key = host::windowKeyAt(code);
        // Modifiers and locks are passed over because they type nothing on their own.
        if (!key || key->role != host::KeyRole::PcKey) continue;
        // The empty braces mean no modifier and no lock. Only the presence of a word is checked,
        // so an entry with a scan code that pcKeyWord does not know fails here.
        EXPECT_TRUE(host::pcKeyWord(key->scan, key->extended, {})) << key->name;
    }
}

// Puts an adapter into the title mode before each test. GoogleTest builds a new fixture object for
// every test, so pixels and text from one cannot show up in another.
class TitleCells : public ::testing::Test {
protected:
    void SetUp() override {
        adapter.requestMode(console::Mode::Title);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-prepared adapter.
        ASSERT_EQ(adapter.selectPages(0, 0), host::Fault::None);
    }
    host::Adapter adapter;
};

// Rows and columns count from 1 and a cell is 8 by 8 pixels, so column 5 starts at (5 - 1) * 8 =
// 32 and row 3 at 16. A braille character adds one bit per dot to 0x2800. Pixel 39, 23 is 7 across
// and 7 down in the cell: right half, second dot column, last dot row, which is dot 8, bit 0x80,
// hence 0x2880.
TEST_F(TitleCells, PixelsBecomeBrailleDots) {
    // A cell (row 3, column 5) starts at pixel 32, 16; each dot is a 2x2 block of a 4x8 half.
    const struct {
        int x, y, colour;
        // A half without any lit pixel is a plain space, not the empty braille pattern 0x2800.
        char32_t left, right;
    } cases[] = {
        {32, 16, 15, 0x2801, U' '},  // top-left pixel: dot 1 of the left half
        {33, 17, 15, 0x2801, U' '},  // same 2x2 block
        {34, 16, 15, 0x2808, U' '},  // dot 4
        {32, 22, 15, 0x2840, U' '},  // bottom row: dot 7
        {39, 23, 15, U' ', 0x2880},  // bottom-right pixel: dot 8 of the right half
        {36, 18, 12, U' ', 0x2802},  // right half, dot 2, in its own colour
    };
    for (const auto& c : cases) {
        // A new adapter for each row, since a pixel left from the row before would add its dot to
        // the glyph.
        host::Adapter fresh;
        fresh.requestMode(console::Mode::Title);
        fresh.plotPixel(static_cast<float>(c.x), static_cast<float>(c.y), c.colour);
        const host::TitleCellArt art = host::titleCellArt(fresh, 0, 3, 5);
        EXPECT_EQ(art.glyphs[0], c.left) << c.x << "," << c.y;
        EXPECT_EQ(art.glyphs[1], c.right) << c.x << "," << c.y;
        // Both halves share this one colour, so a cell cannot show two.
        EXPECT_EQ(art.colour, c.colour);
    }
    // Every pixel lit: all eight dots in both halves.
    for (int y = 16; y < 24; ++y)
        for (int x = 32; x < 40; ++x) adapter.plotPixel(static_cast<float>(x), static_cast<float>(y), 15);
    const host::TitleCellArt full = host::titleCellArt(adapter, 0, 3, 5);
    // 0x2800 with all eight dot bits set, 0xFF.
    EXPECT_EQ(full.glyphs[0], 0x28FF);
    EXPECT_EQ(full.glyphs[1], 0x28FF);
    // The neighbours stay blank.
    EXPECT_EQ(host::titleCellArt(adapter, 0, 3, 6).glyphs[0], U' ');
    // The cell above, at its right half; together with the left half of the cell to the right,
    // this shows that the last lit pixels, x 39 and y 23 down from y 16, do not spill over the
    // cell's edge.
    EXPECT_EQ(host::titleCellArt(adapter, 0, 2, 5).glyphs[1], U' ');
}

// Text and pixels compete for the same cell: a visible character hides the pixel, but a printed
// space lets it through.
TEST_F(TitleCells, CharacterWinsOverAStar) {
    // Text gets colour 1 and the pixels 15, so the colour of a cell tells which of the two was
    // drawn.
    adapter.setTextColour(1);
    ASSERT_EQ(adapter.moveCursor(4, 10), host::Fault::None);
    adapter.print("T ");
    // Column 10 starts at pixel (10 - 1) * 8 = 72 and row 4 at 24; the next cell starts at 80.
    adapter.plotPixel(72.0f, 24.0f, 15);  // in the cell of 'T'
    adapter.plotPixel(80.0f, 24.0f, 15);  // in the blank after it
    const host::TitleCellArt letter = host::titleCellArt(adapter, 0, 4, 10);
    EXPECT_EQ(letter.glyphs[0], U'T');
    // A character takes the left half only, and the right half stays blank.
    EXPECT_EQ(letter.glyphs[1], U' ');
    EXPECT_EQ(letter.colour, 1);
    const host::TitleCellArt blank = host::titleCellArt(adapter, 0, 4, 11);
    // The top-left pixel as dot 1, although a space was printed in this cell.
    EXPECT_EQ(blank.glyphs[0], 0x2801);
    EXPECT_EQ(blank.colour, 15);
}

// EGA numbers have blue as 1 and red as 4, ANSI the other way round, so 1 becomes 4, 6 becomes 3
// and 14, which is 8 + 6, becomes 8 + 3 = 11. The xterm results all lie in 16 to 255, the fixed
// colour cube and grey ramp, clear of the first 16 colours that users often redefine.
TEST(DisplayColours, EgaToTerminalColours) {
    const struct {
        int ega, xterm256, ansi;
    } cases[] = {
        {0, 16, 0},  {1, 19, 4},  {2, 34, 2},    {4, 124, 1},   {6, 130, 3},
        {7, 248, 7}, {8, 240, 8}, {14, 227, 11}, {15, 231, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::nearestXterm256(host::EGA_PALETTE[static_cast<std::size_t>(c.ega)]), c.xterm256) << c.ega;
        EXPECT_EQ(host::ansiColourOf(c.ega), c.ansi) << c.ega;
    }
}

// The strip takes 16 pixels of the height and the picture is centred in the rest at the largest
// 4:3 size. At 1000x496, 480 rows remain, so the picture is 640 wide with (1000 - 640) / 2 = 180
// on each side. At 640x800, 784 rows remain, leaving (784 - 480) / 2 = 152 above and below.
TEST(DisplayWindowLayout, PictureKeepsFourToThree) {
    const struct {
        int width, height;
        host::Rect picture;
    } cases[] = {
        {640, 496, {0, 0, 640, 480}},
        {1280, 976, {0, 0, 1280, 960}},
        {1000, 496, {180, 0, 640, 480}},  // too wide: bars left and right
        {640, 800, {0, 152, 640, 480}},   // too tall: bars above and below
    };
    for (const auto& c : cases) {
        const host::WindowLayout layout = host::layoutWindow(c.width, c.height);
        EXPECT_EQ(layout.picture.x, c.picture.x) << c.width << "x" << c.height;
        EXPECT_EQ(layout.picture.y, c.picture.y) << c.width << "x" << c.height;
        EXPECT_EQ(layout.picture.w, c.picture.w) << c.width << "x" << c.height;
        EXPECT_EQ(layout.picture.h, c.picture.h) << c.width << "x" << c.height;
        // The strip ends exactly at the bottom edge of the window, even when bars separate it from
        // the picture.
        EXPECT_EQ(layout.strip.y + layout.strip.h, c.height);
        // Its height does not scale: a window twice as large gives the extra room to the picture.
        EXPECT_EQ(layout.strip.h, host::STRIP_HEIGHT);
    }
}

}  // namespace
