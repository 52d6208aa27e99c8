// A disc read through libcdio: a drive or a CUE/BIN image.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _CdIo CdIo_t;

namespace trkplay {

// A failure to report to the user as one line, with the usage line when `usage`.
struct Error : std::runtime_error {
    explicit Error(const std::string& what, bool usageError = false)
        : std::runtime_error(what), usage(usageError) {}
    bool usage;
};

inline constexpr int SECTOR_BYTES = 2352;
inline constexpr int FRAMES_PER_SECOND = 75;

struct Track {
    int number = 0;
    bool audio = true;
    int32_t lsn = 0;      // INDEX 01
    int32_t end = 0;      // exclusive; the next track's pregap (or start) or the lead-out
    std::string title, performer;
    int32_t length() const { return end - lsn; }
};

struct DiscInfo {
    std::string device;
    bool image = false;
    std::vector<Track> tracks;
    int32_t leadout = 0;
    std::string title, performer;
    std::optional<std::string> catalog;  // 13 digits
    const Track* track(int number) const;
};

// A run of sectors to play without a break, [begin, end).
struct Span {
    int32_t begin, end;
};

// What the player plays for tracks first..last: the audio tracks, each pregap
// between two of them included so that there is no gap.
std::vector<Span> playSpans(const DiscInfo& disc, int first, int last);

// Checks that first..last can be played; throws a usage Error naming the problem.
void checkRange(const DiscInfo& disc, int first, int last);

// The disc to use: $TRKPLAY_DEVICE, else the first drive with an audio disc.
std::string findDevice();

// libcdio's own messages go to a log kept here rather than to the terminal.
void installCdioLog();
std::string lastCdioMessage();

class Disc {
public:
    explicit Disc(const std::string& device);
    ~Disc();
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;

    const DiscInfo& info() const { return info_; }

    // Reads n audio sectors at lsn as little-endian 16-bit stereo.
    void read(int32_t lsn, int n, uint8_t* out);

    // Drive-side playback (--analog).
    void analogPlay(int32_t begin, int32_t end);
    void analogStop();
    // Track and frames into it while the drive plays by itself.
    std::optional<std::pair<int, int32_t>> analogPosition();

private:
    struct Paranoia;
    CdIo_t* cdio_ = nullptr;
    DiscInfo info_;
    std::unique_ptr<Paranoia> paranoia_;
    int32_t paranoiaNext_ = -1;
};

}  // namespace trkplay
