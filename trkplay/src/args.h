// SPDX-License-Identifier: GPL-3.0-or-later
// args.h: trkplay's command line, read into what to do.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "trkplay/core/words.h"

namespace trkplay {

// The command line's words as the freestanding core reads them.
using Command = core::Command;
using Args = core::Words;

struct ParseResult {
    bool ok = false;
    Args args;
    std::string error;  // one line naming the problem when !ok
};

ParseResult parseArgs(const std::vector<std::string_view>& argv);

inline constexpr std::string_view USAGE =
    "usage: trkplay [--analog] index | upc | stop | all | N [M]   (--help for more)";

std::string helpText();

// What the user typed, as a message shows it: cut after ECHO_LIMIT characters with
// "..." where it was cut, so that a huge argument gives a short message.
inline constexpr std::size_t ECHO_LIMIT = core::ECHO_LIMIT;
std::string echoed(std::string_view input);

}  // namespace trkplay
