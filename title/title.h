// SPDX-License-Identifier: GPL-3.0-or-later
// title.h: the title screen: start-up, the title loop, the card, the starfield and the
// lock-light cycler, with the state they share for the whole run.
#pragma once

#include <cstdint>

#include "console/console.h"

// One star of the starfield.
struct Star {
    double x;                  // pixels from the left edge, 0 to 320
    double y;                  // pixels from the top edge, 0 to 200
    double dx;                 // horizontal speed, pixels a frame, never negative
    double dy;                 // vertical speed, pixels a frame, never negative
    std::int16_t direction;    // heading code 1-4; 0 until the first launch
    std::int16_t stage;        // stages run since the launch
    std::int16_t tick;         // frames into the stage
    std::int16_t stageLength;  // frames a stage
};

// The highest index of starTable and the number of stars.
extern std::int16_t STAR_COUNT;
// Slots 0 to STAR_COUNT; the stars are 1 to STAR_COUNT.
extern Star* starTable;
// The speeds' growth a frame: the single-precision 0.08, widened.
extern const double SPEED_GROWTH;
// The star that updateStars is working on, for launchStar and placeStar.
extern std::int16_t currentStar;

// The title loop's latest poll; the menu empties it.
extern console::Key lastKey;

// The lock-light cycle's state and the mask of its current step.
extern std::int16_t lockStep;
extern std::uint16_t lockMask;

// The program's entry: the star table, the seed, a cleared screen, the title mode, the loop.
void startUp();
void titleLoop();
// One frame of the title loop, its eight steps in order.
void titleFrame();
void drawTitleCard();
void updateStars();
void launchStar();
void placeStar();
float randomInt(std::int16_t n);
void cycleLockLights();
