// SPDX-License-Identifier: GPL-3.0-or-later
// player.h: trkplay on the page: the same words and the same shared code as the Linux
// trkplay, its output through the teletype, its sound through the page's Web Audio.
#pragma once

#include <functional>
#include <string_view>

namespace web {

using Output = std::function<void(std::string_view)>;

// Runs trkplay with blank-separated words; what it prints goes to `out`.
void runPlayer(std::string_view words, const Output& out);

}  // namespace web
