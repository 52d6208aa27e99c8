// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_keys.cpp: terminal key sequences to PC key words.
#include "platform/host/display/terminal_keys.h"

#include <algorithm>
#include <array>

#include "common/utf8.h"
#include "platform/pc/pc_keyboard.h"

namespace host {

namespace {

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// xterm's modifier parameter: 1 plus 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken as Alt).
Modifiers modifiersOf(int parameter) {
    if (parameter < 2) return {};
    const int bits = parameter - 1;
    return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

std::optional<KeyWord> pcWord(std::uint8_t scanCode, bool extended, Modifiers m, bool numLock = false) {
    ShiftState state;
    state.shift = m.shift;
    state.ctrl = m.ctrl;
    state.alt = m.alt;
    state.numLock = numLock;
    return pcKeyWord(scanCode, extended, state);
}

// A character key with modifiers, as the kitty and modifyOtherKeys forms report it.
std::optional<KeyWord> characterWithModifiers(char32_t c, Modifiers m) {
    if (c >= 'A' && c <= 'Z') {
        c += 'a' - 'A';
        m.shift = true;
    }
    const std::optional<KeyWord> plain = wordForTerminalCharacter(c);
    if (!plain || *plain == CTRL_BREAK) return plain;
    const std::uint8_t scanCode = static_cast<std::uint8_t>(*plain >> 8);
    if (scanCode == 0) return plain;  // a character of its own, no key of the keyboard
    if (!m.shift && !m.ctrl && !m.alt) return plain;
    if (c == '\\' && m.ctrl && !m.alt) return CTRL_BREAK;
    // Shifted punctuation is reported as its unshifted key with Shift: the key's own column.
    return pcWord(scanCode, false, m);
}

// The keys of `CSI n ~` (and rxvt's `n ^`, `n $`, `n @`): the editing block and the
// function keys, VT220 numbering. rxvt numbers Shift+F3 to Shift+F10 as F13 to F20
// (25-34); its Shift+F1 and Shift+F2 are the same bytes as F11 and F12, taken as those.
struct TildeKey {
    int number;
    std::uint8_t scan;
    bool extended;
    bool shifted;  // the number itself means Shift
};
// clang-format off
constexpr TildeKey TILDE_KEYS[] = {
    {1, scan::HOME, true, false},  {2, scan::INS, true, false},   {3, scan::DEL, true, false},
    {4, scan::END, true, false},   {5, scan::PGUP, true, false},  {6, scan::PGDN, true, false},
    {7, scan::HOME, true, false},  {8, scan::END, true, false},   {11, scan::function(1), false, false},
    {12, scan::function(2), false, false},  {13, scan::function(3), false, false},
    {14, scan::function(4), false, false},  {15, scan::function(5), false, false},
    {17, scan::function(6), false, false},  {18, scan::function(7), false, false},
    {19, scan::function(8), false, false},  {20, scan::function(9), false, false},
    {21, scan::function(10), false, false}, {23, scan::function(11), false, false},
    {24, scan::function(12), false, false}, {25, scan::function(3), false, true},
    {26, scan::function(4), false, true},   {28, scan::function(5), false, true},
    {29, scan::function(6), false, true},   {31, scan::function(7), false, true},
    {32, scan::function(8), false, true},   {33, scan::function(9), false, true},
    {34, scan::function(10), false, true},
};
// clang-format on

// Keys named by a final letter after CSI or SS3 (cursor keys, F1-F4, keypad centre).
struct LetterKey {
    char letter;
    std::uint8_t scan;
    bool extended;
};
constexpr LetterKey LETTER_KEYS[] = {
    {'A', scan::UP, true},           {'B', scan::DOWN, true},         {'C', scan::RIGHT, true},
    {'D', scan::LEFT, true},         {'H', scan::HOME, true},         {'F', scan::END, true},
    {'E', scan::CENTRE, false},      {'G', scan::CENTRE, false},      {'P', scan::function(1), false},
    {'Q', scan::function(2), false}, {'R', scan::function(3), false}, {'S', scan::function(4), false},
};

const LetterKey* letterKey(char c) {
    for (const LetterKey& key : LETTER_KEYS)
        if (key.letter == c) return &key;
    return nullptr;
}

// The keypad in application mode (SS3 and a letter), as the PC's keypad keys; the digits
// come with Num Lock on, as the terminal showed them.
struct KeypadKey {
    char letter;
    std::uint8_t scan;
    bool extended;
    bool numLock;
};
// The keypad's *, - and + have scan codes of their own.
constexpr std::uint8_t KEYPAD_STAR = 0x37, KEYPAD_MINUS = 0x4A, KEYPAD_PLUS = 0x4E;
constexpr KeypadKey KEYPAD_KEYS[] = {
    {'M', scan::ENTER, true, false},   {'o', scan::SLASH, true, false},  {'j', KEYPAD_STAR, false, false},
    {'m', KEYPAD_MINUS, false, false}, {'k', KEYPAD_PLUS, false, false}, {'l', KEYPAD_PLUS, false, false},
    {'n', scan::DEL, false, true},     {'p', scan::INS, false, true},    {'q', scan::END, false, true},
    {'r', scan::DOWN, false, true},    {'s', scan::PGDN, false, true},   {'t', scan::LEFT, false, true},
    {'u', scan::CENTRE, false, true},  {'v', scan::RIGHT, false, true},  {'w', scan::HOME, false, true},
    {'x', scan::UP, false, true},      {'y', scan::PGUP, false, true},
};

// rxvt: SS3 a-d are Ctrl with the cursor keys, CSI a-d Shift with them.
std::optional<std::uint8_t> rxvtArrow(char c) {
    switch (c) {
    case 'a': return scan::UP;
    case 'b': return scan::DOWN;
    case 'c': return scan::RIGHT;
    case 'd': return scan::LEFT;
    default: return std::nullopt;
    }
}

struct Parameters {
    std::array<int, 4> values{};
    int count = 0;
    char marker = 0;  // a private marker (? > < =): never a key
    bool broken = false;
};

Parameters parseParameters(std::string_view text) {
    Parameters p;
    std::size_t index = 0;
    bool sub = false;
    for (const char c : text) {
        if (c == '?' || c == '>' || c == '<' || c == '=') {
            p.marker = c;
        } else if (c == ';') {
            ++index;
            sub = false;
        } else if (c == ':') {
            sub = true;  // kitty's sub-parameters (alternate keys, event types): unused
        } else if (c >= '0' && c <= '9' && !sub && index < p.values.size()) {
            int& value = p.values[index];
            if (value < 100000) value = value * 10 + (c - '0');
        } else if (c < '0' || c > '9') {
            p.broken = true;
        }
    }
    if (index >= p.values.size()) p.broken = true;  // more parameters than any key has
    p.count = text.empty() ? 0 : static_cast<int>(index) + 1;
    return p;
}

int parameter(const Parameters& p, int index, int otherwise) {
    return index < p.count && p.values[static_cast<std::size_t>(index)] != 0 ? p.values[static_cast<std::size_t>(index)]
                                                                             : otherwise;
}

void addAlt(Modifiers& m, bool alt) { m.alt = m.alt || alt; }

// A complete CSI sequence: its parameter bytes, intermediates and final byte.
std::optional<KeyWord> csiKey(std::string_view parameters, std::string_view intermediates, char final, bool alt) {
    const Parameters p = parseParameters(parameters);
    if (p.marker != 0 || p.broken || !intermediates.empty()) return std::nullopt;
    if (const LetterKey* key = letterKey(final)) {
        Modifiers m = modifiersOf(parameter(p, 1, 1));
        addAlt(m, alt);
        return pcWord(key->scan, key->extended, m);
    }
    if (const auto arrow = rxvtArrow(final)) {
        Modifiers m{true, false, alt};
        return pcWord(*arrow, true, m);
    }
    switch (final) {
    case 'Z': return pcWord(scan::TAB, false, {true, false, alt});
    case 'u': {
        // kitty and fixterms: the character's code, then the modifiers.
        Modifiers m = modifiersOf(parameter(p, 1, 1));
        addAlt(m, alt);
        const int code = parameter(p, 0, 0);
        if (code <= 0 || code > 0x10FFFF) return std::nullopt;
        return characterWithModifiers(static_cast<char32_t>(code), m);
    }
    case '~':
    case '^':
    case '$':
    case '@': {
        const int number = parameter(p, 0, 0);
        Modifiers m;
        if (final == '~') {
            if (number == 27 && p.count >= 3) {
                // xterm's modifyOtherKeys: 27; modifiers; character.
                Modifiers other = modifiersOf(parameter(p, 1, 1));
                addAlt(other, alt);
                const int code = parameter(p, 2, 0);
                if (code <= 0 || code > 0x10FFFF) return std::nullopt;
                return characterWithModifiers(static_cast<char32_t>(code), other);
            }
            m = modifiersOf(parameter(p, 1, 1));
        } else {
            m.ctrl = final == '^' || final == '@';
            m.shift = final == '$' || final == '@';
        }
        addAlt(m, alt);
        for (const TildeKey& key : TILDE_KEYS) {
            if (key.number != number) continue;
            m.shift = m.shift || key.shifted;
            return pcWord(key.scan, key.extended, m);
        }
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<KeyWord> ss3Key(std::string_view parameters, char final, bool alt) {
    const Parameters p = parseParameters(parameters);
    if (p.marker != 0 || p.broken) return std::nullopt;
    // Old forms put the modifier alone (ESC O 2 P), newer ones after a 1 (ESC O 1 ; 2 P).
    Modifiers m = modifiersOf(p.count == 0 ? 1 : p.values[static_cast<std::size_t>(p.count - 1)]);
    addAlt(m, alt);
    if (const LetterKey* key = letterKey(final)) return pcWord(key->scan, key->extended, m);
    if (const auto arrow = rxvtArrow(final)) return pcWord(*arrow, true, {false, true, alt});
    for (const KeypadKey& key : KEYPAD_KEYS)
        if (key.letter == final) return pcWord(key.scan, key.extended, m, key.numLock && !m.shift);
    if (final == 'X') return wordForTerminalCharacter(U'=');
    return std::nullopt;
}

bool isStringIntroducer(char c) {
    // OSC, DCS, APC, PM, SOS: strings ended by ST (ESC \) or, for OSC, BEL.
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// A sequence that never ends is not waited for beyond this many bytes.
constexpr std::size_t LONGEST_SEQUENCE = 64;
constexpr std::size_t LONGEST_STRING = 1 << 16;

// Letters with the high bit's meaning in each language's own keyboard: the accented
// letters of Latin-1 that keyboards of that language type (lower case; upper follows).
struct LanguageLetters {
    const char* language;
    const char32_t* letters;
};
// clang-format off
constexpr LanguageLetters LANGUAGE_LETTERS[] = {
    {"ca", U"àçèéíïòóúü"},       {"cs", U"áéíóúý"},          {"da", U"æøåéü"},
    {"de", U"äöüß"},             {"es", U"áéíñóúü"},          {"et", U"äöõü"},
    {"eu", U"ñç"},               {"fi", U"åäö"},              {"fo", U"æøåáíóúýð"},
    {"fr", U"àâæçéèêëîïôùûüÿ"},  {"ga", U"áéíóú"},            {"gl", U"áéíñóú"},
    {"hu", U"áéíóöúü"},          {"is", U"áéíóúýðþæö"},       {"it", U"àèéìíòóùú"},
    {"lb", U"äéèëöü"},           {"nb", U"æøåéèòóô"},         {"nl", U"áéëíïóöúü"},
    {"nn", U"æøåéèòóô"},         {"no", U"æøåéèòóô"},         {"pt", U"àáâãçéêíóôõú"},
    {"sk", U"áäéíóôúý"},         {"sv", U"åäöé"},             {"tr", U"çöü"},
    {"vi", U"àáâãèéêìíòóôõùúý"}, {"wa", U"àâåçéèêëîôûü"},
};
// clang-format on

char32_t lowerLatin1(char32_t c) { return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 0x20 : c; }

}  // namespace

std::string localeLanguage(std::string_view locale) {
    const std::size_t end = locale.find_first_of("_.@");
    std::string language(locale.substr(0, end));
    if (language == "C" || language == "POSIX") return {};
    return language;
}

std::optional<char> eightBitMetaLetter(char32_t c, std::string_view language) {
    if (c < 0xC1 || c > 0xFA || c == 0xD7 || c == 0xF7) return std::nullopt;
    const char letter = static_cast<char>(c - 0x80);
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return std::nullopt;
    const char32_t lower = lowerLatin1(c);
    for (const LanguageLetters& entry : LANGUAGE_LETTERS) {
        if (language != entry.language) continue;
        for (const char32_t* l = entry.letters; *l != 0; ++l)
            if (*l == lower) return std::nullopt;
    }
    return letter;
}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) return;
    expire(now);
    pending_.append(bytes);
    lastBytesAt_ = now;
    decode(false);
}

void KeyDecoder::expire(Clock::time_point now) {
    if (!pending_.empty() && now - lastBytesAt_ >= settings_.escapeDelay) decode(true);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return lastBytesAt_ + settings_.escapeDelay;
}

std::vector<KeyWord> KeyDecoder::take() {
    std::vector<KeyWord> out;
    out.swap(words_);
    return out;
}

void KeyDecoder::decode(bool final) {
    std::size_t at = 0;
    while (at < pending_.size()) {
        if (decodeAt(at, final) == Step::NeedMore) break;
    }
    pending_.erase(0, at);
    if (final) pending_.clear();
}

KeyDecoder::Step KeyDecoder::decodeAt(std::size_t& at, bool final) {
    if (pending_[at] == '\033') return decodeEscape(at, final, false);
    return decodeCharacter(at, final, false);
}

KeyDecoder::Step KeyDecoder::decodeCharacter(std::size_t& at, bool final, bool alt) {
    const unsigned char lead = static_cast<unsigned char>(pending_[at]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0x80) {
        if (!settings_.utf8) {
            // An ASCII terminal: the high bit is 8-bit meta.
            const char low = static_cast<char>(lead & 0x7F);
            at += 1;
            put(low >= 0x20 && low < 0x7F ? wordForAltCharacter(static_cast<char32_t>(low)) : std::nullopt);
            return Step::Done;
        }
        const common::Utf8Step step = common::decodeUtf8(std::string_view(pending_).substr(at));
        if (step.status == common::Utf8Status::Incomplete) {
            if (!final) return Step::NeedMore;
            at = pending_.size();
            return Step::Done;
        }
        if (step.status == common::Utf8Status::Broken) {
            at += step.length;  // not a character: dropped, up to the byte that breaks it
            return Step::Done;
        }
        c = step.character;
        length = step.length;
    }
    at += length;
    if (const auto letter = eightBitMetaLetter(c, settings_.language)) {
        put(wordForAltCharacter(static_cast<char32_t>(*letter)));
        return Step::Done;
    }
    if (alt) {
        if (const auto word = wordForAltCharacter(c)) {
            put(word);
            return Step::Done;
        }
        put(words::ESC);  // Escape, then the character as it is
    }
    put(wordForTerminalCharacter(c));
    return Step::Done;
}

std::optional<KeyDecoder::Step> KeyDecoder::endSequence(std::size_t& at, std::size_t start, std::size_t end, bool final,
                                                        char32_t introducer) {
    const std::size_t size = pending_.size();
    if (end >= size) {
        if (!final && end - start < LONGEST_SEQUENCE) return Step::NeedMore;
        // Nothing more came: the introducer alone was Alt with its letter; a started sequence
        // is dropped.
        at = size;
        if (start + 2 == size) put(wordForAltCharacter(introducer));
        return Step::Done;
    }
    const char last = pending_[end];
    if (last < 0x40 || last > 0x7E) {
        // A byte that cannot be in a sequence ends it unfinished; it counts on its own.
        at = end;
        return Step::Done;
    }
    at = end + 1;
    return std::nullopt;
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::size_t& at, bool final, bool alt) {
    const std::size_t size = pending_.size();
    const std::size_t start = at;
    if (at + 1 >= size) {
        if (!final) return Step::NeedMore;
        at = size;
        put(alt ? pcWord(scan::ESC, false, {false, false, true}) : std::optional<KeyWord>{words::ESC});
        return Step::Done;
    }
    const char kind = pending_[at + 1];
    if (kind == '\033' && !alt) {
        // Escape before a key sequence or a character: Alt with it (rxvt's and tmux's Alt).
        std::size_t inner = at + 1;
        if (decodeEscape(inner, final, true) == Step::NeedMore) return Step::NeedMore;
        at = inner;
        return Step::Done;
    }
    if (kind == '[') {
        std::size_t i = at + 2;
        if (i < size && pending_[i] == '[') {
            // The Linux console's F1-F5: ESC [ [ A-E.
            if (i + 1 >= size) {
                if (!final) return Step::NeedMore;
                at = size;
                return Step::Done;
            }
            const char letter = pending_[i + 1];
            at = i + 2;
            if (letter >= 'A' && letter <= 'E') {
                Modifiers m;
                m.alt = alt;
                put(pcWord(scan::function(letter - 'A' + 1), false, m));
            }
            return Step::Done;
        }
        const std::size_t parametersStart = i;
        while (i < size && pending_[i] >= 0x30 && pending_[i] <= 0x3F) ++i;
        const std::size_t intermediatesStart = i;
        const bool plainParameters = std::none_of(pending_.begin() + static_cast<std::ptrdiff_t>(parametersStart),
                                                  pending_.begin() + static_cast<std::ptrdiff_t>(intermediatesStart),
                                                  [](char c) { return c == '?' || c == '>' || c == '<' || c == '='; });
        // rxvt's Shift forms end in '$', which is otherwise an intermediate byte.
        if (i < size && pending_[i] == '$' && plainParameters && i > parametersStart) {
            at = i + 1;
            put(csiKey(std::string_view(pending_).substr(parametersStart, i - parametersStart), {}, '$', alt));
            return Step::Done;
        }
        while (i < size && pending_[i] >= 0x20 && pending_[i] <= 0x2F) ++i;
        if (const auto step = endSequence(at, start, i, final, U'[')) return *step;
        const std::string_view text(pending_);
        put(csiKey(text.substr(parametersStart, intermediatesStart - parametersStart),
                   text.substr(intermediatesStart, i - intermediatesStart), pending_[i], alt));
        return Step::Done;
    }
    if (kind == 'O') {
        std::size_t i = at + 2;
        while (i < size && ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';')) ++i;
        if (const auto step = endSequence(at, start, i, final, U'O')) return *step;  // ESC O alone: Alt+Shift+O
        put(ss3Key(std::string_view(pending_).substr(start + 2, i - start - 2), pending_[i], alt));
        return Step::Done;
    }
    if (isStringIntroducer(kind) && at + 2 < size) {
        // A string: swallowed up to its end (ESC \, or BEL after OSC).
        for (std::size_t i = at + 2; i < size; ++i) {
            const char c = pending_[i];
            if (c == '\007' || static_cast<unsigned char>(c) == 0x9C) {
                at = i + 1;
                return Step::Done;
            }
            if (c == '\033') {
                if (i + 1 >= size) break;
                at = pending_[i + 1] == '\\' ? i + 2 : i;  // any other ESC ends it too
                return Step::Done;
            }
        }
        if (!final && size - start < LONGEST_STRING) return Step::NeedMore;
        at = size;
        return Step::Done;
    }
    if (isStringIntroducer(kind) && !final) return Step::NeedMore;  // ESC ] and nothing yet
    // Escape and a character: Alt with it.
    std::size_t inner = at + 1;
    if (decodeCharacter(inner, final, true) == Step::NeedMore) return Step::NeedMore;
    at = inner;
    return Step::Done;
}

}  // namespace host
