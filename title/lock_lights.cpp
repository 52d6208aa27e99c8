// SPDX-License-Identifier: GPL-3.0-or-later
// lock_lights.cpp: one step a frame of the Num, Caps, Scroll Lock rotation, on the
// keyboard flags byte itself.
#include <array>

#include "title/title.h"

// Starting at 1 makes the lights run from the first frame: Num, then Caps, then Scroll.
std::int16_t lockStep = 1;
std::uint16_t lockMask = 0;

namespace {

struct LockCycleStep {
    std::int16_t from;
    std::uint16_t mask;
    std::int16_t next;
};

// At most one row applies a call; a state outside the cycle stays and toggles the old mask.
constexpr std::array<LockCycleStep, 3> LOCK_CYCLE = {{
    {3, 0x10, 1},  // Scroll Lock
    {2, 0x40, 3},  // Caps Lock
    {1, 0x20, 2},  // Num Lock
}};

constexpr std::uint16_t BIOS_SEGMENT = 0x0000;
constexpr std::uint16_t KEYBOARD_FLAGS_OFFSET = 0x0417;

}  // namespace

void cycleLockLights() {
    for (const LockCycleStep& step : LOCK_CYCLE) {
        if (lockStep == step.from) {
            lockMask = step.mask;
            lockStep = step.next;
            break;
        }
    }
    console::setMemorySegment(BIOS_SEGMENT);
    const std::uint8_t flags = console::peekByte(KEYBOARD_FLAGS_OFFSET);
    console::pokeByte(KEYBOARD_FLAGS_OFFSET, static_cast<std::uint8_t>(flags ^ (lockMask & 0xFF)));
}
