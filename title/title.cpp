// SPDX-License-Identifier: GPL-3.0-or-later
// title.cpp: start-up and the title loop.
#include "title/title.h"

#include "menu/menu.h"

std::int16_t STAR_COUNT = 0;
Star* starTable = nullptr;
console::Key lastKey;

namespace {

// The title mode's pages: shown, drawn on, and the blank one every frame starts from.
constexpr int SHOWN_PAGE = 0;
constexpr int DRAWING_PAGE = 2;
constexpr int BLANK_PAGE = 3;

}  // namespace

void startUp() {
    STAR_COUNT = 35;
    starTable = static_cast<Star*>(
        console::allocateZeroed(static_cast<std::uint32_t>(sizeof(Star)) * static_cast<std::uint32_t>(STAR_COUNT + 1)));
    const float now = console::secondsSinceMidnight();
    console::seedRandom(static_cast<double>(now));
    console::clearScreen();
    console::enterMode(console::Mode::Title);
    titleLoop();
}

void titleFrame() {
    lastKey = console::pollKey();
    console::copyPage(BLANK_PAGE, DRAWING_PAGE);
    console::selectPages(DRAWING_PAGE, SHOWN_PAGE);
    drawTitleCard();
    updateStars();
    cycleLockLights();
    console::copyPage(DRAWING_PAGE, SHOWN_PAGE);
    console::selectPages(DRAWING_PAGE, SHOWN_PAGE);
}

void titleLoop() {
    for (;;) {
        while (lastKey.empty()) titleFrame();
        if (lastKey.length == 1 && lastKey.code[0] == console::ESCAPE) console::endRun();
        runMenu();
    }
}
