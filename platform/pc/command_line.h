// SPDX-License-Identifier: GPL-3.0-or-later
// command_line.h: how long a command the PC's DOS takes: its command tail holds 126
// characters, "/C " and the line's end take the rest.
#pragma once

#include <cstddef>

namespace pc {

// The longest command line or program name and words the console runs.
inline constexpr std::size_t COMMAND_TEXT_LIMIT = 124;

}  // namespace pc
