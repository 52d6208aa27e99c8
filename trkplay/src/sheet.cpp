// SPDX-License-Identifier: GPL-3.0-or-later
// sheet.cpp: a disc made of a CUE sheet's files: raw BINARY/MOTOROLA data and audio files through libsndfile.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/unique_fd.h"
#include "trkplay/src/audio_file.h"
#include "trkplay/src/cue.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/file_kind.h"
#include "trkplay/src/text.h"

namespace trkplay {
namespace {

constexpr int32_t MAX_DISC_SECTORS = 24 * 60 * 60 * FRAMES_PER_SECOND;
constexpr int64_t READ_AHEAD_BYTES = 8 << 20;  // about 45 seconds of CD audio

// One FILE of the sheet, as a run of bytes of CD audio (or a track's raw data).
class DataFile {
public:
    virtual ~DataFile() = default;
    virtual uint64_t size() const = 0;
    // n bytes at offset; what lies past the end reads as zeros.
    virtual void read(uint64_t offset, size_t n, uint8_t* out) = 0;
};

class RawFile : public DataFile {
public:
    RawFile(common::UniqueFd fd, uint64_t size, bool bigEndian, std::string name)
        : fd_(std::move(fd)), size_(size), swap_(bigEndian), name_(std::move(name)) {}
    uint64_t size() const override { return size_; }
    void read(uint64_t offset, size_t n, uint8_t* out) override {
        size_t have = offset >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
        size_t done = 0;
        while (done < have) {
            ssize_t r = ::pread(fd_.get(), out + done, have - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw Error("cannot read " + name_ + ": " + std::strerror(errno));
            if (r == 0) break;  // shrunk since it was opened
            done += static_cast<size_t>(r);
        }
        std::memset(out + done, 0, n - done);
        if (swap_)
            for (size_t i = 0; i + 1 < n; i += 2) std::swap(out[i], out[i + 1]);
        // Asks for what comes next while this plays: slow disks and network folders keep up.
        if (aheadFrom_ == 0) ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (offset + n >= aheadFrom_) {
            ::posix_fadvise(fd_.get(), static_cast<off_t>(offset + n), READ_AHEAD_BYTES, POSIX_FADV_WILLNEED);
            aheadFrom_ = offset + n + READ_AHEAD_BYTES / 2;
        }
    }

private:
    common::UniqueFd fd_;
    uint64_t size_;
    bool swap_;
    std::string name_;
    uint64_t aheadFrom_ = 0;
};

// An audio file as a run of CD audio bytes.
class AudioData : public DataFile {
public:
    explicit AudioData(std::unique_ptr<AudioFile> f) : file_(std::move(f)) {}
    uint64_t size() const override { return static_cast<uint64_t>(file_->format().frames) * 4; }
    void read(uint64_t offset, size_t n, uint8_t* out) override { file_->read(offset, n, out); }

private:
    std::unique_ptr<AudioFile> file_;
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entry of `folder` named `name` but for case (DOS rips), or "".
std::string caseless(const std::string& folder, const std::string& name) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d.get())) {
        // Of several, the same one every time.
        if (sameIgnoringCase(e->d_name, name) && (found.empty() || std::string(e->d_name) < found)) found = e->d_name;
    }
    return found.empty() ? std::string() : (folder == "/" ? "/" : folder + "/") + found;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return folder + "/" + name;
}

// A run of sectors on the disc: from a file, silence (PREGAP/POSTGAP) or missing (past a file's end).
struct Segment {
    int32_t lsn = 0, count = 0;
    int file = -1;  // into files_; SILENCE or MISSING else
    uint64_t byte = 0;
    int sectorBytes = SECTOR_BYTES;
};
constexpr int SILENCE = -1;
constexpr int MISSING = -2;

class SheetSource : public Source {
public:
    SheetSource(const std::string& path, common::UniqueFd fd) : path_(path) {
        info_.device = path;
        info_.image = true;
        std::string text = readSheet(fd.get());
        fd.reset();
        CueSheet sheet;
        try {
            sheet = parseCueSheet(text);
        } catch (const SheetError& e) {
            fail(e.line, e.what());
        }
        openFiles(sheet);
        layOut(sheet);
    }

