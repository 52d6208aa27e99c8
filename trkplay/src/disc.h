// SPDX-License-Identifier: GPL-3.0-or-later
// disc.h: the disc trkplay plays: tracks, text and audio sectors, whatever holds them (a drive, an image, a sheet).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "trkplay/src/layout.h"

namespace trkplay {

// A failure to report to the user as one line, with the usage line when `usage`.
struct Error : std::runtime_error {
    explicit Error(const std::string& what, bool usageError = false) : std::runtime_error(what), usage(usageError) {}
    bool usage;
};

// Checks that first..last are audio tracks of this disc; throws a usage Error naming the problem.
void checkRange(const DiscInfo& disc, int first, int last);

// After checkRange: checks that the tracks have sound to play (not empty, not past the end
// of a short data file); throws an Error naming the problem.
void checkSound(const DiscInfo& disc, int first, int last);

// The disc to use: $TRKPLAY_DEVICE, else the first drive with an audio disc (through libcdio).
std::string findDevice();

// What stands behind a Disc: a drive or image through libcdio, or a CUE sheet's files.
class Source {
public:
    virtual ~Source() = default;
    virtual const DiscInfo& info() const = 0;
    // n sectors from lsn as 16-bit little-endian stereo; throws Error.
    virtual void read(std::int32_t lsn, int n, std::uint8_t* out) = 0;
    virtual bool drive() const { return false; }
    virtual void analogPlay(std::int32_t, std::int32_t) {}
    virtual void analogStop() {}
    virtual std::optional<std::pair<int, std::int32_t>> analogPosition() { return std::nullopt; }
};

// Opens a CUE sheet already open as fd (a regular file); throws Error.
std::unique_ptr<Source> openSheet(const std::string& path, int fd);

class Disc {
public:
    // A drive (/dev/sr0), a CUE sheet, a cdrdao TOC file or an NRG image; throws Error.
    explicit Disc(const std::string& device);
    ~Disc();
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;

    const DiscInfo& info() const { return source_->info(); }

    // Reads n audio sectors at lsn as little-endian 16-bit stereo.
    void read(std::int32_t lsn, int n, std::uint8_t* out) { source_->read(lsn, n, out); }

    // Drive-side playback (--analog).
    void analogPlay(std::int32_t begin, std::int32_t end);
    void analogStop() { source_->analogStop(); }
    // Track and frames into it while the drive plays by itself.
    std::optional<std::pair<int, std::int32_t>> analogPosition() { return source_->analogPosition(); }

private:
    std::unique_ptr<Source> source_;
};

}  // namespace trkplay
