// SPDX-License-Identifier: GPL-3.0-or-later
// disc_test.cpp: reading discs and images: tracks, pregaps, catalog numbers, broken CUEs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/support/program.h"
#include "tests/trkplay/image.h"
#include "trkplay/src/disc.h"

using namespace trkplay;
using namespace trkplay::test;

namespace {

// Writes small CUE/BIN images into a temporary folder, opens them with Disc and compares the
// tracks, spans and bytes it gives with values worked out by hand. Most of the tests share the
// layout from mixed(), so its sector counts fix the numbers in their tables. Broken sheets and
// refused ranges are checked through the text of the Error they throw. The last test opens a disc
// named by a build macro instead, and looks at its structure and loudness.
class DiscTest : public ::testing::Test {
protected:
    support::TempDir temp;
    // Initialised from temp, so it must stay declared below it: members are built in the order of
    // declaration.
    std::string dir = temp.path().string();
};

// Audio 40, data 50, audio 30 with a 10-sector pregap, audio 20.
ImageLayout mixed() {
    ImageLayout s;
    s.catalog = "0724384260729";
    s.title = "Mixed";
    s.performer = "Band";
    s.tracks = {
        {true, 40, 0, "One", "A"}, {false, 50, 0, "", ""}, {true, 30, 10, "Three", "C"}, {true, 20, 0, "Four", ""}};
    return s;
}

TEST_F(DiscTest, ReadsTracksPregapTextAndCatalog) {
    Disc disc(writeImage(dir, "mixed", mixed()));
    const DiscInfo& d = disc.info();
    EXPECT_TRUE(d.image);
    ASSERT_EQ(d.tracks.size(), 4u);
    struct {
        int number;
        bool audio;
        std::int32_t lsn, end;
    } want[] = {{1, true, 0, 40}, {2, false, 40, 90}, {3, true, 100, 130}, {4, true, 130, 150}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.tracks[i].number, want[i].number);
        EXPECT_EQ(d.tracks[i].audio, want[i].audio);
        EXPECT_EQ(d.tracks[i].lsn, want[i].lsn);
        EXPECT_EQ(d.tracks[i].end, want[i].end) << "track " << want[i].number;
    }
    EXPECT_EQ(d.leadout, 150);
    EXPECT_EQ(d.title, "Mixed");
    EXPECT_EQ(d.performer, "Band");
    EXPECT_EQ(d.tracks[2].title, "Three");
    EXPECT_EQ(d.tracks[0].performer, "A");
    EXPECT_EQ(d.catalog.value_or(""), "0724384260729");
}

TEST_F(DiscTest, SpansSkipDataAndBridgePregaps) {
    Disc disc(writeImage(dir, "mixed", mixed()));
    struct {
        int first, last;
        // Tracks 3 and 4 touch at 130 and join into one span. From 1 to 4, the data track and the
        // pregap behind it (40 to 100) fall out, which leaves two.
        std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    } cases[] = {
        {1, 1, {{0, 40}}},
        {3, 3, {{100, 130}}},
        {3, 4, {{100, 150}}},
        {1, 4, {{0, 40}, {100, 150}}},
        {1, 3, {{0, 40}, {100, 130}}},
    };
    for (const auto& c : cases) {
        auto spans = playSpans(disc.info(), c.first, c.last);
        std::vector<std::pair<std::int32_t, std::int32_t>> got;
        for (const Span& s : spans) got.emplace_back(s.begin, s.end);
        EXPECT_EQ(got, c.spans) << c.first << ".." << c.last;
    }
}

TEST_F(DiscTest, PregapOfTheNextTrackEndsATrack) {
    // Track 2's pregap (INDEX 00) belongs to track 2, not to the end of track 1.
    ImageLayout s;
    s.tracks = {{true, 40, 0, "", ""}, {true, 30, 15, "", ""}};
    Disc disc(writeImage(dir, "gap", s));
    EXPECT_EQ(disc.info().tracks[0].end, 40);
    EXPECT_EQ(disc.info().tracks[1].lsn, 55);
    // Between two audio tracks the gap is played: one span runs from 0 through the gap at 40 to 55
    // and on to 55 + 30 = 85.
    auto all = playSpans(disc.info(), 1, 2);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].begin, 0);
    EXPECT_EQ(all[0].end, 85);
}

TEST_F(DiscTest, ReadsTheBinBytes) {
    Disc disc(writeImage(dir, "mixed", mixed()));
    std::vector<std::uint8_t> buf(3 * SECTOR_BYTES);
    // The image stores its pregap, so disc sector 101 is also sector 101 of the BIN and imageBytes
    // can be asked for the same range.
    disc.read(101, 3, buf.data());
    EXPECT_EQ(buf, imageBytes(101, 104));
}

