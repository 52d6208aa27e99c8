// keyboard.cpp: the BIOS-like keyboard buffer and the PC key table.
#include "platform/host/keyboard.h"

#include <cctype>
#include <string>

namespace host {

// Holds typed keys in a ring buffer and translates between key words, characters and key names. A
// word has the scan code in its high byte and the character in its low byte, 0 for keys without
// one. type appends until the buffer is full, then refuses the word and rings the bell if one is
// set; take and poll remove from the front. The lookups at the end build words from two constant
// tables and do not touch the buffer.
bool Keyboard::type(KeyWord word) {
    if (count_ == CAPACITY) {
        if (onBell) onBell();
        return false;
    }
    // The slot after the newest word, wrapping round: with one word held in the last slot, the
    // next goes to slot 0.
    buffer_[(head_ + count_) % CAPACITY] = word;
    ++count_;
    return true;
}

std::optional<KeyWord> Keyboard::take() {
    if (count_ == 0) return std::nullopt;
    const KeyWord word = buffer_[head_];
    head_ = (head_ + 1) % CAPACITY;
    --count_;
    return word;
}

// Removes only the oldest match, so a caller wanting them all repeats the call, as KeyFeed::feed
// does.
bool Keyboard::removeFirst(bool (*matches)(KeyWord)) {
    for (int i = 0; i < count_; ++i) {
        if (!matches(buffer_[(head_ + i) % CAPACITY])) continue;
        // Later words move up one slot, keeping their order; head_ stays, even when the first word
        // is removed.
        for (int j = i; j + 1 < count_; ++j) buffer_[(head_ + j) % CAPACITY] = buffer_[(head_ + j + 1) % CAPACITY];
        --count_;
        return true;
    }
    return false;
}

// Never waits: an empty buffer gives a default Key. Ctrl+Break words are discarded on the way.
console::Key Keyboard::poll() {
    while (auto word = take())
        if (*word != CTRL_BREAK) return keyFromWord(*word);
    return {};
}

console::Key keyFromWord(KeyWord word) {
    const char code = static_cast<char>(word & 0xFF);
    // 0xE0 is the code of the grey cursor keys on enhanced keyboards; it reads as extended.
    if (code != 0 && static_cast<unsigned char>(code) != 0xE0) return console::Key{1, {code, 0}};
    // An extended key becomes two bytes, 0 and the scan code: Up, 0x4800, gives 0 and 0x48, while
    // Enter, 0x1C0D, gives the single byte 0x0D.
    return console::Key{2, {0, static_cast<char>(word >> 8)}};
}

namespace {

// Scan codes of the US keyboard's character keys, unshifted and shifted, in scan order.
struct CharacterKey {
    std::uint8_t scan;
    char normal, shifted;
};

// Apart from space, no character appears twice, so each leads back to one key.
constexpr CharacterKey CHARACTER_KEYS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

struct NamedKey {
    std::string_view name;
    KeyWord word;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"Esc", 0x011B},     {"Enter", 0x1C0D},   {"Tab", 0x0F09},     {"Bksp", 0x0E08},
    {"Ins", 0x5200},     {"Del", 0x5300},     {"Home", 0x4700},    {"End", 0x4F00},
    {"PgUp", 0x4900},    {"PgDn", 0x5100},    {"Left", 0x4B00},    {"Right", 0x4D00},
    {"Up", 0x4800},      {"Down", 0x5000},    {"C-Left", 0x7300},  {"C-Right", 0x7400},
    {"C-Home", 0x7700},  {"C-End", 0x7500},   {"C-Break", CTRL_BREAK},
    {"F1", 0x3B00},      {"F2", 0x3C00},      {"F3", 0x3D00},      {"F4", 0x3E00},
    {"F5", 0x3F00},      {"F6", 0x4000},      {"F7", 0x4100},      {"F8", 0x4200},
    {"F9", 0x4300},      {"F10", 0x4400},     {"F11", 0x8500},     {"F12", 0x8600},
};

}  // namespace

// Both cases share a scan code: a gives 0x1E61 and A gives 0x1E41. The result is 0 for a character
// not in the table, such as a newline.
KeyWord keyWordForCharacter(char c) {
    for (const CharacterKey& key : CHARACTER_KEYS) {
        if (key.normal == c || key.shifted == c)
            return static_cast<KeyWord>(key.scan << 8 | static_cast<unsigned char>(c));
    }
    return 0;
}

// Names must match in case. The table is tried first, then the pattern: C-a gives 0x1E01, A-a
// gives 0x1E00 and C-A gives nullopt.
std::optional<KeyWord> keyWordForName(std::string_view name) {
    for (const NamedKey& key : NAMED_KEYS)
        if (key.name == name) return key.word;
    // Ctrl or Alt with a letter: the letter key's scan code, with code 1-26 or 0.
    if (name.size() == 3 && name[1] == '-' && std::islower(static_cast<unsigned char>(name[2]))) {
        const KeyWord letter = keyWordForCharacter(name[2]);
        const KeyWord scan = letter & 0xFF00;
        if (name[0] == 'C') return static_cast<KeyWord>(scan | (name[2] - 'a' + 1));
        if (name[0] == 'A') return scan;
    }
    return std::nullopt;
}

}  // namespace host
