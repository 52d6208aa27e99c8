// SPDX-License-Identifier: GPL-3.0-or-later
// format.h: the text trkplay prints: lines of UTF-8 (shown through toLocale) that fit an
// 80-column screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trkplay/src/disc.h"

namespace trkplay {

// One short of the screen's 80: on a PC a line that fills the last column wraps there,
// and its newline would then leave a blank line.
inline constexpr std::size_t COLUMNS = 79;

// Lines are wrapped and cut to a terminal's width only: into a file or a pipe each line
// stays whole, so that `trkplay index > list.txt` keeps every title.
inline constexpr std::size_t WHOLE_LINES = SIZE_MAX / 4;
// The width a line written to fd may take: a terminal's less one (COLUMNS when it does
// not say), WHOLE_LINES when fd is no terminal.
std::size_t columnsOf(int fd);

struct NowPlaying {
    int track = 0;
    std::int32_t frames = 0;  // into the track
    bool analog = false;
    bool paused = false;
    bool endedEarly = false;  // nothing plays: the music ended here, where its data ended
    std::string otherDisc;    // another disc plays (its title or file), not the one listed
};

std::string msf(std::int32_t lba);                         // mm:ss:ff
std::string mmss(std::int32_t frames);                     // mm:ss, rounded down
std::string ascii(const std::string& s);                   // non-ASCII and controls become '?'
std::string fit(const std::string& s, std::size_t width);  // cut to width characters, marking the cut
// Breaks text into lines of at most width columns, at spaces where it can.
std::vector<std::string> wrap(const std::string& s, std::size_t width);

// "Now playing: track 3, 00:06 into it", or paused, or another disc's, or where it ended.
std::string nowPlayingLine(const NowPlaying& now, std::size_t columns = COLUMNS);
std::vector<std::string> indexLines(const DiscInfo& disc, const std::optional<NowPlaying>& now,
                                    std::size_t columns = COLUMNS);
std::string upcLine(const DiscInfo& disc);

}  // namespace trkplay
