// SPDX-License-Identifier: GPL-3.0-or-later
// title_test.cpp: the title loop, the card, the starfield and the lock lights, run on
// the stand-in PC.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "tests/fakes/fake_console.h"
#include "title/title.h"

namespace {

// Owns the memory that starTable points to. References to its stars do not outlive the next
// freshStars.
std::vector<Star> table;

// A star table of `count` stars, all zero, as start-up makes it.
void freshStars(int count = 35) {
    STAR_COUNT = static_cast<std::int16_t>(count);
    // Stars are numbered from 1, so there is one slot more than the count: 36 for 35 stars, with
    // slot 0 left unused.
    table.assign(static_cast<std::size_t>(count) + 1, Star{});
    // Set again each time, because the assignment above may have moved the storage.
    starTable = table.data();
}

// The random values that launch a star with these draws: h, k, v, the y offset, then the
// two speeds, each as randomInt(1) and its value.
void queueLaunch(float h, float k, float v, float y, float dx, float dy) {
    // randomInt(1) is 1 whatever it draws, so the 0.9 values are merely used up. They must still
    // be queued: a launch takes eight draws, and leaving one out would shift those after it.
    for (float r : {h, k, v, y, 0.9f, dx, 0.9f, dy}) fake::state().randoms.push_back(r);
}

class TitleTest : public ::testing::Test {
protected:
    // The title code and the fake console keep their state in globals, so each test has to start
    // by putting them back.
    void SetUp() override {
        fake::reset();
        freshStars();
        lastKey = {};
        lockStep = 1;
        lockMask = 0;
    }
};

// ---- The frame and the loop ----------------------------------------------------------

TEST_F(TitleTest, AFrameTakesItsEightStepsInOrder) {
    // The whole list is compared, so an added, missing or moved console call fails the test. Star
    // plots are not among the expected events.
    fake::state().recordPlots = false;
    titleFrame();
    // clang-format off
    const std::vector<std::string> expected = {
        "poll", "copy 3 2", "pages 2 0",
        // the card
        "mode title", "colour 1",
        "cursor 5 10", "line TALVEK SOFTWARE PRESENTS",
        "cursor 7 14", "line     CADENZO",
        "cursor 8 14", "line      V1.1",
        "cursor 9 12", "line BY: PERCIM TALVEK",
        "cursor 10 10", "line A CD PLAYER FOR YOUR PC!",
        "cursor 24 3", "line HIT ANY KEY TO CONTINUE, ESC TO EXIT.",
        // the lock lights, then the frame is shown
        "peek 0:1047", "poke 0:1047",
        "copy 2 0", "pages 2 0",
    };
    // clang-format on
    EXPECT_EQ(fake::state().events, expected);
}

TEST_F(TitleTest, StartUpSeedsFromTheTimeAndEntersTheTitleMode) {
    fake::state().timeOfDay = 45296.07f;
    // Escape ends the run after one frame; without it the loop would go on.
    fake::state().keys = {fake::key(console::ESCAPE)};
    fake::state().recordPlots = false;
    ASSERT_TRUE(FAKE_RUN_UNTIL_END(startUp()));
    const auto& events = fake::state().events;
    ASSERT_GE(events.size(), 6u);
    // 35 stars and the unused slot 0.
    EXPECT_EQ(events[0], "allocate " + std::to_string(sizeof(Star) * 36));
    EXPECT_EQ(events[1], "time");
    EXPECT_EQ(events[2], "seed");
    EXPECT_EQ(events[3], "clear");
    EXPECT_EQ(events[4], "mode title");
    EXPECT_EQ(events[5], "poll");
    // The expected value is a single widened to double. 45296.07 has no exact single-precision
    // form, so the plain double literal would not be equal.
    EXPECT_EQ(fake::state().seed, static_cast<double>(45296.07f));
    EXPECT_EQ(STAR_COUNT, 35);
}

TEST_F(TitleTest, EscapeEndsTheRunOnlyAfterItsFrameIsShown) {
    fake::state().keys = {fake::key(console::ESCAPE)};
    fake::state().recordPlots = false;
    ASSERT_TRUE(FAKE_RUN_UNTIL_END(titleLoop()));
    const auto& events = fake::state().events;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], "copy 2 0");
    EXPECT_EQ(events[events.size() - 2], "pages 2 0");
    EXPECT_EQ(events.back(), "end");
    // One poll means one frame: the key was taken at its start, yet the frame was still finished
    // and shown.
    EXPECT_EQ(std::count(events.begin(), events.end(), "poll"), 1);
}

