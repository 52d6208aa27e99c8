// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp: TRKPLAY.COM, trkplay for DOS: the same words, messages and exit statuses as
// on Linux, with the CD-ROM drive playing the disc itself through MSCDEX.
#include <cstdint>
#include <string_view>

#include "platform/dos/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "trkplay/core/text.h"
#include "trkplay/core/timecode.h"
#include "trkplay/core/words.h"
#include "trkplay/dos/mscdex.h"

#ifndef TRKPLAY_VERSION
// Runs one trkplay command under DOS and exits with its status. dosMain checks the DOS version,
// splits the command tail into words, lets readWords make a command of them and calls the function
// for it. Commands that need a readable disc go through openDrive, which ends the program itself
// when there is none, so the code after it can rely on at least one track. Results go to handle 1;
// errors go through fail to handle 2 and end with status 1, or 2 for a usage error.
#define TRKPLAY_VERSION "0"
#endif

namespace {

using trkplay::core::Text;

constexpr std::size_t COLUMNS = 79;  // a full 80-column line would wrap, then leave a blank one
constexpr std::string_view USAGE = "usage: trkplay index | upc | stop | all | N [M]   (--help for more)";
constexpr std::string_view HELP =
    "\r\n"
    "  index      list the tracks, the total time and what is playing\r\n"
    "  upc        show the disc's catalog number (UPC/EAN)\r\n"
    "  stop       stop the music\r\n"
    "  all        play every audio track, in order\r\n"
    "  N          play track N\r\n"
    "  N M        play tracks N to M\r\n"
    "\r\n"
    "  --help     show this help\r\n"
    "  --version  show the version\r\n"
    "\r\n"
    "The disc is the one in the first CD-ROM drive that MSCDEX knows. The drive\r\n"
    "plays it by itself (through its audio cable or headphone socket), and the\r\n"
    "music keeps playing after trkplay returns.\r\n";

void out(std::string_view line) {
    dos::write(1, line);
    dos::write(1, "\r\n");
}

void errorLines(std::string_view message) {
    Text full("trkplay: ");
    full.add(message);
    trkplay::core::wrapLines(full.view(), COLUMNS, [](std::string_view line) {
        dos::write(2, line);
        dos::write(2, "\r\n");
    });
}

// Never returns, so callers can go straight on with what they have just checked.
[[noreturn]] void fail(std::string_view message, bool usage = false) {
    errorLines(message);
    if (usage) {
        dos::write(2, USAGE);
        dos::write(2, "\r\n");
    }
    dos::exitProgram(usage ? 2 : 1);
}

// Drives count from 0 for A:, so 3 is D:.
char driveLetter(int drive) { return static_cast<char>('A' + drive); }

// The first CD drive, with a disc that MSCDEX can read.
int openDrive(mscdex::Disc& disc) {
    const mscdex::Extensions found = mscdex::find();
    if (found.drives == 0) fail("no CD drive found; load MSCDEX (or your CD-ROM's driver) first");
    mscdex::readDisc(found.firstDrive, disc);
    // The status is that of the last request readDisc sent. An error in the middle of the track
    // list therefore ends here too, even though some tracks were already stored.
    if (disc.status.error() || disc.trackCount == 0) {
        Text why("no disc in ");
        why.add(driveLetter(found.firstDrive)).add(":, or it has no tracks; insert one");
        fail(why.view());
    }
    return found.firstDrive;
}

// A track's length: up to the next track's start, the last one up to the lead-out.
std::int32_t lengthOf(const mscdex::Disc& disc, int i) {
    const std::int32_t end = i + 1 < disc.trackCount ? disc.tracks[i + 1].start : disc.leadOut;
    return end - disc.tracks[i].start;
}

int index() {
    mscdex::Disc disc;
    const int drive = openDrive(disc);
    out(Text("Disc: drive ").add(driveLetter(drive)).add(':').view());
    out("Track  Type   Start     Length  Title / Performer");
    int audio = 0;
    for (int i = 0; i < disc.trackCount; ++i) {
        const mscdex::Track& t = disc.tracks[i];
        Text line;
        // The widths follow the heading: five characters for the number, five for the type ("data
        // " is padded to match), with two blanks after each.
        line.number(t.number, 5).add("  ").add(t.audio ? "audio" : "data ").add("  ");
        line.add(trkplay::core::msf(t.start).view()).add("  ").add(trkplay::core::mmss(lengthOf(disc, i)).view());
        // MSCDEX does not pass CD-Text on, so there is never a title to show.
        out(line.trimEnd().view());
        if (t.audio) ++audio;
    }
    Text total("Total time ");
    // Counted from the first track's start, not from zero, so it equals the sum of the track
    // lengths before rounding. tracks[0] exists because openDrive refuses a disc without tracks.
    total.add(trkplay::core::mmss(disc.leadOut - disc.tracks[0].start).view()).add(", ").number(disc.trackCount);
    total.add(disc.trackCount == 1 ? " track" : " tracks").add(" (").number(audio).add(" audio)");
    out(total.view());
    // An idle drive and a failed request both come back empty, and both print as nothing playing.
    if (const auto now = mscdex::playing(drive, disc)) {
        out(Text("Now playing: track ")
                .number(now->track)
                .add(", ")
                .add(trkplay::core::mmss(now->frames).view())
                .add(" into it (the drive plays it)")
                .view());
    } else {
        out("Nothing is playing.");
    }
    return 0;
}

int upc() {
    const mscdex::Extensions found = mscdex::find();
    if (found.drives == 0) fail("no CD drive found; load MSCDEX (or your CD-ROM's driver) first");
    // Has to come before the catalog request, which is the one the message warns about.
    if (mscdex::underDosBox())
        fail("DOSBox's CD drive cannot report the catalog number (UPC/EAN): asking for it brings DOSBox 0.74 down");
    // Filled only for openDrive's checks, so that a missing disc gets its own message instead of
    // the one about the catalog number.
    mscdex::Disc disc;
    (void)openDrive(disc);
    const mscdex::Catalog c = mscdex::catalog(found.firstDrive);
    if (c.status.error()) fail("this CD drive cannot report the catalog number (UPC/EAN)");
    // catalog writes 13 digits and no terminator, so the length is given here.
    if (c.present) out(Text("Catalog number (UPC/EAN): ").add(std::string_view(c.digits, 13)).view());
    else out("This disc has no catalog number (UPC/EAN).");
    return 0;
}

// The first Stop Audio pauses, a second one forgets where it was.
bool stopPlaying(int drive) {
    mscdex::Disc disc;
    mscdex::readDisc(drive, disc);
    // Has to be read before the two stops, which end the very playing it reports.
    const bool wasPlaying = disc.status.busy();
    mscdex::stop(drive);
    mscdex::stop(drive);
    return wasPlaying;
}

int stop() {
    const mscdex::Extensions found = mscdex::find();
    if (found.drives == 0) fail("no CD drive found; load MSCDEX (or your CD-ROM's driver) first");
    out(stopPlaying(found.firstDrive) ? "Stopped." : "Nothing was playing.");
    return 0;
}

int play(trkplay::core::Words words) {
    mscdex::Disc disc;
    const int drive = openDrive(disc);
    // readDisc stores no more than 99 tracks, so this array is large enough.
    trkplay::core::TrackKind kinds[99];
    for (int i = 0; i < disc.trackCount; ++i) kinds[i] = {disc.tracks[i].number, disc.tracks[i].audio};
    int first = words.first, last = words.last;
    // all becomes the range from the first audio track to the last. Data tracks before or after
    // the music fall outside it; one in between stays inside.
    if (words.command == trkplay::core::Command::All) {
        first = last = 0;
        for (int i = 0; i < disc.trackCount; ++i) {
            if (!disc.tracks[i].audio) continue;
            if (first == 0) first = disc.tracks[i].number;
            last = disc.tracks[i].number;
        }
        if (first == 0) fail("this disc has no audio tracks");
    }
    const trkplay::core::RangeCheck check = trkplay::core::checkRange(kinds, disc.trackCount, first, last);
    if (!check.ok) fail(check.error.view(), check.usage);
    // The distance from the first track number is the index, because readDisc stores consecutive
    // numbers. On a disc that starts at track 3, track 5 is at index 2.
    const int from = first - disc.tracks[0].number, to = last - disc.tracks[0].number;
    const std::int32_t start = disc.tracks[from].start;
    const std::int32_t end = to + 1 < disc.trackCount ? disc.tracks[to + 1].start : disc.leadOut;
    // The audio of the range, as the drive plays it: data tracks inside it are skipped.
    std::int32_t frames = 0;
    for (int i = from; i <= to; ++i)
        if (disc.tracks[i].audio) frames += lengthOf(disc, i);
    // Ends whatever is playing before the new request goes out; whether something was playing does
    // not matter here.
    stopPlaying(drive);
    // One request covers the whole span, so end - start includes any data track inside it, while
    // frames leaves those out and serves only the message.
    const mscdex::Status status = mscdex::play(drive, start, end - start);
    if (status.error()) fail("the CD drive would not play; is it an audio disc?");
    Text what;
    if (first == last) what.add("track ").number(first);
    else what.add("tracks ").number(first).add(" to ").number(last);
    Text line("Playing ");
    line.add(what.view()).add(" (").add(trkplay::core::mmss(frames).view()).add(") on the drive.");
    out(line.view());
    return 0;
}

// The command tail split at blanks and tabs; command words are read in any case, as DOS
// reads its own.
int splitTail(char* tail, std::string_view* words, int capacity) {
    const std::uint16_t psp = dos::pspSegment();
    // DOS keeps the length of the command tail at offset 80h of the PSP and its text from 81h on.
    const int length = dos::farByte(psp, 0x80);
    // The text area ends with the PSP at FFh, which leaves 127 bytes.
    for (int i = 0; i < length && i < 127; ++i) {
        char c = static_cast<char>(dos::farByte(psp, static_cast<std::uint16_t>(0x81 + i)));
        // Every letter is lowered, those of an option's value included.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        tail[i] = c;
    }
    int count = 0;
    int i = 0;
    while (i < length && count < capacity) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t' || tail[i] == '\r')) ++i;
        const int begin = i;
        while (i < length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') ++i;
        // Blanks at the end of the tail leave i at begin, and no empty word is added. The words
        // are views into tail, not copies.
        if (i > begin) words[count++] = std::string_view(tail + begin, static_cast<std::size_t>(i - begin));
    }
    return count;
}

}  // namespace

