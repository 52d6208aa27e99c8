// SPDX-License-Identifier: GPL-3.0-or-later
// sixel_graphics.h: the shown page as a sixel picture (DEC's bitmap graphics, in xterm -ti
// vt340, foot, mlterm, WezTerm), every pixel drawn as a `scale` x `scale` block.
#pragma once

#include <string>

#include "platform/pc/adapter.h"

namespace host {

// Escape sequences that draw the shown page at the top left, the cursor kept where it was.
std::string sixelFrame(const Adapter& adapter, int scale);

// The largest whole scale at which the page fits in `width` x `height` pixels (at least 1).
int sixelScale(const Adapter& adapter, int width, int height);

}  // namespace host
