// SPDX-License-Identifier: GPL-3.0-or-later
// image.h: small CUE/BIN images made on the spot for tests and benchmarks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trkplay::test {

struct ImageTrack {
    bool audio = true;
    int sectors = 30;  // from INDEX 01 to the next track
    int index0 = 0;    // sectors of pregap stored before INDEX 01
    std::string title, performer;
};

struct ImageLayout {
    std::vector<ImageTrack> tracks;
    std::optional<std::string> catalog;
    std::string title, performer;
};

// The byte at a given offset of every test BIN: never zero, so that the silence
// SDL adds around the music is told apart from it, and different for every
// sector, so a misplaced sector shows.
uint8_t imageByte(uint64_t offset);

// Writes dir/name.cue and dir/name.bin; returns the CUE's path.
std::string writeImage(const std::string& dir, const std::string& name, const ImageLayout& layout);

// The BIN's bytes for sectors [begin, end).
std::vector<uint8_t> imageBytes(int32_t begin, int32_t end);

// Writes CD audio bytes (16-bit little-endian stereo) as an audio file with libsndfile;
// format is an SF_FORMAT_* major type (WAV, FLAC, AIFF), always 16-bit PCM.
void writeAudioFile(const std::string& path, int format, const std::vector<uint8_t>& bytes, int rate = 44100,
                    int channels = 2);

// A fresh private temporary folder; removed with its content by removeTree.
std::string makeTempDir();
void removeTree(const std::string& path);

}  // namespace trkplay::test
