// SPDX-License-Identifier: GPL-3.0-or-later
// layout_test.cpp: the disc's layout held against a plain model of the disc a random sheet
// describes: stored gaps, PREGAP and POSTGAP silence, and indexes 02 to 99 inside tracks.
#include "trkplay/src/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "trkplay/src/cue.h"

namespace {

struct ModelTrack {
    bool audio = true;
    int gap = 0;              // stored before INDEX 01 (INDEX 00)
    int pregap = 0;           // PREGAP: silence before INDEX 01
    int sectors = 1;          // INDEX 01 to the end of its data
    int postgap = 0;          // POSTGAP: silence after it
    std::vector<int> points;  // INDEX 02 on, sectors after INDEX 01
    // What the disc is, worked out as the sheet is written.
    std::int32_t start = 0, pregapStart = 0, end = 0;
};

std::string msf(int s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 4500, s / 75 % 60, s % 75);
    return buf;
}

struct Model {
    std::vector<ModelTrack> tracks;
    bool filePerTrack = false;
    std::string sheet;
    std::vector<trkplay::LayoutFile> files;
    std::int32_t leadout = 0;
};

Model randomDisc(std::mt19937& random) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Model m;
    m.filePerTrack = pick(0, 1) == 1;
    m.tracks.resize(static_cast<std::size_t>(pick(1, 8)));
    for (std::size_t t = 0; t < m.tracks.size(); ++t) {
        ModelTrack& k = m.tracks[t];
        k.audio = pick(0, 5) != 0;
        k.gap = pick(0, 2) == 0 ? pick(1, 150) : 0;
        k.pregap = pick(0, 3) == 0 ? pick(1, 80) : 0;
        k.sectors = pick(1, 400);
        k.postgap = pick(0, 3) == 0 ? pick(1, 80) : 0;
        const int later = pick(0, 2) == 0 ? 0 : pick(0, 1) == 0 ? pick(1, 3) : pick(1, 98);
        for (int i = 0; i < later; ++i) k.points.push_back(pick(0, k.sectors - 1));
        std::sort(k.points.begin(), k.points.end());
    }
    // The sheet, and the disc as a player meets it: a stored gap, then the PREGAP's silence,
    // then the track from INDEX 01, then its POSTGAP's silence.
    std::int32_t disc = 0, frame = 0;  // frame: into the current file
    std::uint64_t bytes = 0;
    auto closeFile = [&](const std::string& name) {
        if (!m.files.empty() || bytes > 0) m.files.push_back({bytes, false, name});
        bytes = 0;
        frame = 0;
    };
    if (!m.filePerTrack) m.sheet += "FILE \"disc.bin\" BINARY\n";
    for (std::size_t t = 0; t < m.tracks.size(); ++t) {
        ModelTrack& k = m.tracks[t];
        const int sectorBytes = k.audio ? 2352 : 2048;
        char head[64];
        std::snprintf(head, sizeof head, "  TRACK %02zu %s\n", t + 1, k.audio ? "AUDIO" : "MODE1/2048");
        if (m.filePerTrack) {
            if (t > 0) closeFile("track" + std::to_string(t) + ".bin");
            m.sheet += "FILE \"track" + std::to_string(t + 1) + ".bin\" BINARY\n";
        }
        m.sheet += head;
        if (k.pregap > 0) m.sheet += "    PREGAP " + msf(k.pregap) + "\n";
        k.pregapStart = disc;
        if (k.gap > 0) m.sheet += "    INDEX 00 " + msf(frame) + "\n";
        frame += k.gap;
        disc += k.gap + k.pregap;
        k.start = disc;
        if (k.gap == 0) k.pregapStart = disc - k.pregap;
        m.sheet += "    INDEX 01 " + msf(frame) + "\n";
        for (std::size_t i = 0; i < k.points.size(); ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "    INDEX %02zu %s\n", i + 2, msf(frame + k.points[i]).c_str());
            m.sheet += line;
        }
        if (k.postgap > 0) m.sheet += "    POSTGAP " + msf(k.postgap) + "\n";
        frame += k.sectors;
        disc += k.sectors + k.postgap;
        bytes += static_cast<std::uint64_t>(k.gap + k.sectors) * static_cast<std::uint64_t>(sectorBytes);
    }
    m.files.push_back({bytes, false, m.filePerTrack ? "track" + std::to_string(m.tracks.size()) + ".bin" : "disc.bin"});
    m.leadout = disc;
    for (std::size_t t = 0; t < m.tracks.size(); ++t)
        m.tracks[t].end = t + 1 < m.tracks.size() ? m.tracks[t + 1].pregapStart : m.leadout;
    return m;
}

TEST(SheetLayout, RandomSheetsLieWhereAPlainModelPutsThem) {
    std::mt19937 random(20261225);
    int withLaterIndexes = 0;
    for (int round = 0; round < 3000; ++round) {
        const Model m = randomDisc(random);
        SCOPED_TRACE("sheet " + std::to_string(round) + ":\n" + m.sheet);
        const trkplay::ParsedSheet parsed = trkplay::parseCueSheet(m.sheet);
        ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->what;
        const trkplay::SheetLayout layout = trkplay::layOutSheet(parsed.sheet, m.files);
        ASSERT_EQ(layout.error, "");
        const trkplay::DiscInfo& disc = layout.disc;
        EXPECT_EQ(disc.problem, "");
        EXPECT_EQ(disc.leadout, m.leadout);
        ASSERT_EQ(disc.tracks.size(), m.tracks.size());
        bool later = false;
        for (std::size_t t = 0; t < m.tracks.size(); ++t) {
            const ModelTrack& k = m.tracks[t];
            const trkplay::Track& got = disc.tracks[t];
            later = later || !k.points.empty();
            EXPECT_EQ(got.lsn, k.start) << "track " << t + 1;
            EXPECT_EQ(got.end, k.end) << "track " << t + 1;
            EXPECT_EQ(got.pregap, k.pregapStart) << "track " << t + 1;
            EXPECT_TRUE(got.readable) << "track " << t + 1;
            // Playing the one track starts at its INDEX 01.
            const auto spans = trkplay::playSpans(disc, got.number, got.number);
            if (!k.audio) continue;
            ASSERT_EQ(spans.size(), 1u) << "track " << t + 1;
            EXPECT_EQ(spans[0].begin, k.start) << "track " << t + 1;
            EXPECT_EQ(spans[0].end, k.end) << "track " << t + 1;
        }
        withLaterIndexes += later ? 1 : 0;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(withLaterIndexes, 1000);  // the model met many sheets with INDEX 02 and later
}

}  // namespace
