// SPDX-License-Identifier: GPL-3.0-or-later
// window_entry.h: the one function the window module offers the program that loads it.
#pragma once

#include <string>

#include "platform/host/display/display.h"

// The window display, or nullptr with the reason in `error`; the caller owns it.
extern "C" host::Display* cadenzoMakeWindowDisplay(const host::DisplayContext& pc, std::string& error);

// Its name, for dlsym.
inline constexpr const char* WINDOW_ENTRY_NAME = "cadenzoMakeWindowDisplay";
