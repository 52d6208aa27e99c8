// SPDX-License-Identifier: GPL-3.0-or-later
// window_keys.h: the window's keyboard: where each host key sits on the PC keyboard (by
// SDL scan code); what a press or release does is the PC's (platform/pc/key_press.h).
#pragma once

#include "platform/pc/key_press.h"

namespace host {

// The key at an SDL scan code; nullptr for one the PC keyboard has not.
const WindowKey* windowKeyAt(int sdlScancode);

}  // namespace host
