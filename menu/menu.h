// menu.h: the player menu.
#pragma once

// The menu mode, the six actions, at most one carried out, then the title mode again.
void runMenu();
