// SPDX-License-Identifier: GPL-3.0-or-later
// words.h: reading trkplay's command line: the command words, the track numbers and the
// one-line message for a command line that cannot be read. Freestanding: the DOS build
// uses it as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "trkplay/core/text.h"

namespace trkplay::core {

enum class Command { Index, Upc, Stop, All, Play, Help, Version, Pause, Resume, Outputs };

// What the user typed is echoed in a message cut after this many characters, with "...".
inline constexpr std::size_t ECHO_LIMIT = 40;

struct Words {
    Command command = Command::Help;
    int first = 0;  // Play only: 1-based, first <= last
    int last = 0;
    bool analog = false;
    std::string_view output;  // --output NAME: the sound output to play to; empty for the default
};

struct ReadWords {
    bool ok = false;
    Words words;
    Text error;  // names the problem when !ok
};

ReadWords readWords(const std::string_view* words, int count);

// A track of the disc, as far as choosing tracks to play needs it.
struct TrackKind {
    int number;
    bool audio;
};

// Whether first..last can be played; the message (a usage error) when not.
struct RangeCheck {
    bool ok = true;
    bool usage = false;
    Text error;
};
RangeCheck checkRange(const TrackKind* tracks, int count, int first, int last);

}  // namespace trkplay::core
