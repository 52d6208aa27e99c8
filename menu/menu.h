// SPDX-License-Identifier: GPL-3.0-or-later
// menu.h: the player menu.
#pragma once

#include "console/console.h"

// The text accepted at the menu prompt, and at the track prompts of actions 3 and 4.
extern console::Line choice;
extern console::Line trackArgs;

// The menu mode, the six actions, at most one carried out, then the title mode again.
void runMenu();
// "Press any key to continue", then the next key, which is dropped.
void waitForKey();
