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
#include "trkplay/src/layout.h"
#include "trkplay/src/text.h"

namespace trkplay {
namespace {

// Serves a CUE sheet as a disc that is read by sector. The SheetSource constructor parses the
// sheet, opens its FILEs as RawFile or AudioData, and has layOutSheet turn their sizes into the
// disc's info and a list of segments. read() then finds the segment of a sector and takes the
// bytes from the file behind it, or fills in silence. files_, audioFile_ and fileNames_ run in
// parallel, one entry per FILE in sheet order, and a segment's file is an index into files_ unless
// it is MISSING or SILENCE.
constexpr std::int64_t READ_AHEAD_BYTES = 8 << 20;  // about 45 seconds of CD audio

// One FILE of the sheet, as a run of bytes of CD audio (or a track's raw data).
class DataFile {
public:
    virtual ~DataFile() = default;
    virtual std::uint64_t size() const = 0;
    // n bytes at offset; what lies past the end reads as zeros.
    virtual void read(std::uint64_t offset, std::size_t n, std::uint8_t* out) = 0;
};

class RawFile : public DataFile {
public:
    RawFile(common::UniqueFd fd, std::uint64_t size, bool bigEndian, std::string name)
        : fd_(std::move(fd)), size_(size), swap_(bigEndian), name_(std::move(name)) {}
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::size_t n, std::uint8_t* out) override {
        // With size_ 1000, offset 900 and n 200, have is 100 and the other 100 bytes become zeros.
        // An offset at or past the end is tested first, as size_ - offset is unsigned and would
        // wrap.
        std::size_t have = offset >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
        std::size_t done = 0;
        while (done < have) {
            ssize_t r = ::pread(fd_.get(), out + done, have - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw Error("cannot read " + name_ + ": " + std::strerror(errno));
            if (r == 0) break;  // shrunk since it was opened
            done += static_cast<std::size_t>(r);
        }
        // Counts from done, not have, so that a file cut short while playing is padded too.
        std::memset(out + done, 0, n - done);
        // Pairs are counted from the start of the buffer, so offset must be even or the halves of
        // neighbouring samples would be swapped.
        if (swap_)
            for (std::size_t i = 0; i + 1 < n; i += 2) std::swap(out[i], out[i + 1]);
        // Asks for what comes next while this plays: slow disks and network folders keep up.
        if (aheadFrom_ == 0) ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (offset + n >= aheadFrom_) {
            ::posix_fadvise(fd_.get(), static_cast<off_t>(offset + n), READ_AHEAD_BYTES, POSIX_FADV_WILLNEED);
            // Asks again only after half the window is used: a read ending at byte 10000 sets the
            // mark to 10000 + 4194304 = 4204304, when about 4 MiB of the last request is still
            // ahead.
            aheadFrom_ = offset + n + READ_AHEAD_BYTES / 2;
        }
    }

private:
    common::UniqueFd fd_;
    std::uint64_t size_;
    bool swap_;
    std::string name_;
    std::uint64_t aheadFrom_ = 0;
};

// An audio file as a run of CD audio bytes.
class AudioData : public DataFile {
public:
    explicit AudioData(std::unique_ptr<AudioFile> f) : file_(std::move(f)) {}
    // Four bytes a frame, two channels of 16 bits, which holds because openFiles turns away
    // anything but stereo. One second is 44100 frames, or 176400 bytes.
    std::uint64_t size() const override { return static_cast<std::uint64_t>(file_->format().frames) * 4; }
    void read(std::uint64_t offset, std::size_t n, std::uint8_t* out) override { file_->read(offset, n, out); }

private:
    std::unique_ptr<AudioFile> file_;
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "/a/b.cue" gives "/a", "/b.cue" gives "/", and a bare "b.cue" gives ".".
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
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

class SheetSource : public Source {
public:
    SheetSource(const std::string& path, common::UniqueFd fd) : path_(path) {
        info_.device = path;
        info_.image = true;
        std::string text = readSheet(fd.get());
        fd.reset();
        ParsedSheet parsed = parseCueSheet(text);
        if (parsed.error) fail(parsed.error->line, parsed.error->what);
        const CueSheet& sheet = parsed.sheet;
        openFiles(sheet);
        std::vector<LayoutFile> sizes;
        for (std::size_t f = 0; f < files_.size(); ++f)
            sizes.push_back({files_[f]->size(), audioFile_[f], fileNames_[f]});
        SheetLayout layout = layOutSheet(sheet, sizes);
        if (!layout.error.empty()) fail(0, layout.error);
        // info_ is replaced whole just below, so the device and image flag must be put into the
        // new one first.
        layout.disc.device = info_.device;
        layout.disc.image = true;
        info_ = std::move(layout.disc);
        segments_ = std::move(layout.segments);
    }

    const DiscInfo& info() const override { return info_; }