    const DiscInfo& info() const override { return info_; }

    void read(int32_t lsn, int n, uint8_t* out) override {
        while (n > 0) {
            auto it = std::upper_bound(segments_.begin(), segments_.end(), lsn,
                                       [](int32_t l, const Segment& s) { return l < s.lsn; });
            if (it == segments_.begin() || lsn >= info_.leadout || lsn < 0)
                throw Error("cannot read sectors at " + std::to_string(lsn) + " of " + path_ + ": not on the disc");
            const Segment& s = *--it;
            int k = std::min(n, s.lsn + s.count - lsn);
            if (s.file == MISSING) throw Error("cannot read sectors at " + std::to_string(lsn) + ": " + info_.problem);
            if (s.file == SILENCE) {
                std::memset(out, 0, static_cast<size_t>(k) * SECTOR_BYTES);
            } else if (s.sectorBytes == SECTOR_BYTES) {
                files_[static_cast<size_t>(s.file)]->read(s.byte + static_cast<uint64_t>(lsn - s.lsn) * SECTOR_BYTES,
                                                          static_cast<size_t>(k) * SECTOR_BYTES, out);
            } else {
                // CDG: each sector's subchannel follows its audio.
                for (int i = 0; i < k; ++i)
                    files_[static_cast<size_t>(s.file)]->read(
                        s.byte + static_cast<uint64_t>(lsn - s.lsn + i) * static_cast<uint64_t>(s.sectorBytes),
                        SECTOR_BYTES, out + static_cast<size_t>(i) * SECTOR_BYTES);
            }
            lsn += k;
            n -= k;
            out += static_cast<size_t>(k) * SECTOR_BYTES;
        }
    }

private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw Error(path_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
    }

