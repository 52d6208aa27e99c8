// SPDX-License-Identifier: GPL-3.0-or-later
// window_manager.h: whether someone manages the window (decorations, full screen). Kept
// apart because the X headers' macros clash with ordinary names.
#pragma once

struct SDL_Window;

namespace host {

// False only where the window's X server has no window manager running.
bool hasWindowManager(SDL_Window* window);

}  // namespace host
