// SPDX-License-Identifier: GPL-3.0-or-later
// audio_file.cpp: audio file headers read directly, and decoding through a libsndfile loaded on first use.
#include "trkplay/src/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/dynamic_library.h"
#include "trkplay/src/disc.h"

namespace trkplay {
namespace {

// The few libsndfile calls trkplay makes, found in the library once it is needed.
struct Sndfile {
    SNDFILE* (*openFd)(int, int, SF_INFO*, int) = nullptr;
    int (*close)(SNDFILE*) = nullptr;
    sf_count_t (*readfShort)(SNDFILE*, short*, sf_count_t) = nullptr;
    sf_count_t (*seek)(SNDFILE*, sf_count_t, int) = nullptr;
    const char* (*strerror)(SNDFILE*) = nullptr;
    int (*command)(SNDFILE*, int, void*, int) = nullptr;
    std::string error;
};

const Sndfile& sndfile() {
    static Sndfile api;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string why;
        void* lib = common::openLibrary({"libsndfile.so.1"}, why);
        if (lib == nullptr) {
            api.error = "cannot load libsndfile.so.1 to read audio files (" + why + "); install libsndfile1";
            return;
        }
        common::SymbolBinder find{lib};
        find(api.openFd, "sf_open_fd");
        find(api.close, "sf_close");
        find(api.readfShort, "sf_readf_short");
        find(api.seek, "sf_seek");
        find(api.strerror, "sf_strerror");
        find(api.command, "sf_command");
        if (find.missing != nullptr) api.error = std::string("libsndfile.so.1 lacks ") + find.missing;
    });
    if (!api.error.empty()) throw Error(api.error);
    return api;
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool readAt(int fd, std::uint64_t offset, void* out, std::size_t n) {
    return ::pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

constexpr std::size_t HEAD_BYTES = 42;  // enough for FLAC's STREAMINFO and a WAV's RIFF header

// A plain PCM WAV: its fmt and data chunks. False when it is anything else.
bool wavHeader(int fd, std::uint64_t size, const std::uint8_t* h, AudioFormat& f) {
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
    std::uint64_t at = 12;
    int blockAlign = 0;
    for (int chunks = 0; chunks < 64 && at + 8 <= size; ++chunks) {
        std::uint8_t c[8];
        if (!readAt(fd, at, c, 8)) return false;
        std::uint32_t length = le32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0) {
            std::uint8_t fmt[16];
            if (length < 16 || !readAt(fd, at + 8, fmt, 16)) return false;
            std::uint16_t tag = le16(fmt);
            if (tag != 1 && tag != 0xFFFE) return false;  // not integer PCM: libsndfile decides
            f.channels = le16(fmt + 2);
            f.rate = static_cast<int>(le32(fmt + 4));
            blockAlign = le16(fmt + 12);
            if (le16(fmt + 14) != 16 || blockAlign == 0) return false;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (blockAlign == 0) return false;
            // A file cut short holds less than its header says.
            std::uint64_t have = std::min<std::uint64_t>(length, size - (at + 8));
            f.frames = static_cast<std::int64_t>(have / static_cast<std::uint64_t>(blockAlign));
            return true;
        }
        at += 8 + length + (length & 1);
    }
    return false;
}

// FLAC's STREAMINFO: rate, channels and the number of samples, 0 when the encoder did not
// know it (it wrote to a pipe).
bool flacHeader(const std::uint8_t* h, AudioFormat& f) {
    if (std::memcmp(h, "fLaC", 4) != 0 || (h[4] & 0x7F) != 0) return false;
    const std::uint8_t* s = h + 8;
    f.rate = static_cast<int>(static_cast<std::uint32_t>(s[10]) << 12 | s[11] << 4 | s[12] >> 4);
    f.channels = ((s[12] >> 1) & 7) + 1;
    int bits = ((s[12] & 1) << 4 | s[13] >> 4) + 1;
    f.frames = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(s[13] & 0x0F) << 32 | static_cast<std::uint64_t>(s[14]) << 24 |
        static_cast<std::uint64_t>(s[15]) << 16 | static_cast<std::uint64_t>(s[16]) << 8 | s[17]);
    return bits == 16 && f.rate > 0;
}