TEST_F(DiscTest, RangeChecks) {
    Disc disc(writeImage(dir, "mixed", mixed()));
    EXPECT_NO_THROW(checkRange(disc.info(), 1, 4));
    // A data track is refused as the first of a range, while 1 to 4 above passes with data in the
    // middle. For 1 to 9 the message names the missing end.
    struct {
        int first, last;
        const char* why;
    } bad[] = {{2, 2, "track 2 is a data track"}, {5, 5, "no track 5"}, {1, 9, "no track 9"}, {2, 3, "data track"}};
    for (const auto& b : bad) {
        try {
            checkRange(disc.info(), b.first, b.last);
            ADD_FAILURE() << b.why;
        } catch (const Error& e) {
            EXPECT_TRUE(e.usage);
            EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
        }
    }
}

TEST_F(DiscTest, NoCatalogNoText) {
    ImageLayout s;
    s.tracks = {{true, 10, 0, "", ""}};
    Disc disc(writeImage(dir, "bare", s));
    EXPECT_FALSE(disc.info().catalog.has_value());
    EXPECT_EQ(disc.info().title, "");
    EXPECT_EQ(disc.info().tracks[0].title, "");
}

TEST_F(DiscTest, BrokenImagesSayWhatIsWrong) {
    ImageLayout s;
    s.tracks = {{true, 10, 0, "", ""}};
    std::string nobin = writeImage(dir, "nobin", s);
    // The sheet stays valid; just the file it names is gone.
    std::remove((dir + "/nobin.bin").c_str());
    std::ofstream(dir + "/broken.cue") << "this is not\na cue sheet\n";
    // With a BIN present, the failure can come only from the sheet's text.
    std::ofstream(dir + "/broken.bin") << std::string(2352, 'x');
    struct {
        std::string path;
        const char* why;
    } cases[] = {
        {nobin, "nobin.cue:1: FILE \"nobin.bin\": no such file"},
        {dir + "/broken.cue", "broken.cue:1: this: not a CUE sheet command"},
        {dir + "/absent.cue", "No such file"},
    };
    for (const auto& c : cases) {
        try {
            Disc d(c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

// The disc the build makes for the front end.
TEST(DemoDisc, FiveDistinctTracksWithPregapCatalogAndText) {
    Disc disc(TRKPLAY_DEMO_CUE);
    const DiscInfo& d = disc.info();
    ASSERT_EQ(d.tracks.size(), 5u);
    ASSERT_TRUE(d.catalog.has_value());
    const std::string& c = *d.catalog;
    int sum = 0;
    // Weights 1 and 3 alternate over twelve digits. For 0724384260729 the sum is 91, so the check
    // digit is 10 - 1 = 9; the outer remainder turns 10 into 0.
    for (std::size_t i = 0; i < 12; ++i) sum += (c[i] - '0') * (i % 2 ? 3 : 1);
    EXPECT_EQ(c[12] - '0', (10 - sum % 10) % 10) << "EAN-13 check digit of " << c;
    EXPECT_FALSE(d.title.empty());
    int pregaps = 0;
    std::vector<std::vector<std::uint8_t>> openings;
    for (std::size_t i = 0; i < d.tracks.size(); ++i) {
        const Track& t = d.tracks[i];
        EXPECT_TRUE(t.audio);
        EXPECT_FALSE(t.title.empty());
        EXPECT_FALSE(t.performer.empty());
        // Three seconds is 225 sectors, which leaves room for the read below, ending 37 + 75 = 112
        // sectors in.
        EXPECT_GE(t.length(), 3 * FRAMES_PER_SECOND);
        EXPECT_LE(t.length(), 15 * FRAMES_PER_SECOND);
        if (i > 0 && d.tracks[i - 1].end < t.lsn) ++pregaps;
        // A second of each track, from half a second in: not silent, not clipped flat.
        std::vector<std::uint8_t> buf(75 * SECTOR_BYTES);
        disc.read(t.lsn + 37, 75, buf.data());
        int peak = 0;
        for (std::size_t k = 0; k + 1 < buf.size(); k += 2) {
            // Low byte first; the cast brings back the sign, so 00 80 becomes -32768. Held in an
            // int, its absolute value 32768 still fits.
            int v = static_cast<std::int16_t>(buf[k] | buf[k + 1] << 8);
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 3000) << "track " << t.number << " is (nearly) silent";
        EXPECT_LT(peak, 32767) << "track " << t.number << " clips";
        openings.push_back(buf);
    }
    EXPECT_EQ(pregaps, 1);
    for (std::size_t i = 0; i < openings.size(); ++i)
        for (std::size_t j = i + 1; j < openings.size(); ++j) EXPECT_NE(openings[i], openings[j]);
}

}  // namespace
