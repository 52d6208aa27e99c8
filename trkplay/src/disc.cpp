// SPDX-License-Identifier: GPL-3.0-or-later
// disc.cpp: choosing the disc's source, and discs through libcdio: drives, TOC and NRG images.
#include "trkplay/src/disc.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "common/unique_fd.h"
#include "trkplay/core/words.h"
#include "trkplay/src/cdio_library.h"
#include "trkplay/src/cue.h"
#include "trkplay/src/file_kind.h"
#include "trkplay/src/text.h"

namespace trkplay {
namespace {

// Turns a path into a disc that can be read. Disc's constructor looks at the kind of file and its
// suffix, then either hands a sheet to openSheet or wraps a libcdio handle in a CdioSource, which
// fills in the track list while it is being built. Disc passes reads and playback calls on to that
// source; images are read straight through libcdio, drives through a cdio-paranoia session set up
// at the first read. Failures to open or read are thrown as Error, several of them ending in the
// hint built here.
std::string deviceHint() { return "set TRKPLAY_DEVICE to a drive (/dev/sr0) or a .cue image"; }

// Only the tail of s is lowered, so suffix must be given in lower case: "DISC.CUE" matches ".cue".
// A string shorter than the suffix is refused first, since the subtraction below would wrap round.
bool endsWith(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    std::string tail = s.substr(s.size() - suffix.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == suffix;
}

// Gives an empty string both when the disc has no CD-Text and when this field is not in it. Track
// 0 stands for the disc as a whole.
std::string textField(cdtext_t* text, cdtext_field_t field, track_t track) {
    if (text == nullptr) return {};
    const char* s = cdio().cdtextGetConst(text, field, track);
    // libcdio gives CD-Text as UTF-8 already; decodeText keeps valid UTF-8 as it is.
    return s ? decodeText(s) : "";
}

}  // namespace

// Copies number and kind of each track into the plain array core works on; both the wording and
// the usage flag of the Error come from its answer.
void checkRange(const DiscInfo& disc, int first, int last) {
    // The same check as TRKPLAY.COM's, so both refuse a range in the same words.
    std::vector<core::TrackKind> kinds;
    kinds.reserve(disc.tracks.size());
    for (const Track& t : disc.tracks) kinds.push_back({t.number, t.audio});
    const core::RangeCheck check = core::checkRange(kinds.data(), static_cast<int>(kinds.size()), first, last);
    if (!check.ok) throw Error(std::string(check.error.view()), check.usage);
}

// An empty string from soundProblem means there is nothing to report. The Error carries no usage
// flag, as the command itself was well formed.
void checkSound(const DiscInfo& disc, int first, int last) {
    if (std::string problem = soundProblem(disc, first, last); !problem.empty()) throw Error(problem);
}

// A non-empty TRKPLAY_DEVICE wins and is returned unchecked; Disc finds out whether it can be
// used. The second search, for drives of any content, only serves to tell "no audio disc" from "no
// drive" in the message.
std::string findDevice() {
    const char* env = std::getenv("TRKPLAY_DEVICE");
    if (env != nullptr && *env != '\0') return env;
    char** drives = cdio().getDevicesWithCap(nullptr, CDIO_FS_AUDIO, false);
    if (drives != nullptr && drives[0] != nullptr) {
        // Copied before the list is freed, because the names belong to the list.
        std::string d = drives[0];
        cdio().freeDeviceList(drives);
        return d;
    }
    if (drives != nullptr) cdio().freeDeviceList(drives);
    char** any = cdio().getDevices(DRIVER_DEVICE);
    bool haveDrive = any != nullptr && any[0] != nullptr;
    std::string first = haveDrive ? any[0] : "";
    if (any != nullptr) cdio().freeDeviceList(any);
    if (haveDrive) throw Error("no audio disc in " + first + "; insert one, or " + deviceHint());
    throw Error("no CD drive found; " + deviceHint());
}

namespace {

struct CdioCloser {
    void operator()(CdIo_t* p) const { cdio().destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

// cdio-paranoia on a drive: corrects jitter and retries scratches.
struct Paranoia {
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    Paranoia() = default;
    Paranoia(const Paranoia&) = delete;
    Paranoia& operator=(const Paranoia&) = delete;
    // The paranoia state works on top of the drive, so it goes first. The CdIo_t was lent by
    // CdioSource, which destroys it itself, hence the close that leaves it alone. Either pointer
    // may be null when setting up stopped halfway.
    ~Paranoia() {
        if (paranoia) trkplay::paranoia().free(paranoia);
        if (drive) trkplay::paranoia().closeNoFreeCdio(drive);
    }
};

class CdioSource : public Source {
public:
    CdioSource(CdioHandle handle, const std::string& device, bool image) : cdio_(std::move(handle)) {
        info_.device = device;
        info_.image = image;
        CdIo_t* c = cdio_.get();
        track_t first = cdio().getFirstTrackNum(c);
        track_t count = cdio().getNumTracks(c);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
            throw Error("no disc in " + device + ", or it has no tracks; insert one, or " + deviceHint());
        info_.leadout = cdio().getTrackLsn(c, CDIO_CDROM_LEADOUT_TRACK);
        cdtext_t* text = cdio().getCdtext(c);
        info_.title = textField(text, CDTEXT_FIELD_TITLE, 0);
        info_.performer = textField(text, CDTEXT_FIELD_PERFORMER, 0);
        // Numbers run from the disc's first track, which need not be 1: first 3 and count 4 give
        // tracks 3 to 6. The ends are filled in by the next loop, since each depends on the track
        // after it.
        for (track_t t = first; t < first + count; ++t) {
            Track tr;
            tr.number = t;
            tr.audio = cdio().getTrackFormat(c, t) == TRACK_FORMAT_AUDIO;
            tr.lsn = cdio().getTrackLsn(c, t);
            tr.pregap = tr.lsn;
            tr.title = textField(text, CDTEXT_FIELD_TITLE, t);
            tr.performer = textField(text, CDTEXT_FIELD_PERFORMER, t);
            tr.preEmphasis = cdio().getTrackPreemphasis(c, t) == CDIO_TRACK_FLAG_TRUE;
            tr.copyPermitted = cdio().getTrackCopyPermit(c, t) == CDIO_TRACK_FLAG_TRUE;
            tr.fourChannel = cdio().getTrackChannels(c, t) == 4;
            // libcdio allocates this string for the caller, so it is copied and then freed with
            // libcdio's own free; null leaves the ISRC empty.
            if (char* isrc = cdio().getTrackIsrc(c, t)) {
                tr.isrc = isrc;
                cdio().free(isrc);
            }
            info_.tracks.push_back(tr);
        }
        for (std::size_t i = 0; i < info_.tracks.size(); ++i) {
            Track& tr = info_.tracks[i];
            if (i + 1 == info_.tracks.size()) {
                tr.end = info_.leadout;
                continue;
            }
            Track& next = info_.tracks[i + 1];
            std::int32_t pregap = cdio().getTrackPregapLsn(c, static_cast<track_t>(next.number));
            // A track ends where the next one's pregap begins, if libcdio knows a believable one.
            // With this track at 5000 and the next at 20000, a pregap at 19850 ends it at 19850;
            // one at 4000, or none, ends it at 20000.
            tr.end = (pregap != CDIO_INVALID_LSN && pregap > tr.lsn && pregap < next.lsn) ? pregap : next.lsn;
            // Set before the cut below, so the next track keeps the true boundary: an end of
            // 200000 stays its pregap while this track's own end drops to 188600. The length test
            // there keeps a short track from ending before it starts.
            next.pregap = tr.end;
            // On a pressed CD-Extra disc the data session starts 11400 sectors after the
            // last audio sector; those are lead-out and lead-in, not music.
            if (!info_.image && tr.audio && !next.audio && tr.end - tr.lsn > 11400) tr.end -= 11400;
        }

        if (char* mcn = cdio().getMcn(c)) {
            std::string s = mcn;
            cdio().free(mcn);
            bool digits = s.size() == 13 && std::all_of(s.begin(), s.end(), [](char ch) {
                              return std::isdigit(static_cast<unsigned char>(ch));
                          });
            // Drives report a disc without one as all zeros.
            if (digits && s != "0000000000000") info_.catalog = s;
        }
    }

    const DiscInfo& info() const override { return info_; }
    bool drive() const override { return !info_.image; }

    // An image is read in one call. A drive goes through paranoia sector by sector, so a failure
    // part way leaves the earlier sectors already written to out.
    void read(std::int32_t lsn, int n, std::uint8_t* out) override {
        if (info_.image) {
            if (cdio().readAudioSectors(cdio_.get(), out, lsn, static_cast<std::uint32_t>(n)) != DRIVER_OP_SUCCESS)
                throw Error("cannot read sectors at " + std::to_string(lsn) + " of " + info_.device);
            return;
        }
        if (!paranoia_) {
            // Built in a local and moved into paranoia_ only when complete: a throw on the way
            // cleans up what was made, and the next read starts afresh.
            auto p = std::make_unique<Paranoia>();
            p->drive = paranoia().identifyCdio(cdio_.get(), CDDA_MESSAGE_LOGIT, nullptr);
            if (p->drive == nullptr || paranoia().open(p->drive) != 0)
                throw Error("cannot read audio from " + info_.device);
            p->paranoia = paranoia().init(p->drive);
            // The full mode includes NEVERSKIP; the XOR takes that one bit out, so a sector that
            // stays unreadable is given up on in the end instead of being retried without limit.
            paranoia().modeset(p->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            paranoia_ = std::move(p);
        }
        // Reads that follow on from each other skip the seek and let paranoia carry on from what
        // it has buffered. After reading 10 sectors at 1000, paranoiaNext_ is 1010, and only a
        // read from elsewhere seeks.
        if (paranoiaNext_ != lsn) {
            paranoia().seek(paranoia_->paranoia, lsn, SEEK_SET);
            paranoiaNext_ = lsn;
        }
        for (int i = 0; i < n; ++i) {
            // The returned buffer belongs to paranoia and is reused by later reads, so it is
            // copied out at once and not freed here.
            std::int16_t* s = paranoia().read(paranoia_->paranoia, nullptr);
            if (s == nullptr) throw Error("cannot read audio from " + info_.device);
            // Paranoia keeps its messages until asked; they are not for the user.
            for (char* m : {paranoia().messages(paranoia_->drive), paranoia().errors(paranoia_->drive)})
                if (m) cdio().free(m);
            std::uint8_t* o = out + static_cast<std::ptrdiff_t>(i) * SECTOR_BYTES;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(o, s, SECTOR_BYTES);
            } else {
                // Paranoia gives samples in the host's byte order, while callers are promised
                // little-endian: 0x1234 is stored as 0x34, 0x12.
                for (int k = 0; k < SECTOR_BYTES / 2; ++k) {
                    auto u = static_cast<std::uint16_t>(s[k]);
                    o[2 * k] = static_cast<std::uint8_t>(u & 0xff);
                    o[2 * k + 1] = static_cast<std::uint8_t>(u >> 8);
                }
            }
            ++paranoiaNext_;
        }
    }

    // end is exclusive, while the drive is given the last sector to play: 0 to 150 becomes
    // 00:02:00 to 00:03:74. The image case is turned away earlier, in Disc::analogPlay.
    void analogPlay(std::int32_t begin, std::int32_t end) override {
        msf_t from, to;
        cdio().lsnToMsf(begin, &from);
        cdio().lsnToMsf(end - 1, &to);
        if (cdio().audioPlayMsf(cdio_.get(), &from, &to) != DRIVER_OP_SUCCESS)
            throw Error("the drive " + info_.device + " cannot play by itself; try without --analog");
    }

    void analogStop() override {
        if (!info_.image) cdio().audioStop(cdio_.get());
    }

    // Nothing is returned unless the drive reports that it is playing at this moment, so a paused
    // or finished drive looks the same as a failed query.
    std::optional<std::pair<int, std::int32_t>> analogPosition() override {
        if (info_.image) return std::nullopt;
        cdio_subchannel_t sub{};
        if (cdio().audioReadSubchannel(cdio_.get(), &sub) != DRIVER_OP_SUCCESS) return std::nullopt;
        if (sub.audio_status != CDIO_MMC_READ_SUB_ST_PLAY) return std::nullopt;
        // msfToLsn takes off the 150 sectors that absolute disc times start with. rel_addr counts
        // from the track's start, so they are added back: 00:10:00 becomes 600, then 750 frames.
        return std::make_pair(static_cast<int>(sub.track),
                              static_cast<std::int32_t>(cdio().msfToLsn(&sub.rel_addr) + CDIO_PREGAP_SECTORS));
    }

private:
    CdioHandle cdio_;
    DiscInfo info_;
    // Declared after cdio_ and so destroyed before it, which the paranoia drive needs as it uses
    // that handle.
    std::unique_ptr<Paranoia> paranoia_;
    // The sector paranoia will deliver next; -1 before the first read, which makes that read seek.
    std::int32_t paranoiaNext_ = -1;
};

// Reads from the descriptor already checked, not from the path again. kind is only put into the
// messages.
std::string readSmallFile(int fd, const std::string& path, const char* kind) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
    if (static_cast<std::uint64_t>(st.st_size) > MAX_SHEET_BYTES)
        throw Error(path + " is too large for " + kind + " (" + std::to_string(st.st_size / (1 << 20)) +
                    " MB); give the sheet, not the disc's data");
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
        // Checked again while reading, as the file may have grown since fstat. Exactly
        // MAX_SHEET_BYTES is still accepted.
        if (text.size() > MAX_SHEET_BYTES) throw Error(path + " is too large for " + kind);
    }
    if (n < 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
    return text;
}

// libcdio's TOC reader fails badly past 99 tracks; only a sheet within a CD's limit reaches it.
void checkTocSheet(const std::string& path, const std::string& text) {
    int tracks = 0, line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // A last line without a newline ends at the text's end; pos then lands past it and the
        // loop stops.
        if (nl == std::string::npos) nl = text.size();
        std::string_view l(text.data() + pos, nl - pos);
        pos = nl + 1;
        ++line;
        std::size_t c = l.find("//");
        if (c != std::string_view::npos) l = l.substr(0, c);
        std::size_t b = l.find_first_not_of(" \t\r");
        if (b == std::string_view::npos) continue;
        l.remove_prefix(b);
        // Matches a whole word at the line's start, in upper case only: "TRACK AUDIO" matches
        // TRACK, "TRACKS" does not. A line shorter than w already fails the first comparison, so
        // the index after it stays in range.
        auto word = [&](std::string_view w) {
            return l.substr(0, w.size()) == w &&
                   (l.size() == w.size() || l[w.size()] == ' ' || l[w.size()] == '\t' || l[w.size()] == '\r');
        };
        // The count goes up only when the word matched, so the 100th TRACK line is the one named
        // in the message.
        if (word("TRACK") && ++tracks > 99)
            throw Error(path + ":" + std::to_string(line) + ": TRACK " + std::to_string(tracks) +
                        ": a CD has at most 99 tracks");
        // libcdio opens the data files itself, with a read that a FIFO would hold for ever.
        if (word("FILE") || word("AUDIOFILE") || word("DATAFILE")) {
            // In FILE "a.wav" 0 the quotes stand at 5 and 11, giving the five characters between.
            // A line without both quotes names no file to look at here.
            std::size_t open = l.find('"'), close = open == std::string_view::npos ? open : l.find('"', open + 1);
            if (close == std::string_view::npos) continue;
            std::string name(l.substr(open + 1, close - open - 1));
            struct stat st {};
            // A name that cannot be looked up is passed over, leaving libcdio to report it.
            if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                throw Error(path + ":" + std::to_string(line) + ": \"" + printable(name) + "\" is " +
                            fileKind(st.st_mode) + ", not a regular file");
        }
    }
    if (tracks == 0) throw Error(path + ": no TRACK in it: not a TOC file");
}

// A drive is a block device, an image a regular file. Character devices are refused too:
// on Linux CD drives are block devices, and a character device (a tty, a SCSI generic
// node) is never the disc.
void checkDiscKind(const std::string& device, mode_t mode) {
    if (S_ISBLK(mode) || S_ISREG(mode)) return;
    throw Error(device + " is " + fileKind(mode) + ", not a CD drive or a disc image; " + deviceHint());
}

}  // namespace

Disc::Disc(const std::string& device) {
    // Looked at before it is opened, since opening some devices does something by itself,
    // and a socket cannot be opened to be looked at. When it cannot be, opening it says why.
    if (struct stat named{}; ::stat(device.c_str(), &named) == 0) checkDiscKind(device, named.st_mode);
    // Opened without blocking, so that a FIFO cannot hold trkplay, and looked at again
    // (it may have been replaced) before anything reads it.
    common::UniqueFd fd(::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) throw Error("cannot open " + device + ": " + std::strerror(errno) + "; " + deviceHint());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw Error("cannot open " + device + ": " + std::strerror(errno));
    if (S_ISBLK(st.st_mode)) {
        // libcdio opens the drive by its path itself, so this descriptor has done its work once
        // the kind is known.
        fd.reset();
        CdioHandle handle(cdio().open(device.c_str(), DRIVER_DEVICE));
        if (!handle) {
            std::string why = lastCdioMessage();
            throw Error("cannot open " + device + (why.empty() ? "" : " (" + why + ")") + "; " + deviceHint());
        }
        source_ = std::make_unique<CdioSource>(std::move(handle), device, false);
        return;
    }
    checkDiscKind(device, st.st_mode);
    // The read itself must not block either, now that the file is known to be a regular one.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (endsWith(device, ".cue")) {
        // release gives the descriptor up to openSheet, so fd no longer closes it.
        source_ = openSheet(device, fd.release());
        return;
    }
    CdioHandle handle;
    if (endsWith(device, ".toc")) {
        // The sheet must pass this check before openCdrdao is given the same path.
        checkTocSheet(device, readSmallFile(fd.get(), device, "a TOC file"));
        handle.reset(cdio().openCdrdao(device.c_str()));
    } else if (endsWith(device, ".nrg")) {
        handle.reset(cdio().openNrg(device.c_str()));
    } else {
        // A BIN given for its sheet: name the sheet beside it, if there is one.
        std::string hint = deviceHint();
        std::size_t dot = device.rfind('.');
        // A slash after the last dot means the dot belongs to a folder: "/rips.old/disc" gets no
        // sheet name, while "/rips/disc.bin" tries "/rips/disc.cue" and then "/rips/disc.CUE".
        if (dot != std::string::npos && device.find('/', dot) == std::string::npos) {
            for (const char* ext : {".cue", ".CUE"}) {
                std::string sheet = device.substr(0, dot) + ext;
                struct stat s {};
                if (::stat(sheet.c_str(), &s) == 0 && S_ISREG(s.st_mode)) {
                    hint = "give its sheet, " + sheet;
                    break;
                }
            }
        }
        throw Error(device + " is not a disc image trkplay reads (a .cue sheet, a .toc file or an .nrg image); " +
                    hint);
    }
    if (!handle) {
        std::string why = lastCdioMessage();
        throw Error(device + " is not an image libcdio can read" + (why.empty() ? "" : " (" + why + ")"));
    }
    source_ = std::make_unique<CdioSource>(std::move(handle), device, true);
}

Disc::~Disc() = default;

void Disc::analogPlay(std::int32_t begin, std::int32_t end) {
    // Asked here because Source::analogPlay does nothing by default, so an image would otherwise
    // stay silent without a word. The true marks it as a usage error.
    if (!source_->drive()) throw Error("--analog needs a real drive, and this disc is an image", true);
    source_->analogPlay(begin, end);
}

}  // namespace trkplay