TEST_F(TitleTest, EveryOtherKeyOpensTheMenuAndTheLoopGoesOn) {
    // An ordinary key, Ctrl+C, an extended key and Escape's scan code alone are not Escape.
    const std::vector<console::Key> keys = {fake::key('a'), fake::key(3), fake::extendedKey(0x3B),
                                            fake::extendedKey(0x01)};
    for (const console::Key& k : keys) {
        // SetUp runs once per test, not once per key, so the state is cleared by hand here.
        fake::reset();
        freshStars();
        lastKey = {};
        fake::state().recordPlots = false;
        fake::state().keys = {k, fake::key(console::ESCAPE)};
        ASSERT_TRUE(FAKE_RUN_UNTIL_END(titleLoop()));
        const auto& events = fake::state().events;
        // One poll for each frame: the first takes the key under test, the second takes Escape.
        EXPECT_EQ(std::count(events.begin(), events.end(), "poll"), 2) << "key length " << int(k.length);
        EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
    }
}

TEST_F(TitleTest, OfSeveralKeysEachFramesPollTakesOnlyOne) {
    fake::state().recordPlots = false;
    fake::state().keys = {fake::key('x'), fake::key('y')};
    titleFrame();
    EXPECT_EQ(lastKey.text(), "x");
    // The second key is not lost; it waits for the next frame's poll.
    EXPECT_EQ(fake::state().keys.size(), 1u);
}

// ---- The starfield -------------------------------------------------------------------

TEST_F(TitleTest, SpeedGrowthIsTheSinglePrecisionEightHundredthsWidened) {
    // The low 29 bits are zero because a single has 23 fraction bits against a double's 52. The
    // double nearest 0.08 would have them filled, and every speed would drift from the expected
    // bits.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(SPEED_GROWTH), 0x3FB47AE140000000ULL);
}

// The result is the floor of n times r, plus 1, so it runs from 1 to n for r from 0 up to but not
// including 1. For n = 2, r = 0.5 gives floor(1.0) + 1 = 2, and the single just below 0.5 gives 1.
TEST_F(TitleTest, RandomIntFloorsTheExactProduct) {
    struct Case {
        std::int16_t n;
        float r;
        float expected;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0.0f, 1}, {1, 0.99999994f, 1}, {2, 0.49999997f, 1}, {2, 0.5f, 2},
        {10, 0.0f, 1}, {10, 0.99999994f, 10}, {5, 0.6f, 4},
        // 15099494 / 2^24 times 10 is just under 9: a single-precision product would round up to 9.
        {10, 15099494.0f / 16777216.0f, 9},
    };
    // clang-format on
    for (const Case& c : cases) {
        fake::state().randoms = {c.r};
        const int before = fake::state().randomDraws;
        EXPECT_EQ(randomInt(c.n), c.expected) << "n=" << c.n << " r=" << c.r;
        // Each call must use exactly one draw, or the order that queueLaunch relies on would
        // break.
        EXPECT_EQ(fake::state().randomDraws, before + 1);
    }
}

