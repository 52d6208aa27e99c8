// trkplay_core_test.cpp: the freestanding command-line reading, range check and time
// formats that TRKPLAY.COM uses say exactly what the Linux trkplay says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trkplay/src/args.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/format.h"
#include "trkplay/core/timecode.h"
#include "trkplay/core/words.h"

namespace {

using Line = std::vector<std::string_view>;

const std::vector<Line> COMMAND_LINES = {
    {"index"}, {"upc"}, {"stop"}, {"all"}, {"4"}, {"2", "7"}, {"07", "012"}, {"--analog", "3"},
    {}, {"--help"}, {"--version", "junk"}, {"-x"}, {"-3"}, {"+3"}, {"index", "2"}, {"all", "x"},
    {"foo"}, {"0"}, {"000"}, {"100"}, {"0099"}, {"3x"}, {"5", "2"}, {"1", "2", "3"}, {"2", "x"},
};

TEST(TrkplayCore, ReadsEveryCommandLineAsTheLinuxTrkplayDoes) {
    for (const Line& line : COMMAND_LINES) {
        std::string shown;
        for (auto w : line) shown += std::string(w) + " ";
        const trkplay::ParseResult linux = trkplay::parseArgs(line);
        const trkplay::core::ReadWords dos = trkplay::core::readWords(line.data(), static_cast<int>(line.size()));
        EXPECT_EQ(dos.ok, linux.ok) << shown;
        EXPECT_EQ(std::string(dos.error.view()), linux.error) << shown;
        if (!linux.ok) continue;
        EXPECT_EQ(static_cast<int>(dos.words.command), static_cast<int>(linux.args.command)) << shown;
        EXPECT_EQ(dos.words.first, linux.args.first) << shown;
        EXPECT_EQ(dos.words.last, linux.args.last) << shown;
        EXPECT_EQ(dos.words.analog, linux.args.analog) << shown;
    }
}

TEST(TrkplayCore, ChecksTrackRangesAsTheLinuxTrkplayDoes) {
    trkplay::DiscInfo disc;
    const std::vector<trkplay::core::TrackKind> kinds = {{1, true}, {2, false}, {3, true}, {4, true}};
    for (const auto& k : kinds) {
        trkplay::Track t;
        t.number = k.number;
        t.audio = k.audio;
        disc.tracks.push_back(t);
    }
    for (int first = 0; first <= 5; ++first) {
        for (int last = first; last <= 6; ++last) {
            std::string linuxError;
            bool linuxUsage = false;
            try {
                trkplay::checkRange(disc, first, last);
            } catch (const trkplay::Error& e) {
                linuxError = e.what();
                linuxUsage = e.usage;
            }
            const auto dos = trkplay::core::checkRange(kinds.data(), static_cast<int>(kinds.size()), first, last);
            EXPECT_EQ(dos.ok, linuxError.empty()) << first << " " << last;
            EXPECT_EQ(std::string(dos.error.view()), linuxError) << first << " " << last;
            EXPECT_EQ(dos.usage, linuxUsage) << first << " " << last;
        }
    }
    trkplay::DiscInfo empty;
    std::string linuxError;
    try {
        trkplay::checkRange(empty, 1, 1);
    } catch (const trkplay::Error& e) {
        linuxError = e.what();
    }
    EXPECT_EQ(std::string(trkplay::core::checkRange(nullptr, 0, 1, 1).error.view()), linuxError);
}

TEST(TrkplayCore, FormatsTimesAsTheLinuxTrkplayDoes) {
    for (const std::int32_t frames : {-5, 0, 1, 74, 75, 149, 150, 4499, 4500, 3094, 269999, 449999, 7500000}) {
        EXPECT_EQ(std::string(trkplay::core::msf(frames).view()), trkplay::msf(frames)) << frames;
        EXPECT_EQ(std::string(trkplay::core::mmss(frames).view()), trkplay::mmss(frames)) << frames;
    }
}

TEST(TrkplayCore, WrapsMessagesAsTheLinuxTrkplayDoes) {
    const std::string long_message =
        "trkplay: no disc in D:, or it has no tracks; insert one and then try once more, or another drive's letter";
    std::vector<std::string> dos;
    trkplay::core::wrapLines(long_message, trkplay::COLUMNS, [&](std::string_view l) { dos.emplace_back(l); });
    EXPECT_EQ(dos, trkplay::wrap(long_message, trkplay::COLUMNS));
    std::vector<std::string> unbroken;
    const std::string word(100, 'x');
    trkplay::core::wrapLines(word, trkplay::COLUMNS, [&](std::string_view l) { unbroken.emplace_back(l); });
    EXPECT_EQ(unbroken, trkplay::wrap(word, trkplay::COLUMNS));
}

}  // namespace
