// SPDX-License-Identifier: GPL-3.0-or-later
// kitty_graphics.h: the shown page as a picture for terminals that speak the kitty
// graphics protocol, laid over the whole 80x25 screen.
#pragma once

#include <string>

#include "platform/pc/adapter.h"

namespace host {

// Escape sequences that put (or replace) the shown page at the top left, 80 by 25 cells.
std::string kittyFrame(const Adapter& adapter);

// Takes the picture away again.
inline constexpr const char* KITTY_DELETE = "\033_Ga=d,d=I,i=1,q=2\033\\";

}  // namespace host
