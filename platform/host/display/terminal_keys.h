// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_keys.h: PC key words from the bytes a terminal sends: characters, the key
// sequences of xterm, screen, tmux, rxvt and the Linux console with their modifiers,
// Escape told from Alt by time, and every other escape sequence swallowed whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace host {

// The letter (a-z, A-Z) that xterm's 8-bit meta (its default: Alt sets the high bit, which
// a UTF-8 terminal sends as U+00C0-U+00FF) made into `c`, when the keyboard of the locale's
// language would not type `c` itself; nullopt otherwise. `language` is the locale's
// language code ("en", "da", ...; "" or "C" for none).
std::optional<char> eightBitMetaLetter(char32_t c, std::string_view language);

// The language code of a locale name such as "da_DK.UTF-8" ("da"); "" for C and POSIX.
std::string localeLanguage(std::string_view locale);

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        bool utf8 = true;                           // the terminal sends UTF-8; else ASCII with 8-bit meta
        std::string language;                       // for 8-bit meta, as eightBitMetaLetter takes it
        std::chrono::milliseconds escapeDelay{25};  // Escape alone when nothing follows sooner
    };

    explicit KeyDecoder(Settings settings) : settings_(std::move(settings)) {}

    // Bytes read from the terminal at `now`. Bytes left unfinished by an earlier call
    // that waited longer than the escape delay are settled first, as if `expire` ran.
    void feed(std::string_view bytes, Clock::time_point now);
    // Settles what waits for more bytes when none came within the escape delay: a lone
    // Escape is the Escape key, Escape and one character Alt with it, an unfinished
    // sequence nothing.
    void expire(Clock::time_point now);
    // When `expire` would next settle something; nullopt when nothing waits.
    std::optional<Clock::time_point> deadline() const;

    // The key words decoded so far, in order; taking them empties the list.
    std::vector<KeyWord> take();

private:
    enum class Step { Done, NeedMore };
    void decode(bool final);
    Step decodeAt(std::size_t& at, bool final);
    Step decodeEscape(std::size_t& at, bool final, bool alt);
    Step decodeCharacter(std::size_t& at, bool final, bool alt);
    // How a CSI or SS3 sequence whose final byte should be at `end` ends when that byte is
    // missing or not a final byte; nullopt when it is one (`at` then stands past it).
    std::optional<Step> endSequence(std::size_t& at, std::size_t start, std::size_t end, bool final,
                                    char32_t introducer);
    void put(std::optional<KeyWord> word) {
        if (word) words_.push_back(*word);
    }

    Settings settings_;
    std::string pending_;
    Clock::time_point lastBytesAt_{};
    std::vector<KeyWord> words_;
};

}  // namespace host
