// SPDX-License-Identifier: GPL-3.0-or-later
// stars.cpp: the starfield: 35 stars that fly out from the middle, faster every frame.
#include <array>
#include <cmath>

#include "title/title.h"

const double SPEED_GROWTH = static_cast<double>(0.08f);
std::int16_t currentStar = 0;

namespace {

constexpr double LEFT = 0.0, RIGHT = 320.0, TOP = 0.0, BOTTOM = 200.0;
constexpr double CENTRE_X = 160.0, CENTRE_Y = 100.0;
constexpr int STAR_COLOUR = 15;
constexpr int SKY_COLOUR = 0;
constexpr std::int16_t STAGES_BEFORE_RELAUNCH = 5;

// How x and y change a frame for each heading code; other codes do not move.
struct Heading {
    double acrossSign;
    double downSign;
};
constexpr std::array<Heading, 5> HEADINGS = {{
    {0, 0},    // never launched
    {-1, -1},  // 1: left and up
    {+1, -1},  // 2: right and up
    {-1, +1},  // 3: left and down
    {+1, +1},  // 4: right and down
}};

// The heading for the horizontal side h (1 right, 2 left) and the vertical side v (1 down, 2 up).
constexpr std::array<std::array<std::int16_t, 2>, 2> DIRECTION_FOR_SIDES = {{
    {4, 2},  // h = 1: right and down, right and up
    {3, 1},  // h = 2: left and down, left and up
}};

std::int16_t toInteger(float value) { return static_cast<std::int16_t>(std::lrint(value)); }

void plotStar(const Star& star, int colour) {
    // Double to single rounds to nearest, ties to even, in the default rounding mode.
    console::plotPixel(static_cast<float>(star.x), static_cast<float>(star.y), colour);
}

}  // namespace

float randomInt(std::int16_t n) {
    const float r = console::nextRandom();
    // In double precision r * n is exact (24 + 16 bits), so the floor sees the true product.
    return static_cast<float>(std::floor(static_cast<double>(r) * n) + 1.0);
}

void placeStar() {
    Star& star = starTable[currentStar];
    const std::int16_t h = toInteger(randomInt(2));
    const std::int16_t k = toInteger(randomInt(10));
    star.x = h == 1 ? CENTRE_X + k : CENTRE_X - k;
    const std::int16_t v = toInteger(randomInt(2));
    star.direction = DIRECTION_FOR_SIDES[h - 1][v - 1];
}

void launchStar() {
    placeStar();
    Star& star = starTable[currentStar];
    star.y = CENTRE_Y + randomInt(5);
    star.stage = 0;
    star.tick = 0;
    // Each speed is randomInt(1) times the next value, drawn in that order.
    const float acrossOne = randomInt(1);
    const float acrossValue = console::nextRandom();
    star.dx = static_cast<double>(acrossOne * acrossValue);
    const float downOne = randomInt(1);
    const float downValue = console::nextRandom();
    star.dy = static_cast<double>(downOne * downValue);
}

void updateStars() {
    for (currentStar = 1; currentStar <= STAR_COUNT; ++currentStar) {
        Star& star = starTable[currentStar];
        plotStar(star, SKY_COLOUR);
        star.tick = static_cast<std::int16_t>(star.tick + 1);
        if (star.direction >= 1 && star.direction <= 4) {
            const Heading& heading = HEADINGS[star.direction];
            star.x = star.x + heading.acrossSign * star.dx;
            star.y = star.y + heading.downSign * star.dy;
        }
        if (star.x <= LEFT || star.x >= RIGHT) launchStar();
        if (star.y <= TOP || star.y >= BOTTOM) launchStar();
        if (star.stageLength == star.tick) {
            star.stage = static_cast<std::int16_t>(star.stage + 1);
            star.tick = 0;
        }
        if (star.stage == STAGES_BEFORE_RELAUNCH) launchStar();
        star.dx = star.dx * SPEED_GROWTH + star.dx;
        star.dy = star.dy * SPEED_GROWTH + star.dy;
        plotStar(star, STAR_COLOUR);
    }
}
