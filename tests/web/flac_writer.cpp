// SPDX-License-Identifier: GPL-3.0-or-later
// flac_writer.cpp: raw CD audio (16-bit little-endian stereo at 44.1 kHz) into a FLAC file
// through libsndfile, for the page's tests of a sheet of FLAC files.
//   web_flac_writer IN.raw OUT.flac
#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: web_flac_writer IN.raw OUT.flac\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &info);
    if (out == nullptr) {
        std::fprintf(stderr, "web_flac_writer: %s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    const auto frames = static_cast<sf_count_t>(samples.size() / 2);
    const bool written = sf_writef_short(out, samples.data(), frames) == frames;
    return sf_close(out) == 0 && written ? 0 : 1;
}
