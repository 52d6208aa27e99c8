// menu.cpp: the player menu.
#include "menu/menu.h"

#include "title/title.h"

void runMenu() {
    lastKey = console::Key{};
    console::enterMode(console::Mode::Title);
}