    std::string readSheet(int fd) const {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw Error("cannot read " + path_ + ": " + std::strerror(errno));
        if (static_cast<uint64_t>(st.st_size) > MAX_SHEET_BYTES)
            throw Error(path_ + " is too large for a CUE sheet (" + std::to_string(st.st_size) + " bytes)");
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Error("cannot read " + path_ + ": " + std::strerror(errno));
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > MAX_SHEET_BYTES) throw Error(path_ + " is too large for a CUE sheet");
        }
        return text;
    }

    // Opens a FILE's data: the name, else the name but for case, else (one FILE only) a BIN
    // named like the sheet. Without blocking, so that a FIFO cannot hold trkplay; O_NONBLOCK
    // changes nothing for the regular files that are then read.
    common::UniqueFd open(const CueSheet& sheet, const SheetFile& f, std::string& path) const {
        auto tryOpen = [&](const std::string& p) {
            common::UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (fd || errno != ENOENT) path = p;
            return fd;
        };
        std::string folder = folderOf(path_);
        // The bytes as written first; a Latin-1 sheet's name decoded to UTF-8 next; DOS's
        // backslashes as slashes last.
        std::vector<std::string> names = {f.rawName};
        if (f.name != f.rawName) names.push_back(f.name);
        for (size_t i = 0, n = names.size(); i < n; ++i) {
            if (names[i].find('\\') == std::string::npos) continue;
            std::string slashed = names[i];
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            names.push_back(slashed);
        }
        for (const std::string& name : names) {
            common::UniqueFd fd = tryOpen(joinPath(folder, name));
            if (fd || !path.empty()) return fd;
        }
        for (const std::string& name : names) {
            std::string p = joinPath(folder, name);
            std::string c = caseless(folderOf(p), baseOf(p));
            if (!c.empty()) return tryOpen(c);
        }
        if (sheet.files.size() == 1) {
            std::string base = baseOf(path_);
            std::string bin = base.substr(0, base.size() - 4) + ".bin";
            common::UniqueFd fd = tryOpen(folder + "/" + bin);
            if (fd || !path.empty()) return fd;
            std::string c = caseless(folder, bin);
            if (!c.empty()) return tryOpen(c);
        }
        errno = ENOENT;
        return common::UniqueFd();
    }

    void openFiles(const CueSheet& sheet) {
        for (const SheetFile& f : sheet.files) {
            std::string shown = "FILE \"" + printable(f.name) + "\"";
            std::string p;
            common::UniqueFd fd = open(sheet, f, p);
            if (!fd && p.empty()) fail(f.line, shown + ": no such file");
            if (!fd) fail(f.line, shown + ": cannot open " + printable(p) + ": " + std::strerror(errno));
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0) fail(f.line, shown + ": " + std::strerror(errno));
            if (!S_ISREG(st.st_mode))
                fail(f.line, shown + ": is " + std::string(fileKind(st.st_mode)) + ", not a regular file");
            fileNames_.push_back(baseOf(p));
            bool raw = f.type == FileType::Binary || f.type == FileType::Motorola;
            if (raw && !looksLikeAudioFile(fd.get())) {
                files_.push_back(std::make_unique<RawFile>(std::move(fd), static_cast<uint64_t>(st.st_size),
                                                           f.type == FileType::Motorola, p));
                audioFile_.push_back(false);
                continue;
            }
            std::unique_ptr<AudioFile> audio;
            try {
                audio = std::make_unique<AudioFile>(std::move(fd), p, static_cast<uint64_t>(st.st_size));
            } catch (const Error& e) {
                fail(f.line, shown + ": " + e.what());
            }
            const AudioFormat& af = audio->format();
            if (af.rate != 44100 || af.channels != 2)
                fail(f.line, shown + ": " + std::to_string(af.rate) + " Hz, " + std::to_string(af.channels) +
                                 (af.channels == 1 ? " channel" : " channels") +
                                 "; trkplay plays CD audio, 44100 Hz stereo, and does not convert");
            files_.push_back(std::make_unique<AudioData>(std::move(audio)));
            audioFile_.push_back(true);
        }
    }

    // A WAV or FLAC named and declared as raw data would play its header as sound.
    static bool looksLikeAudioFile(int fd) {
        char head[12] = {};
        if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
        return (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) ||
               std::memcmp(head, "fLaC", 4) == 0;
    }

    void layOut(const CueSheet& sheet) {
        info_.title = sheet.title;
        info_.performer = sheet.performer;
        info_.catalog = sheet.catalog;
        const size_t nt = sheet.tracks.size();
        // Where each track's INDEX 00 / 01 lands on the disc.
        std::vector<int32_t> at0(nt, -1), at1(nt, -1);
        int32_t lsn = 0;
        // A CD holds 80 minutes; a day of files and gaps is no disc, and would overflow the counts.
        auto grow = [&](uint64_t n) {
            if (n > static_cast<uint64_t>(MAX_DISC_SECTORS - lsn))
                fail(0, "the sheet's files and gaps add up to more than 24 hours: not a CD");
            lsn += static_cast<int32_t>(n);
        };
        std::string shortNote;
        for (size_t f = 0; f < files_.size(); ++f) {
            // The points where a new track's data begins, and where silence goes in.
            struct Cut {
                int32_t frame;
                int32_t silence;  // sectors of silence inserted here, before the marks at this frame
                size_t track;     // whose sector size the data from here on has
                int index;        // -1: a silence only
            };
            std::vector<Cut> cuts;
            for (size_t t = 0; t < nt; ++t) {
                const SheetTrack& tr = sheet.tracks[t];
                for (const SheetIndex& ix : tr.indexes) {
                    if (ix.file != f) continue;
                    if (ix.number == 1 && tr.pregap > 0) cuts.push_back({ix.frame, tr.pregap, t, -1});
                    cuts.push_back({ix.frame, 0, t, ix.number});
                }
                // POSTGAP: silence before the next track's first index, or at the end of the last file.
                if (tr.postgap > 0) {
                    if (t + 1 < nt && sheet.tracks[t + 1].indexes.front().file == f)
                        cuts.push_back({sheet.tracks[t + 1].indexes.front().frame, tr.postgap, t, -2});
                    else if (t + 1 == nt && f + 1 == files_.size()) cuts.push_back({INT32_MAX, tr.postgap, t, -2});
                }
            }
            std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
                // At one frame: silence before the marks that follow it.
                if (a.frame != b.frame) return a.frame < b.frame;
                return (a.index < 0) > (b.index < 0);
            });
            // The track whose data runs at the start of this file: the one before the first cut's.
            size_t current = 0;
            for (size_t t = 0; t < nt; ++t)
                for (const SheetIndex& ix : sheet.tracks[t].indexes)
                    if (ix.file < f) current = t;

            const uint64_t size = files_[f]->size();
            auto sectorBytes = [&](size_t t) { return audioFile_[f] ? SECTOR_BYTES : sheet.tracks[t].sectorBytes; };
            int32_t frame = 0;  // in the file
            uint64_t byte = 0;  // where `frame` is in the file
            int32_t lastMark = 0;
            size_t lastMarkTrack = 0;
            int lastMarkIndex = -1;
            auto addData = [&](int32_t upTo) {
                if (upTo <= frame) return;
                int32_t count = upTo - frame;
                int sb = sectorBytes(current);
                segments_.push_back({lsn, count, static_cast<int>(f), byte, sb});
                grow(static_cast<uint64_t>(count));
                byte += static_cast<uint64_t>(count) * static_cast<uint64_t>(sb);
                frame = upTo;
            };
            for (const Cut& c : cuts) {
                if (c.frame == INT32_MAX) break;
                addData(c.frame);
                if (c.silence > 0) {
                    segments_.push_back({lsn, c.silence, SILENCE, 0, SECTOR_BYTES});
                    grow(static_cast<uint64_t>(c.silence));
                }
                if (c.index >= 0) {
                    current = c.track;
                    (c.index == 0 ? at0 : at1)[c.track] = lsn;
                    if (c.index <= 1) {
                        lastMark = c.frame;
                        lastMarkTrack = c.track;
                        lastMarkIndex = c.index;
                    }
                }
            }
            // The rest of the file, as long as it really is.
            int sb = sectorBytes(current);
            uint64_t left = size > byte ? size - byte : 0;
            uint64_t tailSectors = (left + static_cast<uint64_t>(sb) - 1) / static_cast<uint64_t>(sb);
            if (tailSectors > static_cast<uint64_t>(MAX_DISC_SECTORS)) grow(tailSectors);
            auto tail = static_cast<int32_t>(tailSectors);
            if (byte > size || (left == 0 && lastMarkIndex >= 0 && lastMark == frame)) {
                // The sheet puts an index at or past the end of the data: the file is short.
                uint64_t have = size;
                int32_t haveFrames = 0;
                {
                    // Sectors the file holds, counted the way its tracks take them.
                    uint64_t b = 0;
                    int32_t fr = 0;
                    for (const Segment& s : segments_) {
                        if (s.file != static_cast<int>(f)) continue;
                        uint64_t bytes = static_cast<uint64_t>(s.count) * static_cast<uint64_t>(s.sectorBytes);
                        if (b + bytes >= have) {
                            fr += static_cast<int32_t>((have - b) / static_cast<uint64_t>(s.sectorBytes));
                            break;
                        }
                        b += bytes;
                        fr += s.count;
                    }
                    haveFrames = fr;
                }
                int32_t missing = lastMark + 1 - haveFrames;
                char when[32];
                // In seconds, as a reader takes them: "00:04:13" read as minutes and seconds.
                if (missing >= 4500)
                    std::snprintf(when, sizeof when, "%d min %.2f s", missing / 4500, missing % 4500 / 75.0);
                else std::snprintf(when, sizeof when, "%.2f s", missing / 75.0);
                std::string name = printable(fileNames_[f]);
                if (shortNote.empty())
                    shortNote = name + " is shorter than the sheet says, by at least " + std::to_string(missing) +
                                " sectors (" + when + "): INDEX " + (lastMarkIndex == 0 ? "00" : "01") + " of track " +
                                std::to_string(sheet.tracks[lastMarkTrack].number) + " is past its end";
                markMissing(static_cast<int>(f), have);
                // What the sheet says lies past the end still takes its place, so later times stay right.
                segments_.push_back({lsn, 1, MISSING, 0, SECTOR_BYTES});
                grow(static_cast<uint64_t>(1));
            } else if (tail > 0) {
                segments_.push_back({lsn, tail, static_cast<int>(f), byte, sb});
                grow(static_cast<uint64_t>(tail));
            }
            for (const Cut& c : cuts)
                if (c.frame == INT32_MAX) {
                    segments_.push_back({lsn, c.silence, SILENCE, 0, SECTOR_BYTES});
                    grow(static_cast<uint64_t>(c.silence));
                }
        }
        info_.leadout = lsn;
        info_.problem = shortNote;

        for (size_t t = 0; t < nt; ++t) {
            const SheetTrack& s = sheet.tracks[t];
            Track tr;
            tr.number = s.number;
            tr.audio = s.audio;
            tr.lsn = at1[t];
            tr.pregap = tr.lsn - s.pregap;
            if (at0[t] >= 0) tr.pregap = std::min(tr.pregap, at0[t]);
            tr.title = s.title;
            tr.performer = s.performer;
            tr.isrc = s.isrc;
            tr.file = fileNames_[s.index(1)->file];
            tr.preEmphasis = s.preEmphasis;
            tr.copyPermitted = s.dcp;
            tr.fourChannel = s.fourChannel;
            tr.scms = s.scms;
            info_.tracks.push_back(tr);
        }
        for (size_t t = 0; t < nt; ++t) {
            Track& tr = info_.tracks[t];
            tr.end = t + 1 < nt ? info_.tracks[t + 1].pregap : info_.leadout;
            if (tr.end < tr.lsn) tr.end = tr.lsn;
            tr.readable = true;
            for (const Segment& s : segments_)
                if (s.file == MISSING && s.lsn < tr.end && s.lsn + s.count > tr.lsn) tr.readable = false;
        }
    }

    // Turns the part of file f's segments past `have` bytes into missing sectors.
    void markMissing(int f, uint64_t have) {
        std::vector<Segment> out;
        uint64_t b = 0;
        for (const Segment& s : segments_) {
            if (s.file != f) {
                out.push_back(s);
                continue;
            }
            uint64_t bytes = static_cast<uint64_t>(s.count) * static_cast<uint64_t>(s.sectorBytes);
            if (b + bytes <= have) {
                out.push_back(s);
            } else {
                auto whole = static_cast<int32_t>(b >= have ? 0 : (have - b) / static_cast<uint64_t>(s.sectorBytes));
                if (whole > 0) out.push_back({s.lsn, whole, s.file, s.byte, s.sectorBytes});
                out.push_back({s.lsn + whole, s.count - whole, MISSING, 0, SECTOR_BYTES});
            }
            b += bytes;
        }
        segments_ = std::move(out);
    }

    std::string path_;
    DiscInfo info_;
    std::vector<std::unique_ptr<DataFile>> files_;
    std::vector<bool> audioFile_;
    std::vector<std::string> fileNames_;
    std::vector<Segment> segments_;
};

}  // namespace

std::unique_ptr<Source> openSheet(const std::string& path, int fd) {
    return std::make_unique<SheetSource>(path, common::UniqueFd(fd));
}

}  // namespace trkplay
