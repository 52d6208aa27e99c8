// SPDX-License-Identifier: GPL-3.0-or-later
// timecode.h: CD times in frames (75 a second) as trkplay prints them.
#pragma once

#include <cstdint>

#include "trkplay/core/text.h"

namespace trkplay::core {

inline constexpr int FRAMES_PER_SECOND = 75;

// mm:ss:ff; a negative time prints as 00:00:00.
Text msf(std::int32_t frames);
// mm:ss, rounded down.
Text mmss(std::int32_t frames);

}  // namespace trkplay::core
