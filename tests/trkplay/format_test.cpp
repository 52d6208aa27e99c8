// SPDX-License-Identifier: GPL-3.0-or-later
// format_test.cpp: the text trkplay prints: times, plain ASCII, wrapping, the index.
#include <gtest/gtest.h>

#include "trkplay/src/format.h"

using namespace trkplay;

namespace {

// Checks the text helpers on fixed input: frame counts to times, text to ASCII, wrapping, and the
// lines of the index and the catalog number. The index and catalog tests share sampleDisc(), whose
// awkward titles and round track lengths make the expected lines easy to work out. Lines are
// tested both cut to COLUMNS and whole.
TEST(Format, Times) {
    struct {
        std::int32_t frames;
        const char* msf;
        // The frames, 75 to a second, are dropped and not rounded: 74 frames are still 00:00. A
        // negative count prints as zero.
        const char* mmss;
    } cases[] = {
        {0, "00:00:00", "00:00"},
        {150, "00:02:00", "00:02"},
        {74, "00:00:74", "00:00"},
        {75 * 60 + 1, "01:00:01", "01:00"},
        {75 * 60 * 79 + 75 * 59 + 74, "79:59:74", "79:59"},
        {-5, "00:00:00", "00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(msf(c.frames), c.msf);
        EXPECT_EQ(mmss(c.frames), c.mmss);
    }
}

TEST(Format, AsciiOnly) {
    // One '?' stands for a whole character, whether it takes two bytes or three.
    EXPECT_EQ(ascii("Caf\xc3\xa9 \xe2\x99\xab"), "Caf? ?");
    // Escape and tab are replaced too, so a title cannot send control sequences to the terminal.
    EXPECT_EQ(ascii("a\x1b[31mb\tc"), "a?[31mb?c");
    EXPECT_EQ(ascii("plain"), "plain");
}

TEST(Format, WrapKeepsEveryWordWithinWidth) {
    std::string s = "trkplay: no CD drive found; set TRKPLAY_DEVICE to a drive (/dev/sr0) or a .cue image";
    auto lines = wrap(s, 40);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 40u);
        joined += (joined.empty() ? "" : " ") + l;
    }
    // Joining the lines with single spaces gives the text back, so no word was lost, split or
    // moved.
    EXPECT_EQ(joined, s);
    // A word with no space to break at is cut at the width, here into 80 and 20.
    auto hard = wrap(std::string(100, 'x'), 80);
    ASSERT_EQ(hard.size(), 2u);
    EXPECT_EQ(hard[0].size(), 80u);
}

Track track(int number, bool audio, std::int32_t lsn, std::int32_t end, const std::string& title,
            const std::string& performer) {
    Track t;
    t.number = number;
    t.audio = audio;
    // Equal values mean the track has no pregap.
    t.lsn = t.pregap = lsn;
    t.end = end;
    t.title = title;
    t.performer = performer;
    return t;
}

DiscInfo sampleDisc() {
    DiscInfo d;
    d.device = "/dev/sr0";
    d.title = "An Album With A Title So Long That It Cannot Possibly Fit On One Line Of The Screen";
    d.performer = "Somebody";
    d.tracks.push_back(track(1, true, 0, 1000, std::string(120, 'T'), "P"));
    d.tracks.push_back(track(2, false, 1000, 5000, "", ""));
    d.tracks.push_back(track(3, true, 5000, 9000, "", "Only Performer"));
    d.leadout = 9000;
    return d;
}

TEST(Format, IndexLinesFitAndSayWhatPlays) {
    DiscInfo d = sampleDisc();
    auto lines = indexLines(d, NowPlaying{3, 75 * 12 + 3, false, false, false, {}});
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), COLUMNS) << l;
        for (char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << l;
    }
    auto has = [&](const std::string& s) {
        for (const auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    };
    // Starts count from two seconds before sector 0: 1000 + 150 = 1150 frames is 00:15:25. Lengths
    // do not: 1000 frames is 13 seconds.
    EXPECT_TRUE(has("    1  audio  00:02:00  00:13   TTTT"));
    EXPECT_TRUE(has("    2  data   00:15:25  00:53"));
    EXPECT_TRUE(has("    3  audio  01:08:50  00:53   Only Performer"));
    EXPECT_TRUE(has("Total time 02:00, 3 tracks (2 audio)"));
    EXPECT_TRUE(has("Now playing: track 3, 00:12 into it"));
    EXPECT_EQ(indexLines(d, std::nullopt).back(), "Nothing is playing.");
    d.device = "/" + std::string(100, 'd') + "/my-disc.cue";
    std::string first = indexLines(d, std::nullopt).front();
    EXPECT_EQ(first.size(), COLUMNS);
    // A long path loses its beginning, so the file's name stays readable.
    EXPECT_EQ(first.substr(first.size() - 12), "/my-disc.cue");
    // Into a file or a pipe nothing is cut.
    const auto whole = indexLines(d, std::nullopt, WHOLE_LINES);
    EXPECT_EQ(whole.front(), "Disc: " + d.device);
    EXPECT_EQ(whole[1], "Title: " + d.title + " / Somebody");
    EXPECT_EQ(whole[3], "    1  audio  00:02:00  00:13   " + std::string(120, 'T') + " / P");
}

TEST(Format, CatalogLine) {
    DiscInfo d = sampleDisc();
    EXPECT_EQ(upcLine(d), "This disc has no catalog number (UPC/EAN).");
    d.catalog = "0724384260729";
    EXPECT_EQ(upcLine(d), "Catalog number (UPC/EAN): 0724384260729");
}

}  // namespace