    void read(std::int32_t lsn, int n, std::uint8_t* out) override {
        while (n > 0) {
            // Needs segments_ sorted by lsn: this finds the first segment that starts after lsn,
            // and the one before it holds lsn.
            auto it = std::upper_bound(segments_.begin(), segments_.end(), lsn,
                                       [](std::int32_t l, const Segment& s) { return l < s.lsn; });
            if (it == segments_.begin() || lsn >= info_.leadout || lsn < 0)
                throw Error("cannot read sectors at " + std::to_string(lsn) + " of " + path_ + ": not on the disc");
            const Segment& s = *--it;
            // A request may span segments. With one of 100 sectors at 0 and the next at 100,
            // reading 10 from 95 takes 5 here and 5 on the next turn. Segments must meet without
            // gaps up to the lead-out, since k has to be at least 1 for the loop to advance.
            int k = std::min(n, s.lsn + s.count - lsn);
            // A missing stretch fails only when it is reached, so the rest of the disc can still
            // be read.
            if (s.file == MISSING) throw Error("cannot read sectors at " + std::to_string(lsn) + ": " + info_.problem);
            if (s.file == SILENCE) {
                std::memset(out, 0, static_cast<std::size_t>(k) * SECTOR_BYTES);
            } else if (s.sectorBytes == SECTOR_BYTES) {
                files_[static_cast<std::size_t>(s.file)]->read(
                    s.byte + static_cast<std::uint64_t>(lsn - s.lsn) * SECTOR_BYTES,
                    static_cast<std::size_t>(k) * SECTOR_BYTES, out);
            } else {
                // CDG: each sector's subchannel follows its audio.
                for (int i = 0; i < k; ++i)
                    files_[static_cast<std::size_t>(s.file)]->read(
                        s.byte +
                            static_cast<std::uint64_t>(lsn - s.lsn + i) * static_cast<std::uint64_t>(s.sectorBytes),
                        SECTOR_BYTES, out + static_cast<std::size_t>(i) * SECTOR_BYTES);
            }
            lsn += k;
            n -= k;
            out += static_cast<std::size_t>(k) * SECTOR_BYTES;
        }
    }

private:
    // A line above 0 is put after the path, as in "disc.cue:12: what"; 0 stands for an error of
    // the sheet as a whole and leaves the number out.
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw Error(path_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
    }

    std::string readSheet(int fd) const {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw Error("cannot read " + path_ + ": " + std::strerror(errno));
        if (static_cast<std::uint64_t>(st.st_size) > MAX_SHEET_BYTES)
            throw Error(path_ + " is too large for a CUE sheet (" + std::to_string(st.st_size) + " bytes)");
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Error("cannot read " + path_ + ": " + std::strerror(errno));
            text.append(buf, static_cast<std::size_t>(n));
            // Checked again while reading, since the size from fstat says nothing of a pipe or of
            // a file that is still growing.
            if (text.size() > MAX_SHEET_BYTES) throw Error(path_ + " is too large for a CUE sheet");
        }
        return text;
    }

    // Opens a FILE's data: the name, else the name but for case, else (one FILE only) a BIN
    // named like the sheet. Without blocking, so that a FIFO cannot hold trkplay; O_NONBLOCK
    // changes nothing for the regular files that are then read.
    common::UniqueFd open(const CueSheet& sheet, const SheetFile& f, std::string& path) const {
        // Sets path on success and on any failure but ENOENT. A path without a descriptor
        // therefore means that the file is there but cannot be opened; the search ends with it,
        // and openFiles reports that error instead of "no such file".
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
        // n is fixed beforehand because the loop appends to names, and the slashed forms need no
        // second look.
        for (std::size_t i = 0, n = names.size(); i < n; ++i) {
            if (names[i].find('\\') == std::string::npos) continue;
            std::string slashed = names[i];
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            names.push_back(slashed);
        }
        for (const std::string& name : names) {
            common::UniqueFd fd = tryOpen(joinPath(folder, name));
            if (fd || !path.empty()) return fd;
        }
        // Tried only once every exact spelling has failed. Just the last part is matched without
        // case: for "Rip/a.bin" the folder must be spelt Rip on disk.
        for (const std::string& name : names) {
            std::string p = joinPath(folder, name);
            std::string c = caseless(folderOf(p), baseOf(p));
            if (!c.empty()) return tryOpen(c);
        }
        // With several FILEs, the sheet's own name could not tell which of them a BIN belongs to.
        if (sheet.files.size() == 1) {
            std::string base = baseOf(path_);
            // Drops the last four characters as the extension, so "album.cue" looks for
            // "album.bin".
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
            // Asked of the open descriptor, not the path, so the file checked is the very one read
            // later.
            if (!S_ISREG(st.st_mode))
                fail(f.line, shown + ": is " + std::string(fileKind(st.st_mode)) + ", not a regular file");
            fileNames_.push_back(baseOf(p));
            bool raw = f.type == FileType::Binary || f.type == FileType::Motorola;
            // The content outweighs the declared type: a FILE marked BINARY that starts like a WAV
            // or FLAC goes on to AudioFile below.
            if (raw && !looksLikeAudioFile(fd.get())) {
                files_.push_back(std::make_unique<RawFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size),
                                                           f.type == FileType::Motorola, p));
                audioFile_.push_back(false);
                continue;
            }
            std::unique_ptr<AudioFile> audio;
            try {
                audio = std::make_unique<AudioFile>(std::move(fd), p, static_cast<std::uint64_t>(st.st_size));
            } catch (const Error& e) {
                // Thrown again to add the sheet's line and the FILE's name to the message.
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
        // pread leaves the file position alone, so AudioFile still gets the descriptor at its
        // start. A file under 12 bytes counts as raw.
        if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
        return (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) ||
               std::memcmp(head, "fLaC", 4) == 0;
    }

    std::string path_;
    DiscInfo info_;
    std::vector<std::unique_ptr<DataFile>> files_;
    // True where AudioFile decodes the data, even if the sheet declares it raw.
    std::vector<bool> audioFile_;
    std::vector<std::string> fileNames_;
    std::vector<Segment> segments_;
};

}  // namespace

// Takes over fd, which is closed once the sheet's text has been read, or when reading it throws.
std::unique_ptr<Source> openSheet(const std::string& path, int fd) {
    return std::make_unique<SheetSource>(path, common::UniqueFd(fd));
}

}  // namespace trkplay
