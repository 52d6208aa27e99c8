// SPDX-License-Identifier: GPL-3.0-or-later
// keyscript.cpp: reading a key script.
//   a printable character is that key; {Name} a named key; {wait N}; {shot PATH};
//   {text PATH}; [ ... ] keys typed together.
#include "platform/pc/keyscript.h"

#include <charconv>

#include "common/utf8.h"
#include "platform/pc/pc_keyboard.h"

namespace host {

namespace {

// A name of the script and the key it stands for, as the BIOS table gives it.
struct NamedKey {
    std::string_view name;
    std::uint8_t scan;
    bool extended;  // the grey block's key rather than the keypad's
    bool ctrl;
};

// clang-format off
constexpr NamedKey NAMED_KEYS[] = {
    {"Esc", scan::ESC, false, false},       {"Enter", scan::ENTER, false, false},
    {"Tab", scan::TAB, false, false},       {"Bksp", scan::BACKSPACE, false, false},
    {"Ins", scan::INS, true, false},        {"Del", scan::DEL, true, false},
    {"Home", scan::HOME, true, false},      {"End", scan::END, true, false},
    {"PgUp", scan::PGUP, true, false},      {"PgDn", scan::PGDN, true, false},
    {"Left", scan::LEFT, true, false},      {"Right", scan::RIGHT, true, false},
    {"Up", scan::UP, true, false},          {"Down", scan::DOWN, true, false},
    {"C-Left", scan::LEFT, true, true},     {"C-Right", scan::RIGHT, true, true},
    {"C-Home", scan::HOME, true, true},     {"C-End", scan::END, true, true},
    {"F1", scan::function(1), false, false},   {"F2", scan::function(2), false, false},
    {"F3", scan::function(3), false, false},   {"F4", scan::function(4), false, false},
    {"F5", scan::function(5), false, false},   {"F6", scan::function(6), false, false},
    {"F7", scan::function(7), false, false},   {"F8", scan::function(8), false, false},
    {"F9", scan::function(9), false, false},   {"F10", scan::function(10), false, false},
    {"F11", scan::function(11), false, false}, {"F12", scan::function(12), false, false},
};
// clang-format on

// One {...} token; returns false with an error.
bool parseBraced(std::string_view body, std::vector<ScriptStep>& steps, bool grouped, std::string& error) {
    const auto space = body.find(' ');
    const std::string_view word = body.substr(0, space);
    const std::string_view argument = space == std::string_view::npos ? "" : body.substr(space + 1);
    if (word == "wait" || word == "shot" || word == "text") {
        if (grouped) {
            error = "{" + std::string(word) + "} cannot stand inside [ ]";
            return false;
        }
        // A name of blanks only is no name: a {shot  } would write a file named " ".
        if (argument.find_first_not_of(' ') == std::string_view::npos) {
            error = "{" + std::string(word) + "} needs an argument";
            return false;
        }
        ScriptStep step{word == "wait"   ? ScriptStep::Kind::Wait
                        : word == "shot" ? ScriptStep::Kind::Shot
                                         : ScriptStep::Kind::Text,
                        {},
                        0,
                        std::string(argument),
                        {}};
        if (step.kind == ScriptStep::Kind::Wait) {
            const auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), step.count);
            if (ec != std::errc{} || end != argument.data() + argument.size() || step.count < 0) {
                error = "{wait N} takes a whole number, not '" + std::string(argument) + "'";
                return false;
            }
            step.path.clear();
        }
        steps.push_back(std::move(step));
        return true;
    }
    const auto key = keyWordForName(body);
    if (!key) {
        error = "unknown key {" + std::string(body) + "}";
        return false;
    }
    if (grouped) steps.back().keys.push_back(*key);
    else steps.push_back(ScriptStep{ScriptStep::Kind::Keys, {*key}, 0, {}, {}});
    return true;
}

// The whole character that starts at `at`, for a message: a UTF-8 sequence as it is, a
// byte that starts none (or one cut short) as \xNN.
std::string characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto length = static_cast<std::size_t>(common::utf8Length(lead));
    bool whole = length > 0 && at + length <= text.size();
    for (std::size_t i = 1; whole && i < length; ++i) whole = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
    if (whole) return std::string(text.substr(at, length));
    constexpr std::string_view HEX = "0123456789ABCDEF";
    return {'\\', 'x', HEX[lead >> 4], HEX[lead & 15]};
}

}  // namespace

std::optional<KeyWord> keyWordForName(std::string_view name) {
    if (name == "C-Break") return CTRL_BREAK;
    ShiftState state;
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.name != name) continue;
        state.ctrl = key.ctrl;
        return pcKeyWord(key.scan, key.extended, state);
    }
    // Ctrl or Alt with a letter: the letter key's scan code, with code 1-26 or 0.
    if (name.size() == 3 && name[1] == '-' && name[2] >= 'a' && name[2] <= 'z' && (name[0] == 'C' || name[0] == 'A')) {
        state.ctrl = name[0] == 'C';
        state.alt = name[0] == 'A';
        return pcKeyWord(static_cast<std::uint8_t>(keyWordForCharacter(name[2]) >> 8), false, state);
    }
    return std::nullopt;
}

ParsedScript parseKeyScript(std::string_view script) {
    ParsedScript parsed;
    bool grouped = false;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        const std::size_t start = i;
        // Whatever this token made (or added to, inside [ ]) takes its text.
        const auto keepText = [&] { parsed.steps.back().token += script.substr(start, i + 1 - start); };
        if (c == '{') {
            const auto close = script.find('}', i);
            if (close == std::string_view::npos) {
                parsed.error = "a '{' without its '}'";
                return parsed;
            }
            if (!parseBraced(script.substr(i + 1, close - i - 1), parsed.steps, grouped, parsed.error)) return parsed;
            i = close;
            keepText();
        } else if (c == '[' && !grouped) {
            grouped = true;
            parsed.steps.push_back(ScriptStep{ScriptStep::Kind::Keys, {}, 0, {}, {}});
            keepText();
        } else if (c == ']' && grouped) {
            grouped = false;
            keepText();
        } else {
            const KeyWord word = keyWordForCharacter(c);
            if (word == 0) {
                parsed.error = "no key types '" + characterAt(script, i) + "'";
                return parsed;
            }
            if (grouped) parsed.steps.back().keys.push_back(word);
            else parsed.steps.push_back(ScriptStep{ScriptStep::Kind::Keys, {word}, 0, {}, {}});
            keepText();
        }
    }
    if (grouped) parsed.error = "a '[' without its ']'";
    return parsed;
}

}  // namespace host