// A length no header gave: none at all, or libsndfile's "as long as it goes" (SF_COUNT_MAX).
bool lengthUnknown(std::int64_t frames) { return frames <= 0 || frames >= (std::int64_t{1} << 40); }

}  // namespace

struct AudioFile::Decoder {
    SNDFILE* file = nullptr;
    ~Decoder() {
        if (file != nullptr) sndfile().close(file);
    }
};

AudioFile::AudioFile(common::UniqueFd fd, std::string path, std::uint64_t size)
    : fd_(std::move(fd)), path_(std::move(path)) {
    std::uint8_t head[HEAD_BYTES] = {};
    bool read = readAt(fd_.get(), 0, head, sizeof head);
    if (!read || (!wavHeader(fd_.get(), size, head, format_) && !flacHeader(head, format_))) {
        format_ = {};
        open();
    }
    if (lengthUnknown(format_.frames)) countFrames();
}

void AudioFile::countFrames() {
    // Decoded once to the end: the only exact length such a file has.
    if (decoder_ == nullptr || next_ != 0) open();
    const Sndfile& sf = sndfile();
    const int channels = std::max(format_.channels, 1);
    std::vector<short> block(static_cast<std::size_t>(65536) * static_cast<std::size_t>(channels));
    std::int64_t frames = 0;
    for (;;) {
        sf_count_t got = sf.readfShort(decoder_->file, block.data(), 65536);
        if (got <= 0) break;
        frames += got;
    }
    format_.frames = frames;
    decoder_.reset();  // the next read opens it again at the start
}

AudioFile::~AudioFile() = default;

void AudioFile::open() {
    const Sndfile& sf = sndfile();
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    SF_INFO info{};
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) throw Error(std::strerror(errno));
    auto d = std::make_unique<Decoder>();
    d->file = sf.openFd(fd_.get(), SFM_READ, &info, SF_FALSE);
    if (d->file == nullptr)
        throw Error(std::string("not an audio file trkplay can read (") + sf.strerror(nullptr) + ")");
    // Decoded floating-point formats (MP3, Vorbis) are scaled to 16 bits without clipping.
    sf.command(d->file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    if (format_.rate == 0) {
        format_.rate = info.samplerate;
        format_.channels = info.channels;
        format_.frames = info.frames;
    }
    decoder_ = std::move(d);
    next_ = 0;
}

void AudioFile::read(std::uint64_t offset, std::size_t n, std::uint8_t* out) {
    if (decoder_ == nullptr) open();
    const Sndfile& sf = sndfile();
    auto frame = static_cast<std::int64_t>(offset / 4);
    std::size_t want = n / 4;
    std::size_t have =
        frame >= format_.frames
            ? 0
            : static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), format_.frames - frame));
    samples_.resize(have * 2);
    std::size_t got = 0;
    if (have > 0) {
        if (frame != next_ && sf.seek(decoder_->file, frame, SEEK_SET) != frame) {
            // Without a length in its header a file may not seek: decoded from the start.
            open();
            std::vector<short> skip(static_cast<std::size_t>(4096) *
                                    static_cast<std::size_t>(std::max(format_.channels, 1)));
            while (next_ < frame) {
                sf_count_t skipped =
                    sf.readfShort(decoder_->file, skip.data(), std::min<std::int64_t>(4096, frame - next_));
                if (skipped <= 0) throw Error("cannot read " + path_ + ": " + sf.strerror(decoder_->file));
                next_ += skipped;
            }
        }
        got = static_cast<std::size_t>(sf.readfShort(decoder_->file, samples_.data(), static_cast<sf_count_t>(have)));
        next_ = frame + static_cast<std::int64_t>(got);
        if (got < have) throw Error("cannot read " + path_ + ": it ends before its header says");
    }
    for (std::size_t i = 0; i < got * 2; ++i) {
        auto u = static_cast<std::uint16_t>(samples_[i]);
        out[2 * i] = static_cast<std::uint8_t>(u & 0xff);
        out[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    std::memset(out + got * 4, 0, n - got * 4);
}

}  // namespace trkplay
