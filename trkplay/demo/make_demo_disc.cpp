// SPDX-License-Identifier: GPL-3.0-or-later
// make_demo_disc.cpp: writes the CADENZO demo disc: a CUE sheet and its BIN of raw CD-DA audio.
// Usage: make_demo_disc OUT.cue
// The BIN is named after the CUE (libcdio looks for it there).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Synthesizes five short tunes into one raw audio image, then writes the cue sheet that indexes
// it. main renders the pieces in turn, appends their bytes to the BIN and adds their entries to
// the cue text, with a running sector count tying the two together. renderPiece mixes melody and
// bass through render, which sums sine partials shaped by envelope, and packs the mix into 16-bit
// samples. A piece has to fill whole sectors, because cue times count sectors and the next track
// starts where the last bytes end.
constexpr int RATE = 44100;
// At 4 bytes a frame this is the 2352-byte sector main counts in, and 75 sectors make one second:
// 588 * 75 = 44100.
constexpr int SECTOR_FRAMES = 588;  // stereo sample frames per CD-DA sector
constexpr double PI = 3.14159265358979323846;

struct Note {
    int midi;  // 0 = rest
    double beats;
};

struct Voice {
    std::array<double, 5> harmonics;         // relative amplitudes of partials 1..5
    double attack, decay, sustain, release;  // seconds, seconds, level, seconds
    double pan;                              // -1 left .. 1 right
};

struct Piece {
    const char* title;
    const char* performer;
    double bpm;
    Voice lead;
    std::vector<Note> melody;
    std::vector<Note> bass;
};

// Note 69 is 440 Hz and twelve steps double the pitch, so 81 gives 880 Hz.
double midiHz(int m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); }

// The level t seconds into a note that is held for len seconds. Attack rises to 1, decay falls in
// a straight line to sustain, and past len the result is scaled down to zero over the release
// time. With attack 0.005, decay 0.5 and sustain 0.25, t = 0.255 is halfway through the decay and
// gives 0.625.
double envelope(const Voice& v, double t, double len) {
    double e;
    if (t < v.attack) e = t / v.attack;
    else if (t < v.attack + v.decay) e = 1.0 - (1.0 - v.sustain) * (t - v.attack) / v.decay;
    else e = v.sustain;
    if (t > len) {
        double r = (t - len) / v.release;
        e = r >= 1.0 ? 0.0 : e * (1.0 - r);
    }
    return e;
}

// Adds into the buffers instead of overwriting them, so melody and bass can be rendered one after
// the other. The position moves on by a note's length without its release, which lets the tail
// sound under the next note.
void render(std::vector<double>& l, std::vector<double>& r, const std::vector<Note>& notes, const Voice& v, double bpm,
            double gain) {
    double beat = 60.0 / bpm;
    double at = 0.0;
    for (const Note& n : notes) {
        double len = n.beats * beat;
        // A rest adds no samples but still moves the position on below.
        if (n.midi > 0) {
            double hz = midiHz(n.midi);
            auto first = static_cast<std::size_t>(at * RATE);
            auto count = static_cast<std::size_t>((len + v.release) * RATE);
            // The second condition cuts a tail that would run past the end of the buffers.
            for (std::size_t i = 0; i < count && first + i < l.size(); ++i) {
                double t = static_cast<double>(i) / RATE;
                double s = 0.0;
                for (std::size_t h = 0; h < v.harmonics.size(); ++h)
                    s += v.harmonics[h] * std::sin(2.0 * PI * hz * static_cast<double>(h + 1) * t);
                // A note is held for nine tenths of its length and then released, which keeps
                // repeated notes apart.
                s *= envelope(v, t, len * 0.9) * gain;
                // Pan 0 sends half to each side; 0.2 sends 0.4 to the left and 0.6 to the right.
                l[first + i] += s * (1.0 - v.pan) * 0.5;
                r[first + i] += s * (1.0 + v.pan) * 0.5;
            }
        }
        at += len;
    }
}