TEST_F(TitleTest, TheFirstFrameErasesAtTheOriginThenLaunchesAndDrawsEveryStar) {
    updateStars();
    const auto& plots = fake::state().plots;
    // Two plots for each of the 35 stars, erase then draw, so star i + 1 owns plots 2i and 2i + 1.
    // A zeroed star sits at 0,0, which counts as out of bounds; hence the launch between its two
    // plots.
    ASSERT_EQ(plots.size(), 70u);
    for (int i = 0; i < 35; ++i) {
        const fake::Plot& erase = plots[2 * i];
        const fake::Plot& draw = plots[2 * i + 1];
        EXPECT_EQ(erase.x, 0.0f);
        EXPECT_EQ(erase.y, 0.0f);
        EXPECT_EQ(erase.colour, 0);
        EXPECT_EQ(draw.colour, 15);
        const Star& s = starTable[i + 1];
        EXPECT_EQ(draw.x, static_cast<float>(s.x));
        EXPECT_EQ(draw.y, static_cast<float>(s.y));
    }
    // Eight draws a launch, 280 in all: no star is launched twice.
    EXPECT_EQ(fake::state().randomDraws, 35 * 8);
    for (const Star& untouched : {starTable[0]}) {
        EXPECT_EQ(untouched.x, 0.0);
        EXPECT_EQ(untouched.direction, 0);
    }
}

TEST_F(TitleTest, LaunchesStayNearTheMiddleAndHeadAwayFromIt) {
    int seenRight = 0, seenLeft = 0, seenUp = 0, seenDown = 0;
    for (int round = 0; round < 40; ++round) {
        freshStars();
        // No draws are queued, so a different fallback each round varies the launches. Forty
        // rounds of 35 stars give 1400 of them, enough to expect every side and direction.
        fake::state().fallback = static_cast<std::uint64_t>(round) * 7919;
        updateStars();
        for (int i = 1; i <= 35; ++i) {
            const Star& s = starTable[i];
            const bool right = s.x > 160;
            // x is 160 plus or minus a whole number from 1 to 10, so 160 itself does not occur and
            // the side is always clear.
            EXPECT_TRUE((s.x >= 161 && s.x <= 170) || (s.x >= 150 && s.x <= 159)) << s.x;
            EXPECT_EQ(s.x, std::floor(s.x));
            // y is 100 plus 1 to 5, even for the stars that then go up.
            EXPECT_TRUE(s.y >= 101 && s.y <= 105 && s.y == std::floor(s.y)) << s.y;
            // Even directions go right and odd ones left; 1 and 2 go up, 3 and 4 go down.
            if (right) EXPECT_TRUE(s.direction == 2 || s.direction == 4);
            else EXPECT_TRUE(s.direction == 1 || s.direction == 3);
            EXPECT_GE(s.dx, 0.0);
            // The launch speed is below 1 and has already grown once by 0.08 of itself in the same
            // frame.
            EXPECT_LT(s.dx, 1.08);
            EXPECT_EQ(s.stage, 1);
            EXPECT_EQ(s.tick, 0);
            seenRight += right;
            seenLeft += !right;
            seenUp += s.direction <= 2;
            seenDown += s.direction >= 3;
        }
    }
    EXPECT_GT(seenRight, 0);
    EXPECT_GT(seenLeft, 0);
    EXPECT_GT(seenUp, 0);
    EXPECT_GT(seenDown, 0);
}

TEST_F(TitleTest, TheWorkedExampleStar) {
    freshStars(1);
    // h = 1 (right), k = 5, v = 1 (down): direction 4 at x 165; y 100 + 3; speeds 0.5 and 0.25.
    queueLaunch(0.25f, 0.45f, 0.1f, 0.5f, 0.5f, 0.25f);
    updateStars();
    const Star& s = starTable[1];
    EXPECT_EQ(s.x, 165.0);
    EXPECT_EQ(s.y, 103.0);
    EXPECT_EQ(s.direction, 4);
    // 0.5 + 0.5 × 0.08 = 0.54. The tolerance allows for SPEED_GROWTH being slightly under 0.08.
    EXPECT_NEAR(s.dx, 0.54, 1e-8);
    EXPECT_NEAR(s.dy, 0.27, 1e-8);
    ASSERT_EQ(fake::state().plots.size(), 2u);
    EXPECT_EQ(fake::state().plots[1].x, 165.0f);
    EXPECT_EQ(fake::state().plots[1].y, 103.0f);

    // Leaves only the second frame's erase and draw to look at.
    fake::state().plots.clear();
    updateStars();
    const auto& plots = fake::state().plots;
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].x, 165.0f);
    EXPECT_EQ(plots[0].y, 103.0f);
    EXPECT_EQ(plots[0].colour, 0);
    // The star moves by the speed kept from the frame before, 165 + 0.54, and only then does the
    // speed grow again.
    EXPECT_NEAR(plots[1].x, 165.54f, 1e-4);
    EXPECT_NEAR(plots[1].y, 103.27f, 1e-4);
    EXPECT_EQ(std::lrint(plots[1].x), 166);
    EXPECT_EQ(std::lrint(plots[1].y), 103);
}

