// SPDX-License-Identifier: GPL-3.0-or-later
// pc_keyboard.cpp: the BIOS key table of a US enhanced keyboard, with its shift columns.
#include "platform/pc/pc_keyboard.h"

#include <array>

#include "platform/pc/cp437.h"

namespace host {

namespace {

constexpr std::uint32_t NONE = 0x10000;  // no word in this column

enum class Kind : std::uint8_t { Plain, Letter, Keypad };

struct PcKey {
    const char* name;
    std::uint8_t scan;
    std::uint32_t normal, shift, ctrl, alt;
    Kind kind;
};

constexpr std::uint32_t letterCtrl(std::uint8_t scanCode, char letter) {
    return std::uint32_t{scanCode} << 8 | static_cast<std::uint32_t>(letter - 'a' + 1);
}

// clang-format off
#define LETTER(n, s, c) {n, s, (s) << 8 | (c), (s) << 8 | ((c) - 32), letterCtrl(s, c), (s) << 8, Kind::Letter}
// clang-format on

// Keypad rows: normal is the cursor key (Num Lock off), shift the digit (Num Lock on).
// Alt with a keypad digit composes a character code on a PC; that is not emulated.
// clang-format off
constexpr PcKey MAIN_KEYS[] = {
    {"Esc", 0x01, 0x011B, 0x011B, 0x011B, 0x0100, Kind::Plain},
    {"1", 0x02, 0x0231, 0x0221, NONE, 0x7800, Kind::Plain},
    {"2", 0x03, 0x0332, 0x0340, 0x0300, 0x7900, Kind::Plain},
    {"3", 0x04, 0x0433, 0x0423, NONE, 0x7A00, Kind::Plain},
    {"4", 0x05, 0x0534, 0x0524, NONE, 0x7B00, Kind::Plain},
    {"5", 0x06, 0x0635, 0x0625, NONE, 0x7C00, Kind::Plain},
    {"6", 0x07, 0x0736, 0x075E, 0x071E, 0x7D00, Kind::Plain},
    {"7", 0x08, 0x0837, 0x0826, NONE, 0x7E00, Kind::Plain},
    {"8", 0x09, 0x0938, 0x092A, NONE, 0x7F00, Kind::Plain},
    {"9", 0x0A, 0x0A39, 0x0A28, NONE, 0x8000, Kind::Plain},
    {"0", 0x0B, 0x0B30, 0x0B29, NONE, 0x8100, Kind::Plain},
    {"-", 0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200, Kind::Plain},
    {"=", 0x0D, 0x0D3D, 0x0D2B, NONE, 0x8300, Kind::Plain},
    {"Backspace", 0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00, Kind::Plain},
    {"Tab", 0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500, Kind::Plain},
    LETTER("Q", 0x10, 'q'), LETTER("W", 0x11, 'w'), LETTER("E", 0x12, 'e'), LETTER("R", 0x13, 'r'), LETTER("T", 0x14, 't'),
    LETTER("Y", 0x15, 'y'), LETTER("U", 0x16, 'u'), LETTER("I", 0x17, 'i'), LETTER("O", 0x18, 'o'), LETTER("P", 0x19, 'p'),
    {"[", 0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00, Kind::Plain},
    {"]", 0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00, Kind::Plain},
    {"Enter", 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, Kind::Plain},
    LETTER("A", 0x1E, 'a'), LETTER("S", 0x1F, 's'), LETTER("D", 0x20, 'd'), LETTER("F", 0x21, 'f'), LETTER("G", 0x22, 'g'),
    LETTER("H", 0x23, 'h'), LETTER("J", 0x24, 'j'), LETTER("K", 0x25, 'k'), LETTER("L", 0x26, 'l'),
    {";", 0x27, 0x273B, 0x273A, NONE, 0x2700, Kind::Plain},
    {"'", 0x28, 0x2827, 0x2822, NONE, 0x2800, Kind::Plain},
    {"`", 0x29, 0x2960, 0x297E, NONE, 0x2900, Kind::Plain},
    {"\\", 0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00, Kind::Plain},
    LETTER("Z", 0x2C, 'z'), LETTER("X", 0x2D, 'x'), LETTER("C", 0x2E, 'c'), LETTER("V", 0x2F, 'v'), LETTER("B", 0x30, 'b'),
    LETTER("N", 0x31, 'n'), LETTER("M", 0x32, 'm'),
    {",", 0x33, 0x332C, 0x333C, NONE, 0x3300, Kind::Plain},
    {".", 0x34, 0x342E, 0x343E, NONE, 0x3400, Kind::Plain},
    {"/", 0x35, 0x352F, 0x353F, NONE, 0x3500, Kind::Plain},
    {"keypad *", 0x37, 0x372A, 0x372A, 0x9600, 0x3700, Kind::Plain},
    {"Space", 0x39, 0x3920, 0x3920, 0x3920, 0x3920, Kind::Plain},
    {"F1", 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800, Kind::Plain},
    {"F2", 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900, Kind::Plain},
    {"F3", 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00, Kind::Plain},
    {"F4", 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00, Kind::Plain},
    {"F5", 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00, Kind::Plain},
    {"F6", 0x40, 0x4000, 0x5900, 0x6300, 0x6D00, Kind::Plain},
    {"F7", 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00, Kind::Plain},
    {"F8", 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00, Kind::Plain},
    {"F9", 0x43, 0x4300, 0x5C00, 0x6600, 0x7000, Kind::Plain},
    {"F10", 0x44, 0x4400, 0x5D00, 0x6700, 0x7100, Kind::Plain},
    {"keypad 7 Home", 0x47, 0x4700, 0x4737, 0x7700, NONE, Kind::Keypad},
    {"keypad 8 Up", 0x48, 0x4800, 0x4838, 0x8D00, NONE, Kind::Keypad},
    {"keypad 9 PgUp", 0x49, 0x4900, 0x4939, 0x8400, NONE, Kind::Keypad},
    {"keypad -", 0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00, Kind::Plain},
    {"keypad 4 Left", 0x4B, 0x4B00, 0x4B34, 0x7300, NONE, Kind::Keypad},
    {"keypad 5", 0x4C, 0x4C00, 0x4C35, 0x8F00, NONE, Kind::Keypad},
    {"keypad 6 Right", 0x4D, 0x4D00, 0x4D36, 0x7400, NONE, Kind::Keypad},
    {"keypad +", 0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00, Kind::Plain},
    {"keypad 1 End", 0x4F, 0x4F00, 0x4F31, 0x7500, NONE, Kind::Keypad},
    {"keypad 2 Down", 0x50, 0x5000, 0x5032, 0x9100, NONE, Kind::Keypad},
    {"keypad 3 PgDn", 0x51, 0x5100, 0x5133, 0x7600, NONE, Kind::Keypad},
    {"keypad 0 Ins", 0x52, 0x5200, 0x5230, 0x9200, NONE, Kind::Keypad},
    {"keypad . Del", 0x53, 0x5300, 0x532E, 0x9300, NONE, Kind::Keypad},
    {"F11", 0x57, 0x8500, 0x8700, 0x8900, 0x8B00, Kind::Plain},
    {"F12", 0x58, 0x8600, 0x8800, 0x8A00, 0x8C00, Kind::Plain},
};
// clang-format on

#undef LETTER

// The enhanced keyboard's own keys: the grey cursor block, keypad Enter and keypad /.
constexpr PcKey EXTENDED_KEYS[] = {
    {"keypad Enter", 0x1C, 0xE00D, 0xE00D, 0xE00A, 0xA600, Kind::Plain},
    {"keypad /", 0x35, 0xE02F, 0xE02F, 0x9500, 0xA400, Kind::Plain},
    {"Home", 0x47, 0x4700, 0x4700, 0x7700, 0x9700, Kind::Plain},
    {"Up", 0x48, 0x4800, 0x4800, 0x8D00, 0x9800, Kind::Plain},
    {"PgUp", 0x49, 0x4900, 0x4900, 0x8400, 0x9900, Kind::Plain},
    {"Left", 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00, Kind::Plain},
    {"Right", 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00, Kind::Plain},
    {"End", 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00, Kind::Plain},
    {"Down", 0x50, 0x5000, 0x5000, 0x9100, 0xA000, Kind::Plain},
    {"PgDn", 0x51, 0x5100, 0x5100, 0x7600, 0xA100, Kind::Plain},
    {"Ins", 0x52, 0x5200, 0x5200, 0x9200, 0xA200, Kind::Plain},
    {"Del", 0x53, 0x5300, 0x5300, 0x9300, 0xA300, Kind::Plain},
};

template <std::size_t N>
const PcKey* find(const PcKey (&table)[N], std::uint8_t scanCode) {
    for (const PcKey& key : table)
        if (key.scan == scanCode) return &key;
    return nullptr;
}

std::optional<KeyWord> column(std::uint32_t value) {
    if (value == NONE) return std::nullopt;
    return static_cast<KeyWord>(value);
}

}  // namespace

std::optional<KeyWord> pcKeyWord(std::uint8_t scanCode, bool extended, const ShiftState& state) {
    const PcKey* key = extended ? find(EXTENDED_KEYS, scanCode) : find(MAIN_KEYS, scanCode);
    if (!key) return std::nullopt;
    // The BIOS looks at Alt first, then Ctrl, then the shift and lock states.
    if (state.alt) return column(key->alt);
    if (state.ctrl) return column(key->ctrl);
    bool shifted = state.shift;
    if (key->kind == Kind::Letter && state.capsLock) shifted = !shifted;
    if (key->kind == Kind::Keypad && state.numLock) shifted = !shifted;
    return column(shifted ? key->shift : key->normal);
}

KeyWord keyWordForCharacter(char c) {
    if (c < 32 || c > 126) return 0;
    // The first key of the main block whose plain or shifted column types it (the digits and
    // signs of the top row before their keypad twins).
    const auto code = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    for (const PcKey& key : MAIN_KEYS) {
        if (key.kind == Kind::Keypad) continue;
        if ((key.normal & 0xFF) == code && key.normal != NONE) return static_cast<KeyWord>(key.normal);
        if ((key.shift & 0xFF) == code && key.shift != NONE) return static_cast<KeyWord>(key.shift);
    }
    return 0;
}

std::optional<KeyWord> wordForTerminalCharacter(char32_t c) {
    ShiftState ctrl;
    ctrl.ctrl = true;
    // clang-format off
    switch (c) {
    case 0: return pcKeyWord(0x03, false, ctrl);      // Ctrl+2 (Ctrl+Space on many terminals)
    case 8: case 127: return words::BACKSPACE;        // whichever the terminal sends
    case 9: return words::TAB;
    case 13: return words::ENTER;
    case 27: return words::ESC;
    case 28: return CTRL_BREAK;                       // Ctrl+\ stands for Ctrl+Break
    case 29: return pcKeyWord(0x1B, false, ctrl);     // Ctrl+]
    case 30: return pcKeyWord(0x07, false, ctrl);     // Ctrl+6
    case 31: return pcKeyWord(0x0C, false, ctrl);     // Ctrl+-
    default: break;
    }
    // clang-format on
    if (c >= 1 && c <= 26) {
        const KeyWord letter = keyWordForCharacter(static_cast<char>('a' + c - 1));
        return pcKeyWord(static_cast<std::uint8_t>(letter >> 8), false, ctrl);
    }
    if (c >= 32 && c < 127) {
        const KeyWord word = keyWordForCharacter(static_cast<char>(c));
        if (word != 0) return word;
        return std::nullopt;
    }
    // Another character: its code page 437 code with no scan code, as Alt+keypad typing gives
    // (the codes below 128 are those of keys, or of control codes, and are not typed so).
    if (const auto code = cp437FromUnicode(c); code && *code >= 128) return static_cast<KeyWord>(*code);
    return std::nullopt;
}

std::optional<KeyWord> wordForAltCharacter(char32_t c) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    const std::optional<KeyWord> plain = wordForTerminalCharacter(c);
    if (!plain || *plain == CTRL_BREAK) return std::nullopt;
    const std::uint8_t scanCode = static_cast<std::uint8_t>(*plain >> 8);
    if (scanCode == 0) return std::nullopt;
    // A control code stands for Ctrl with a key; Alt with it reads as Alt with that key.
    ShiftState alt;
    alt.alt = true;
    return pcKeyWord(scanCode, false, alt);
}

KeyWord letterUnderFlags(KeyWord word, std::uint8_t flags) {
    const PcKey* key = find(MAIN_KEYS, static_cast<std::uint8_t>(word >> 8));
    if (!key || key->kind != Kind::Letter || (word != key->normal && word != key->shift)) return word;
    ShiftState state;
    state.shift = word == key->shift;
    state.capsLock = (flags & flag::CAPS_LOCK) != 0;
    state.numLock = (flags & flag::NUM_LOCK) != 0;
    return pcKeyWord(key->scan, false, state).value_or(word);
}

void pressKey(Keyboard& keyboard, KeyWord word) {
    if (isInsertKey(word)) keyboard.flags() ^= flag::INSERT;
    keyboard.type(word);
}

bool isInsertKey(KeyWord word) {
    // The grey Ins key reads 52E0 on some BIOSes; keypad 0 with Num Lock (5230) is a digit.
    const unsigned code = word & 0xFF;
    return word >> 8 == scan::INS && (code == 0 || code == 0xE0);
}

}  // namespace host
