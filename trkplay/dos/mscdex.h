// SPDX-License-Identifier: GPL-3.0-or-later
// mscdex.h: a CD-ROM drive through the MSCDEX extensions (int 2Fh, AH=15h): the disc's
// table of contents, the drive's own audio playback and where it has got to.
#pragma once

#include <cstdint>
#include <optional>

namespace mscdex {

// Whether MSCDEX is there, its version (major in the high byte) and the first CD drive.
struct Extensions {
    int drives = 0;
    int firstDrive = 0;  // 0 is A:
    std::uint16_t version = 0;
};
Extensions find();

// A device request's status word.
struct Status {
    std::uint16_t word = 0;
    bool error() const { return word & 0x8000; }
    bool busy() const { return word & 0x0200; }  // audio is playing
    int errorCode() const { return word & 0xFF; }
};

struct Track {
    int number = 0;
    bool audio = true;
    std::int32_t start = 0;  // frames from the disc's very start (INDEX 01, with the 2 s lead-in)
};

struct Disc {
    Status status;  // of the last request made for it
    int lowest = 0, highest = 0;
    std::int32_t leadOut = 0;  // frames, as the starts
    int trackCount = 0;
    Track tracks[99];
};

// Reads the table of contents; status.error() when the drive could not.
void readDisc(int drive, Disc& disc);

// Where the drive plays: track (as on the disc) and frames into it; nothing when it does not.
struct Position {
    int track = 0;
    std::int32_t frames = 0;
};
std::optional<Position> playing(int drive, const Disc& disc);

Status play(int drive, std::int32_t start, std::int32_t frames);
Status stop(int drive);

// The catalog number's 13 digits (UPC/EAN), when the disc has one; the status tells a
// drive that cannot report it.
struct Catalog {
    Status status;
    bool present = false;
    char digits[14] = {};
};
Catalog catalog(int drive);

// DOSBox's own MSCDEX: its answer to the catalog number request brings DOSBox 0.74 down.
bool underDosBox();

}  // namespace mscdex
