// SPDX-License-Identifier: GPL-3.0-or-later
// lock_cycle.h: the title card's lock lights as an oracle for the tests: one lock a frame,
// Num, Caps, Scroll in turn from the first frame, each toggled in the flags byte, which
// starts with none on. Caps Lock is toggled at frames 2, 5, 8, ...
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace support {

inline bool capsLockAfterFrames(std::size_t frames) { return (frames + 1) / 3 % 2 == 1; }

// The title frames a trace has shown so far (only the title card shows frames).
inline std::size_t framesIn(const std::vector<std::string>& traceLines) {
    std::size_t frames = 0;
    for (const std::string& line : traceLines)
        if (line == "frame") ++frames;
    return frames;
}

}  // namespace support