TEST_F(TitleTest, SpeedGrowthRoundsTwiceAFrame) {
    freshStars(1);
    starTable[1] = Star{100.0, 100.0, 0.5, 0.0, 4, 1, 1, 0};
    // Nine growths take 0.5 to about 0.9995. The star travels only some six pixels from x = 100,
    // so no relaunch replaces the speed being measured. Comparing bits catches a difference in the
    // last place.
    for (int frame = 0; frame < 9; ++frame) updateStars();
    // The product and the sum each rounded; a fused multiply-add would give ...89.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(starTable[1].dx), 0x3FEFFBEC3EA07A8AULL);
}

TEST_F(TitleTest, BoundsRelaunchExactlyOnTheEdgeAndNotJustInside) {
    struct Case {
        double x, y, dx, dy;
        std::int16_t direction;
        bool relaunched;
    };
    // The edges themselves are out: x at 0 or 320, y at 0 or 200. Each star makes one move before
    // the check, so 319 + 1 = 320 is launched again, while 198.5 + 1 = 199.5 stays.
    const Case cases[] = {
        {1.0, 50.0, 1.0, 0.0, 1, true},       // reaches x = 0
        {319.0, 50.0, 1.0, 0.0, 4, true},     // reaches x = 320
        {318.999, 50.0, 1.0, 0.0, 4, false},  // x = 319.999 stays
        {50.0, 1.0, 0.0, 1.0, 2, true},       // reaches y = 0
        {50.0, 199.0, 0.0, 1.0, 3, true},     // reaches y = 200
        {50.0, 198.5, 0.0, 1.0, 3, false},
    };
    for (const Case& c : cases) {
        freshStars(1);
        starTable[1] = Star{c.x, c.y, c.dx, c.dy, c.direction, 1, 5, 0};
        const int before = fake::state().randomDraws;
        updateStars();
        // The draws tell a relaunch from a plain move: eight or none. The counter runs on from
        // case to case, hence the difference.
        EXPECT_EQ(fake::state().randomDraws - before, c.relaunched ? 8 : 0) << c.x << "," << c.y;
    }
}

TEST_F(TitleTest, AStarOutOnBothAxesIsLaunchedOnce) {
    freshStars(1);
    // One move takes it to 320.5, 200.5. Launching once for each axis would use 16 draws.
    starTable[1] = Star{319.5, 199.5, 1.0, 1.0, 4, 1, 5, 0};
    updateStars();
    EXPECT_EQ(fake::state().randomDraws, 8);
}

TEST_F(TitleTest, AStarJustInsideIsDrawnOffScreenAndRelaunchedNextFrame) {
    freshStars(1);
    starTable[1] = Star{318.999, 50.0, 1.0, 0.0, 4, 1, 5, 0};
    updateStars();
    EXPECT_EQ(fake::state().plots.back().x, static_cast<float>(319.999));
    EXPECT_EQ(std::lrint(fake::state().plots.back().x), 320);  // off the screen: the plot skips it
    // The speed has grown to 1.08, so this move reaches about 321.08 and crosses the edge.
    updateStars();
    EXPECT_EQ(fake::state().randomDraws, 8);
}

TEST_F(TitleTest, HalfwayPositionsGoToTheEvenPixel) {
    freshStars(2);
    starTable[1] = Star{159.0, 50.0, 0.5, 0.0, 3, 1, 5, 0};  // to 158.5
    starTable[2] = Star{160.0, 50.0, 0.5, 0.0, 1, 1, 5, 0};  // to 159.5
    updateStars();
    const auto& plots = fake::state().plots;
    ASSERT_EQ(plots.size(), 4u);
    EXPECT_EQ(plots[1].x, 158.5f);
    EXPECT_EQ(plots[3].x, 159.5f);
    // lrint sends halves to the even neighbour in the default rounding mode, so 158.5 gives 158
    // and 159.5 gives 160. Rounding halves up would give 159 for the first.
    EXPECT_EQ(std::lrint(plots[1].x), 158);
    EXPECT_EQ(std::lrint(plots[3].x), 160);
}

