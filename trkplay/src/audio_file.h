// SPDX-License-Identifier: GPL-3.0-or-later
// audio_file.h: audio files a sheet names (WAV, FLAC, AIFF, Ogg, MP3), read as CD audio through libsndfile.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace trkplay {

// What an audio file holds, as its header says.
struct AudioFormat {
    int rate = 0, channels = 0;
    std::int64_t frames = 0;  // sample frames
};

// libsndfile is loaded only when a disc has audio files: listing a BIN image never pays for it.
class AudioFile {
public:
    // Reads the header (WAV and FLAC directly, anything else through libsndfile); throws
    // Error with the reason when the file is no audio trkplay can read.
    AudioFile(common::UniqueFd fd, std::string path, std::uint64_t size);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const AudioFormat& format() const { return format_; }
    // n bytes of 16-bit little-endian stereo from byte `offset` (a multiple of 4); zeros past the end.
    void read(std::uint64_t offset, std::size_t n, std::uint8_t* out);

private:
    struct Decoder;
    void open();  // the decoder; takes the format from it when the header was not read
    common::UniqueFd fd_;
    std::string path_;
    AudioFormat format_;
    std::unique_ptr<Decoder> decoder_;
    std::int64_t next_ = 0;
    std::vector<short> samples_;
};

}  // namespace trkplay