double lengthBeats(const std::vector<Note>& notes) {
    double b = 0.0;
    for (const Note& n : notes) b += n.beats;
    return b;
}

// Renders a piece into whole sectors of little-endian 16-bit stereo.
std::vector<std::uint8_t> renderPiece(const Piece& p) {
    const Voice bassVoice{{1.0, 0.3, 0.1, 0.0, 0.0}, 0.01, 0.2, 0.6, 0.15, -0.3};
    // The added 0.6 s leaves room for the last release, at most 0.5 s among the lead voices in
    // main. The melody alone sets the length, so a bass that ran past it would be cut off.
    double secs = lengthBeats(p.melody) * 60.0 / p.bpm + 0.6;
    auto frames = static_cast<std::size_t>(secs * RATE);
    // Rounds up to a whole sector: 600 frames become 1176. Without this, main's division by 2352
    // would drop a remainder and later tracks would start at the wrong time.
    frames = (frames + SECTOR_FRAMES - 1) / SECTOR_FRAMES * SECTOR_FRAMES;
    std::vector<double> l(frames, 0.0), r(frames, 0.0);
    render(l, r, p.melody, p.lead, p.bpm, 0.30);
    render(l, r, p.bass, bassVoice, p.bpm, 0.22);
    std::vector<std::uint8_t> out;
    out.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        for (double s : {l[i], r[i]}) {
            double c = std::tanh(s) * 32000.0;  // soft clip keeps chords from wrapping
            auto v = static_cast<std::int16_t>(std::lround(c));
            // Going through an unsigned value gives the two's complement bytes for negative
            // samples: -2 is written as FE FF.
            auto u = static_cast<std::uint16_t>(v);
            out.push_back(static_cast<std::uint8_t>(u & 0xff));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    return out;
}

// A sector lasts one 75th of a second, so the sector count is also the cue sheet's frame count:
// 4600 gives 01:01:25.
std::string msf(std::size_t sectors) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02zu:%02zu:%02zu", sectors / (75 * 60), sectors / 75 % 60, sectors % 75);
    return buf;
}

