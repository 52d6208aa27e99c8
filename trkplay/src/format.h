// SPDX-License-Identifier: GPL-3.0-or-later
// Text that trkplay prints: lines of UTF-8 (shown through toLocale) that fit an 80-column screen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trkplay/src/disc.h"

namespace trkplay {

// One short of the screen's 80: on a PC a line that fills the last column wraps there,
// and its newline would then leave a blank line.
inline constexpr size_t COLUMNS = 79;

struct NowPlaying {
    int track = 0;
    int32_t frames = 0;  // into the track
    bool analog = false;
    bool paused = false;
    bool endedEarly = false;  // nothing plays: the music ended here, where its data ended
    std::string otherDisc;    // another disc plays (its title or file), not the one listed
};

std::string msf(int32_t lba);                         // mm:ss:ff
std::string mmss(int32_t frames);                     // mm:ss, rounded down
std::string ascii(const std::string& s);              // non-ASCII and controls become '?'
std::string fit(const std::string& s, size_t width);  // cut to width characters, marking the cut
// Breaks text into lines of at most width columns, at spaces where it can.
std::vector<std::string> wrap(const std::string& s, size_t width);

// "Now playing: track 3, 00:06 into it", or paused, or another disc's, or where it ended.
std::string nowPlayingLine(const NowPlaying& now);
std::vector<std::string> indexLines(const DiscInfo& disc, const std::optional<NowPlaying>& now);
std::string upcLine(const DiscInfo& disc);

}  // namespace trkplay
