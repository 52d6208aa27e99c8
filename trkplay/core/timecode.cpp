// SPDX-License-Identifier: GPL-3.0-or-later
// timecode.cpp: CD times as text.
#include "trkplay/core/timecode.h"

namespace trkplay::core {

// Turns frame counts into padded text by division and remainder; both functions first raise a
// negative count to zero. 4600 frames are 61 seconds and 25 frames, so msf gives 01:01:25 and mmss
// 01:01.
Text msf(std::int32_t frames) {
    if (frames < 0) frames = 0;
    Text text;
    text.number(frames / (FRAMES_PER_SECOND * 60), 2, '0').add(':');
    text.number(frames / FRAMES_PER_SECOND % 60, 2, '0').add(':');
    text.number(frames % FRAMES_PER_SECOND, 2, '0');
    return text;
}

Text mmss(std::int32_t frames) {
    if (frames < 0) frames = 0;
    const std::int32_t seconds = frames / FRAMES_PER_SECOND;
    Text text;
    text.number(seconds / 60, 2, '0').add(':').number(seconds % 60, 2, '0');
    return text;
}

}  // namespace trkplay::core