// EAN-13 check digit over the first twelve digits.
char eanCheck(const std::string& twelve) {
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    // The outer remainder turns 10 into 0. The digits used in main add up to 90 with their
    // weights, so their check digit is 0.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_demo_disc OUT.cue\n", stderr);
        return 2;
    }
    std::string cuePath = argv[1];
    std::string stem = cuePath.substr(0, cuePath.rfind('.'));
    std::string binPath = stem + ".bin";
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, which takes the whole path.
    std::string binName = binPath.substr(binPath.rfind('/') + 1);

    const Voice bell{{1.0, 0.0, 0.35, 0.0, 0.12}, 0.005, 0.5, 0.25, 0.4, 0.2};
    const Voice flute{{1.0, 0.25, 0.08, 0.03, 0.0}, 0.06, 0.1, 0.8, 0.12, -0.1};
    const Voice organ{{1.0, 0.5, 0.33, 0.25, 0.2}, 0.02, 0.05, 0.9, 0.08, 0.0};
    const Voice pluck{{1.0, 0.6, 0.3, 0.15, 0.07}, 0.002, 0.25, 0.1, 0.2, 0.35};
    const Voice soft{{1.0, 0.1, 0.02, 0.0, 0.0}, 0.15, 0.3, 0.7, 0.5, -0.25};

    // clang-format off
    const std::vector<Piece> pieces = {
        {"Morning Bell", "CADENZO Ensemble", 112, bell,
         {{72, 1}, {76, 1}, {79, 1}, {84, 1}, {83, 1}, {79, 1}, {76, 2},
          {77, 1}, {81, 1}, {79, 1}, {76, 1}, {74, 1}, {72, 3}},
         {{48, 4}, {53, 4}, {55, 4}, {48, 4}}},
        {"Flute in G", "The Sine Quartet", 96, flute,
         {{67, 1.5}, {69, 0.5}, {71, 1}, {74, 1}, {72, 1}, {71, 1}, {69, 2},
          {67, 1}, {66, 1}, {67, 2}},
         {{43, 4}, {48, 4}, {50, 2}, {43, 2}}},
        {"Organ Steps", "CADENZO Ensemble", 120, organ,
         {{60, 0.5}, {62, 0.5}, {64, 0.5}, {65, 0.5}, {67, 1}, {67, 1},
          {69, 0.5}, {69, 0.5}, {69, 0.5}, {69, 0.5}, {67, 2},
          {65, 0.5}, {65, 0.5}, {64, 1}, {62, 1}, {60, 2}},
         {{36, 2}, {43, 2}, {41, 2}, {36, 2}, {41, 2}, {36, 2}}},
        {"Plucked Waltz", "Harmonic Strings", 150, pluck,
         {{69, 1}, {72, 1}, {76, 1}, {74, 2}, {72, 1}, {71, 1}, {74, 1}, {77, 1},
          {76, 2}, {72, 1}, {69, 3}},
         {{45, 3}, {50, 3}, {52, 3}, {45, 3}}},
        {"Evening Hum", "The Sine Quartet", 72, soft,
         {{64, 1}, {67, 1}, {71, 2}, {69, 1}, {67, 1}, {64, 2}},
         {{40, 4}, {45, 2}, {40, 2}}},
    };
    // clang-format on

    // Plain stdio: the page's build of this maker would carry iostream's 110 KB for two files.
    std::FILE* bin = std::fopen(binPath.c_str(), "wb");
    if (bin == nullptr) {
        std::fprintf(stderr, "make_demo_disc: cannot write %s\n", binPath.c_str());
        return 1;
    }
    // Collects the result of every write. Once it is false, the && in the later steps skips
    // further writes.
    bool written = true;
    std::string catalog12 = "501234567890";
    std::string cue;
    cue += "CATALOG " + catalog12 + eanCheck(catalog12) + "\n";
    cue += "TITLE \"CADENZO Demo Disc\"\nPERFORMER \"CADENZO\"\n";
    cue += "FILE \"" + binName + "\" BINARY\n";
    std::size_t at = 0;  // sectors written so far
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        char num[24];
        std::snprintf(num, sizeof num, "%02zu", i + 1);
        cue += std::string("  TRACK ") + num + " AUDIO\n";
        cue += std::string("    TITLE \"") + pieces[i].title + "\"\n";
        cue += std::string("    PERFORMER \"") + pieces[i].performer + "\"\n";
        if (i == 2) {
            // One second of silence stored in the image as this track's pregap.
            cue += "    INDEX 00 " + msf(at) + "\n";
            std::vector<std::uint8_t> gap(75 * 2352, 0);
            written = written && std::fwrite(gap.data(), 1, gap.size(), bin) == gap.size();
            // Moves INDEX 01 one second past INDEX 00, to where the music starts behind the gap.
            at += 75;
        }
        cue += "    INDEX 01 " + msf(at) + "\n";
        std::vector<std::uint8_t> audio = renderPiece(pieces[i]);
        written = written && std::fwrite(audio.data(), 1, audio.size(), bin) == audio.size();
        at += audio.size() / 2352;
    }
    // fclose stands first so that it runs even after a failed write. Its result counts too, since
    // buffered data may fail to reach the disk only now.
    written = std::fclose(bin) == 0 && written;
    std::FILE* out = std::fopen(cuePath.c_str(), "w");
    written = written && out != nullptr && std::fwrite(cue.data(), 1, cue.size(), out) == cue.size();
    if (out != nullptr) written = std::fclose(out) == 0 && written;
    if (!written) {
        std::fputs("make_demo_disc: write failed\n", stderr);
        return 1;
    }
    return 0;
}
