// SPDX-License-Identifier: GPL-3.0-or-later
// mscdex.cpp: device requests to the CD-ROM driver, sent through MSCDEX (AX=1510h).
#include "trkplay/dos/mscdex.h"

#include "platform/dos/bios.h"

namespace mscdex {

namespace {

// Asks the CD-ROM driver for disc data and playback through interrupt 2Fh. A device request is a
// packed block on the stack; send passes its address on and returns the status word the driver
// left in it. Queries go through ioctl, which attaches a second block whose first byte says what
// is wanted and in which the driver puts its reply. The reply counts only if the status shows no
// error, and the drive number has to come from find first.
constexpr std::uint8_t IOCTL_INPUT = 3, PLAY_AUDIO = 132, STOP_AUDIO = 133;
constexpr std::uint8_t DISK_INFO = 10, TRACK_INFO = 11, Q_CHANNEL = 12, UPC_CODE = 14;
constexpr std::uint8_t RED_BOOK = 1;

// The driver finds the fields by byte offset, so the packing matters: padding after command would
// move status from offset 3 to 4. The length is the whole structure, 26 bytes.
struct [[gnu::packed]] IoctlRequest {
    std::uint8_t length = 26;
    std::uint8_t subunit = 0;
    std::uint8_t command = IOCTL_INPUT;
    std::uint16_t status = 0;
    std::uint8_t reserved[8] = {};
    std::uint8_t media = 0;
    std::uint16_t bufferOffset = 0, bufferSegment = 0;
    std::uint16_t bufferLength = 0;
    std::uint16_t sector = 0;
    std::uint32_t volume = 0;
};

// 13 bytes of common header, then 1 for the addressing mode and 4 each for start and count, 22 in
// all.
struct [[gnu::packed]] PlayRequest {
    std::uint8_t length = 22;
    std::uint8_t subunit = 0;
    std::uint8_t command = PLAY_AUDIO;
    std::uint16_t status = 0;
    std::uint8_t reserved[8] = {};
    std::uint8_t addressing = RED_BOOK;
    std::uint32_t start = 0;
    std::uint32_t sectors = 0;
};

struct [[gnu::packed]] StopRequest {
    std::uint8_t length = 13;
    std::uint8_t subunit = 0;
    std::uint8_t command = STOP_AUDIO;
    std::uint16_t status = 0;
    std::uint8_t reserved[8] = {};
};

Status send(int drive, void* request) {
    dos::Registers r;
    r.ax = 0x1510;
    r.cx = static_cast<std::uint16_t>(drive);
    r.bx = dos::offsetOf(request);  // ES is our segment
    dos::interrupt<0x2F>(r);
    // The status sits behind three single bytes. The offset fits all three request types because
    // they begin with the same header.
    return Status{*reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(request) + 3)};
}

Status ioctl(int drive, void* block, std::uint16_t length) {
    IoctlRequest request;
    request.bufferOffset = dos::offsetOf(block);
    // A .COM program has its code, data and stack in one segment, so this is also the segment of a
    // block on the stack.
    request.bufferSegment = dos::codeSegment();
    request.bufferLength = length;
    return send(drive, &request);
}

// A Red Book address (frame, second, minute bytes) as frames.
std::int32_t framesOf(const std::uint8_t* address) {
    return (static_cast<std::int32_t>(address[2]) * 60 + address[1]) * 75 + address[0];
}

// The reverse of framesOf, with the minute in the third byte, the second in the next and the frame
// in the lowest. 4600 frames are 01:01:25, or 010119h.
std::uint32_t redBook(std::int32_t frames) {
    const auto minute = static_cast<std::uint32_t>(frames / (75 * 60));
    const auto second = static_cast<std::uint32_t>(frames / 75 % 60);
    const auto frame = static_cast<std::uint32_t>(frames % 75);
    return minute << 16 | second << 8 | frame;
}

// One decimal digit in each half of the byte: 12h gives 12.
int fromBcd(std::uint8_t v) { return (v >> 4) * 10 + (v & 15); }

}  // namespace

