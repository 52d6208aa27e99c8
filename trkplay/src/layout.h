// SPDX-License-Identifier: GPL-3.0-or-later
// layout.h: a disc's layout as pure functions: where a CUE sheet's tracks, gaps and missing
// sectors lie given only its files' sizes, and what to play of it. No file is opened and
// nothing throws, so the browser's build takes it as it is; disc.cpp and sheet.cpp do the I/O.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trkplay/src/cue.h"

namespace trkplay {

inline constexpr int SECTOR_BYTES = 2352;  // 588 frames of 16-bit little-endian stereo
inline constexpr int FRAMES_PER_SECOND = 75;

struct Track {
    int number = 0;
    bool audio = true;
    std::int32_t lsn = 0;          // INDEX 01
    std::int32_t end = 0;          // exclusive; the next track's pregap (or start) or the lead-out
    std::string title, performer;  // UTF-8
    std::int32_t pregap = 0;       // where its pregap (INDEX 00, or a PREGAP's silence) starts
    std::string isrc;
    std::string file;  // the file holding its data, for a sheet
    bool preEmphasis = false, copyPermitted = false, fourChannel = false, scms = false;
    bool readable = true;  // false when the data file ends before the track does
    std::int32_t length() const { return end - lsn; }
};

struct DiscInfo {
    std::string device;
    bool image = false;
    std::vector<Track> tracks;
    std::int32_t leadout = 0;
    std::string title, performer;        // UTF-8
    std::optional<std::string> catalog;  // 13 digits
    // Said before anything else when part of the disc cannot be read (a data file
    // shorter than its sheet); empty when all of it can.
    std::string problem;
    const Track* track(int number) const;
};

// A run of sectors to play without a break, [begin, end).
struct Span {
    std::int32_t begin, end;
};

// What the player plays for tracks first..last: the audio tracks, each pregap
// between two of them included so that there is no gap.
std::vector<Span> playSpans(const DiscInfo& disc, int first, int last);

// After the range is checked: why tracks first..last have no sound to play (empty, or past
// the end of a short data file), or "" when they have.
std::string soundProblem(const DiscInfo& disc, int first, int last);

// "tracks 1 to 3, 5 can be played": what of a partly readable disc can be.
std::string readableTracks(const DiscInfo& disc);

// One FILE of a sheet as the layout sees it.
struct LayoutFile {
    std::uint64_t bytes = 0;  // its CD audio (an audio file) or its raw data
    bool audio = false;       // an audio file: 2352 bytes a sector whatever the track's mode
    std::string name;         // as found on disk, for the note on a short file
};

// A run of sectors on the disc: from a file, silence (PREGAP/POSTGAP) or missing (past a file's end).
struct Segment {
    std::int32_t lsn = 0, count = 0;
    int file = -1;  // into the files; SILENCE or MISSING else
    std::uint64_t byte = 0;
    int sectorBytes = SECTOR_BYTES;
};
inline constexpr int SILENCE = -1;
inline constexpr int MISSING = -2;

struct SheetLayout {
    DiscInfo disc;  // all but `device` and `image`
    std::vector<Segment> segments;
    std::string error;  // not empty: the sheet cannot be a CD (and the rest is empty)
};

// Lays a parsed sheet out on the disc; `files` are its FILEs in order.
SheetLayout layOutSheet(const CueSheet& sheet, const std::vector<LayoutFile>& files);

}  // namespace trkplay