namespace dos {
// The fault number is dropped: each fault ends with the same message and status 1.
[[noreturn]] void runtimeFault(std::uint16_t) { fail("internal error"); }
}  // namespace dos

extern "C" [[noreturn]] void dosMain() {
    if ((dos::version() >> 8) < 2) {
        // Function 09h prints up to the $ and is there in DOS 1, which has no file handles to
        // write to.
        dos::dosCall(0x0900, 0, 0,
                     static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>("Requires DOS 2.10 or later\r\n$")));
        dos::exitProgram(1);
    }
    // The words, and the output name in the parsed result, point into this buffer, so it has to
    // last as long as they are used.
    static char tail[128];
    std::string_view words[16];
    const int count = splitTail(tail, words, 16);
    const trkplay::core::ReadWords read = trkplay::core::readWords(words, count);
    // Whatever readWords rejects counts as a usage error, so the usage line follows the message
    // and the status is 2.
    if (!read.ok) fail(read.error.view(), true);
    using trkplay::core::Command;
    int status = 0;
    switch (read.words.command) {
    case Command::Help:
        out(USAGE);
        dos::write(1, HELP);
        break;
    case Command::Version: out("trkplay " TRKPLAY_VERSION " (CADENZO)"); break;
    case Command::Index: status = index(); break;
    case Command::Upc: status = upc(); break;
    case Command::Stop: status = stop(); break;
    case Command::All:
    case Command::Play: status = play(read.words); break;
    // readWords accepts these words on every platform, so they are refused here with the reason,
    // not as unknown commands.
    case Command::Pause:
    case Command::Resume:
    case Command::Outputs: fail("'pause', 'resume' and 'outputs' are for trkplay on Linux", true);
    }
    dos::exitProgram(static_cast<std::uint8_t>(status));
}