Extensions find() {
    Extensions found;
    dos::Registers r;
    r.ax = 0x1500;
    r = dos::interrupt<0x2F>(r);
    found.drives = r.bx;
    found.firstDrive = r.cx;
    if (found.drives == 0) return found;
    dos::Registers v;
    v.ax = 0x150C;
    found.version = dos::interrupt<0x2F>(v).bx;
    return found;
}

void readDisc(int drive, Disc& disc) {
    std::uint8_t info[7] = {DISK_INFO};
    disc.status = ioctl(drive, info, sizeof info);
    // Cleared before the error return, so a failed read never leaves the tracks of an earlier one
    // counted.
    disc.trackCount = 0;
    if (disc.status.error()) return;
    disc.lowest = info[1];
    disc.highest = info[2];
    disc.leadOut = framesOf(info + 3);
    for (int n = disc.lowest; n <= disc.highest && disc.trackCount < 99; ++n) {
        std::uint8_t track[7] = {TRACK_INFO, static_cast<std::uint8_t>(n)};
        disc.status = ioctl(drive, track, sizeof track);
        // The tracks read so far stay counted, so callers must look at the status as well as the
        // count.
        if (disc.status.error()) return;
        Track& t = disc.tracks[disc.trackCount++];
        t.number = n;
        t.start = framesOf(track + 2);
        t.audio = (track[6] & 0x40) == 0;  // the control bits: a data track
    }
}

std::optional<Position> playing(int drive, const Disc& disc) {
    std::uint8_t q[11] = {Q_CHANNEL};
    const Status status = ioctl(drive, q, sizeof q);
    if (status.error() || !status.busy()) return std::nullopt;
    // The track number comes as the drive gives it: in binary here, in BCD from some drivers.
    int track = q[2];
    // A number outside the disc's range is taken as BCD. Track 12 sent as 12h reads as 18; on a
    // disc of 15 tracks that is out of range and becomes 12.
    if (track < disc.lowest || track > disc.highest) track = fromBcd(q[2]);
    // The running time in the track comes as minute, second, frame.
    return Position{track, (static_cast<std::int32_t>(q[4]) * 60 + q[5]) * 75 + q[6]};
}

Status play(int drive, std::int32_t start, std::int32_t frames) {
    PlayRequest request;
    request.start = redBook(start);
    // The length goes over as a plain count, unlike the start, since one frame of time is one
    // sector.
    request.sectors = static_cast<std::uint32_t>(frames);
    return send(drive, &request);
}

Status stop(int drive) {
    StopRequest request;
    return send(drive, &request);
}

Catalog catalog(int drive) {
    std::uint8_t block[11] = {UPC_CODE};
    Catalog c;
    c.status = ioctl(drive, block, sizeof block);
    if (c.status.error()) return c;
    // Seven bytes of BCD; all zero (or not BCD at all) means there is none.
    bool any = false;
    for (int i = 0; i < 13; ++i) {
        const std::uint8_t byte = block[2 + i / 2];
        // The high half of a byte comes first. Digit 12 is the high half of block[8], whose low
        // half is not used.
        const int digit = i % 2 == 0 ? byte >> 4 : byte & 15;
        if (digit > 9) return c;
        if (digit) any = true;
        c.digits[i] = static_cast<char>('0' + digit);
    }
    c.present = any;
    return c;
}

bool underDosBox() {
    // Its BIOS carries its name in the system ROM.
    constexpr char NAME[] = "DOSBox";
    // Searches the top 8 KB of the first megabyte. Stopping short of FFF0h keeps at + i from
    // wrapping round to the start of the segment.
    for (std::uint16_t at = 0xE000; at < 0xFFF0; ++at) {
        int i = 0;
        while (NAME[i] &&
               dos::farByte(0xF000, static_cast<std::uint16_t>(at + i)) == static_cast<std::uint8_t>(NAME[i]))
            ++i;
        if (NAME[i] == 0) return true;
    }
    return false;
}

}  // namespace mscdex