TEST_F(TitleTest, AStillStarIsRelaunchedAfterFiveStagesOfWrappingTicks) {
    freshStars(1);
    fake::state().recordPlots = false;
    starTable[1] = Star{100.0, 100.0, 0.0, 0.0, 1, 1, 0, 0};  // just launched, with no speed
    // The 16-bit tick comes back to 0 every 65536 updates and the stage then goes up by one.
    // Starting at stage 1, 4 × 65536 - 1 updates end at stage 4 with the tick at -1, one short of
    // the fifth stage.
    for (int update = 1; update < 4 * 65536; ++update) updateStars();
    EXPECT_EQ(fake::state().randomDraws, 0);
    EXPECT_EQ(starTable[1].stage, 4);
    EXPECT_EQ(starTable[1].tick, -1);
    updateStars();
    EXPECT_EQ(fake::state().randomDraws, 8);
    // This relaunch leaves the stage at 0, whereas a star launched at an edge ends the same frame
    // at stage 1.
    EXPECT_EQ(starTable[1].stage, 0);
}

// ---- The lock lights -----------------------------------------------------------------

TEST_F(TitleTest, LockLightsRunTheSixStepPatternFromAllOff) {
    constexpr std::uint8_t NUM = 0x20, CAPS = 0x40, SCROLL = 0x10;
    // Each call flips one light, in the order Num, Caps, Scroll: three calls turn them on, the
    // next three turn them off. The seventh value equals the first, which shows the pattern
    // starting over.
    const std::uint8_t expected[] = {NUM, NUM | CAPS, NUM | CAPS | SCROLL, CAPS | SCROLL, SCROLL, 0, NUM};
    for (const std::uint8_t lights : expected) {
        cycleLockLights();
        EXPECT_EQ(fake::state().flagsByte, lights);
    }
    EXPECT_EQ(fake::state().segment, 0);
}

TEST_F(TitleTest, LockLightsToggleOnlyTheirOwnBit) {
    // Shift, Ctrl, Alt and Insert held, and Caps Lock on when its turn comes.
    fake::state().flagsByte = 0x80 | 0x08 | 0x04 | 0x02 | 0x01 | 0x40;
    cycleLockLights();  // Num on
    cycleLockLights();  // Caps off
    // Caps Lock was already on, so its turn puts it out: the step flips the bit rather than
    // setting it. The held keys' bits come through both calls unchanged.
    EXPECT_EQ(fake::state().flagsByte, 0x80 | 0x08 | 0x04 | 0x02 | 0x01 | 0x20);
}

TEST_F(TitleTest, LockLightsGoOnAcrossAVisitToTheMenu) {
    fake::state().recordPlots = false;
    // The empty key gives the second frame nothing to act on, so the menu opens only once.
    fake::state().keys = {fake::key('m'), {}, fake::key(console::ESCAPE)};
    ASSERT_TRUE(FAKE_RUN_UNTIL_END(titleLoop()));
    // Three frames: Num, Caps, Scroll, with the menu between the first and the second.
    EXPECT_EQ(fake::state().flagsByte, 0x20 | 0x40 | 0x10);
    // The step counts the three lights and is back at the first after three frames. A menu visit
    // that reset it would have left a different set of lights on.
    EXPECT_EQ(lockStep, 1);
}

TEST_F(TitleTest, AStateOutsideTheCycleLeavesTheLightsAlone) {
    lockStep = 0;
    fake::state().flagsByte = 0x35;
    // Four calls are more than one round of the three lights, so a step that slipped back into the
    // cycle would show.
    for (int i = 0; i < 4; ++i) cycleLockLights();
    EXPECT_EQ(fake::state().flagsByte, 0x35);
    EXPECT_EQ(lockStep, 0);
}

}  // namespace
