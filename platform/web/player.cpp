// SPDX-License-Identifier: GPL-3.0-or-later
// player.cpp: trkplay on the page.
#include "platform/web/player.h"

namespace web {

void runPlayer(std::string_view, const Output& out) { out("trkplay: not built into this page yet\n"); }

}  // namespace web
