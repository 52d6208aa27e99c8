// SPDX-License-Identifier: GPL-3.0-or-later
// fake_console.h: a stand-in PC for running the system's routines inside a test: it
// records what the system asks of the display, hands out scripted keys and random values,
// and keeps a keyboard flags byte.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

namespace fake {

struct Plot {
    float x, y;
    int colour;
};

struct State {
    std::vector<std::string> events;  // one line per call, in order
    std::vector<Plot> plots;
    std::deque<console::Key> keys;   // what polls return; empty: no key
    std::deque<float> randoms;       // what nextRandom returns; then a fixed sequence
    std::uint64_t fallback = 12345;  // for randoms once the queue is used up
    int randomDraws = 0;
    std::uint8_t flagsByte = 0;
    std::uint16_t segment = 0xFFFF;
    float timeOfDay = 43210.25f;
    double seed = -1;
    bool recordPlots = true;
    bool recordEvents = true;
    int pollsLeft = 1000;              // the run ends when polls run out
    std::jmp_buf* endOfRun = nullptr;  // where endRun goes back to
};

State& state();
void reset();

console::Key key(char c);
console::Key extendedKey(int scan);

}  // namespace fake

// Runs `body` until the system ends the run; returns true if it ended through endRun.
#define FAKE_RUN_UNTIL_END(body)              \
    [&]() -> bool {                           \
        std::jmp_buf here;                    \
        fake::state().endOfRun = &here;       \
        if (setjmp(here) == 0) {              \
            body;                             \
            fake::state().endOfRun = nullptr; \
            return false;                     \
        }                                     \
        fake::state().endOfRun = nullptr;     \
        return true;                          \
    }()
