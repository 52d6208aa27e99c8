// SPDX-License-Identifier: GPL-3.0-or-later
// image.cpp: writing small CUE/BIN images with known samples for the tests.
#include "tests/trkplay/image.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace trkplay::test {
namespace {

// Writes disc images and audio files whose content a test can work out again. Sector bytes come
// from a formula on their offset, so imageBytes gives both what is stored and what a reader should
// return. writeImage and writeNrg lay the same ImageLayout end to end, one as a CUE sheet with a
// BIN, the other as a single file with its chunks behind the sectors. writeAudioFile stores bytes
// the caller already has.
std::string msf(int s) {
    char buf[32];
    // A minute is 60 * 75 = 4500 sectors: 4653 gives 01:02:03.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 4500, s / 75 % 60, s % 75);
    return buf;
}

}  // namespace

std::uint8_t imageByte(std::uint64_t offset) {
    std::uint64_t h = (offset + 1) * 0x9E3779B97F4A7C15ull;
    // The remainder is 0 to 254, so adding 1 gives 1 to 255.
    return static_cast<std::uint8_t>(1 + (h >> 40) % 255);
}

// Needs 0 <= begin <= end; a negative count would turn into a huge reserve. Offsets are 64-bit,
// since a sector number times 2352 can pass 32 bits.
std::vector<std::uint8_t> imageBytes(std::int32_t begin, std::int32_t end) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(end - begin) * 2352);
    for (std::uint64_t o = static_cast<std::uint64_t>(begin) * 2352; o < static_cast<std::uint64_t>(end) * 2352; ++o)
        out.push_back(imageByte(o));
    return out;
}

// The folder must exist already. Data tracks use 2352-byte sectors as well, so one sector count
// serves as the position in the BIN and on the disc.
std::string writeImage(const std::string& dir, const std::string& name, const ImageLayout& layout) {
    std::string cuePath = dir + "/" + name + ".cue";
    std::string cue;
    if (layout.catalog) cue += "CATALOG " + *layout.catalog + "\n";
    if (!layout.title.empty()) cue += "TITLE \"" + layout.title + "\"\n";
    if (!layout.performer.empty()) cue += "PERFORMER \"" + layout.performer + "\"\n";
    cue += "FILE \"" + name + ".bin\" BINARY\n";
    int at = 0;
    for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
        const ImageTrack& t = layout.tracks[i];
        char num[32];
        std::snprintf(num, sizeof num, "%02zu", i + 1);
        cue += std::string("  TRACK ") + num + (t.audio ? " AUDIO\n" : " MODE1/2352\n");
        if (!t.title.empty()) cue += "    TITLE \"" + t.title + "\"\n";
        if (!t.performer.empty()) cue += "    PERFORMER \"" + t.performer + "\"\n";
        // With 90 sectors before it and a gap of 10, a track gets INDEX 00 at 00:01:15 and INDEX
        // 01 at 00:01:25.
        if (t.index0 > 0) {
            cue += "    INDEX 00 " + msf(at) + "\n";
            at += t.index0;
        }
        cue += "    INDEX 01 " + msf(at) + "\n";
        at += t.sectors;
    }
    std::ofstream(cuePath) << cue;
    std::vector<std::uint8_t> bin = imageBytes(0, at);
    std::ofstream b(dir + "/" + name + ".bin", std::ios::binary);
    b.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    if (!b) throw std::runtime_error("cannot write test image in " + dir);
    return cuePath;
}

namespace {

// Most significant byte first: be(150, 4) is 00 00 00 96.
std::string be(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace

// The id must have four characters; the length counts the data alone, not the id or itself.
std::string nrgChunk(const char* id, const std::string& data) { return std::string(id, 4) + be(data.size(), 4) + data; }

// The caller's chunks go in unchanged between DAOX and SINF.
std::string writeNrg(const std::string& dir, const std::string& name, const ImageLayout& layout,
                     const std::string& chunks) {
    constexpr int LEAD = 150;
    const int n = static_cast<int>(layout.tracks.size());
    std::vector<int> index0, index1;
    int at = 0;
    for (const ImageTrack& t : layout.tracks) {
        index0.push_back(at);
        at += t.index0;
        index1.push_back(at);
        at += t.sectors;
    }
    const int leadout = at;
    auto cue = [&](int track, int lsn) {
        // Two decimal digits in one byte, 12 becoming 0x12; the lead-out's 0xAA is passed through
        // as it is.
        std::uint8_t bcd = track == 0xAA ? 0xAA : static_cast<std::uint8_t>((track / 10) << 4 | track % 10);
        return std::string{'\x01', static_cast<char>(bcd), '\0', '\0'} + be(static_cast<std::uint32_t>(lsn), 4);
    };
    std::string cuex = cue(0, -LEAD);
    for (int i = 0; i < n; ++i) cuex += cue(i + 1, i == 0 ? -LEAD : index0[i]) + cue(i + 1, index1[i]);
    cuex += cue(0xAA, leadout);
    std::string daox = be(0, 4) + std::string(13, '\0') + std::string(3, '\0') + '\x01' + static_cast<char>(n);
    // The file begins 150 sectors before sector 0, so sector -150 is at byte 0 and sector 0 at
    // 352800.
    auto bytePos = [&](int lsn) { return static_cast<std::uint64_t>(lsn + LEAD) * 2352; };
    for (int i = 0; i < n; ++i) {
        daox += std::string(12, '\0') + std::string{'\x09', '\x30', '\x07', '\0', '\0', '\0'};
        daox += be(bytePos(i == 0 ? -LEAD : index0[i]), 8) + be(bytePos(index1[i]), 8) +
                be(bytePos(i + 1 < n ? index0[i + 1] : leadout), 8);
    }
    std::string out(static_cast<std::size_t>(LEAD) * 2352, '\0');
    std::vector<std::uint8_t> sectors = imageBytes(0, leadout);
    out.append(sectors.begin(), sectors.end());
    // Taken before any chunk is added, because the footer must point at the first one.
    const std::uint64_t footer = out.size();
    out += nrgChunk("CUEX", cuex) + nrgChunk("DAOX", daox) + chunks + nrgChunk("SINF", be(1, 4)) +
           nrgChunk("END!", "") + "NER5" + be(footer, 8);
    std::string path = dir + "/" + name + ".nrg";
    std::ofstream f(path, std::ios::binary);
    f << out;
    if (!f) throw std::runtime_error("cannot write test image in " + dir);
    return path;
}

void writeAudioFile(const std::string& path, int format, const std::vector<std::uint8_t>& bytes, int rate,
                    int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle, sf_strerror tells why the last open failed.
    if (f == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<short> samples(bytes.size() / 2);
    // Bytes 34 12 become the sample 0x1234; libsndfile then writes the byte order its format
    // needs.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    // Closed before the check, so a failed write does not leak the handle.
    sf_close(f);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace trkplay::test
