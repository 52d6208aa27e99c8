// SPDX-License-Identifier: GPL-3.0-or-later
// trkplay_core_test.cpp: the freestanding command-line reading, range check and time
// formats that TRKPLAY.COM uses say exactly what the Linux trkplay says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trkplay/core/timecode.h"
#include "trkplay/core/words.h"
#include "trkplay/src/args.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/format.h"

namespace {

// Runs the same inputs through the freestanding core and the Linux trkplay and fails where their
// answers differ. Command lines come from a table with fixed expected texts, and a line the core
// accepts goes on to the Linux parser as well. The other tests hold no fixed answers: what the
// Linux side gives for ranges, times and wrapped lines is the expected value. The tests share only
// constant tables, so their order does not matter.
struct CommandLine {
    std::vector<std::string> words;
    const char* error;  // empty: read
    // Rows that expect an error leave these defaults, because the test moves on before comparing
    // them.
    trkplay::core::Command command = trkplay::core::Command::Help;
    int first = 0, last = 0;
    bool analog = false;
};

using trkplay::core::Command;
// Sixty digits are far more than a 64-bit integer holds, so the right refusal cannot rest on a
// plain conversion; the expected message also cuts the word short.
const std::string SEVENS(60, '7');
const std::string DASH_QS = "-" + std::string(50, 'q');

// Both trkplays read their command lines through the core, so these are the words of each.
const std::vector<CommandLine> COMMAND_LINES = {
    {{"index"}, "", Command::Index},
    {{"upc"}, "", Command::Upc},
    {{"stop"}, "", Command::Stop},
    {{"all"}, "", Command::All},
    {{"4"}, "", Command::Play, 4, 4},
    {{"2", "7"}, "", Command::Play, 2, 7},
    {{"07", "012"}, "", Command::Play, 7, 12},
    {{"0099"}, "", Command::Play, 99, 99},
    {{"--analog", "3"}, "", Command::Play, 3, 3, true},
    {{"--help"}, "", Command::Help},
    {{"-h", "index"}, "", Command::Help},
    {{"--version", "junk"}, "", Command::Version},
    {{"--", "3"}, "", Command::Play, 3, 3},
    {{"--an", "3"}, "", Command::Play, 3, 3, true},
    {{"--", "-h"}, "'-h' is not a track number"},
    {{}, "no command given"},
    {{"-x"}, "unknown option '-x'"},
    {{DASH_QS}, "unknown option '-qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...'"},
    {{"-3"}, "'-3' is not a track number"},
    {{"+3"}, "'+3' is not a track number"},
    {{"3x"}, "'3x' is not a track number"},
    {{"2", "x"}, "'x' is not a track number"},
    {{"index", "2"}, "'index' takes no further arguments, got '2'"},
    {{"all", "x"}, "'all' takes no further arguments, got 'x'"},
    {{"foo"}, "unknown command 'foo'"},
    {{"0"}, "there is no track 0 (tracks start at 1)"},
    {{"000"}, "there is no track 0 (tracks start at 1)"},
    {{"100"}, "there is no track 100 (a CD has at most 99)"},
    {{SEVENS}, "there is no track 7777777777777777777777777777777777777777... (a CD has at most 99)"},
    {{"5", "2"}, "first track 5 comes after last track 2"},
    {{"1", "2", "3"}, "too many arguments: give one track, or a first and a last track"},
    {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
     "too many arguments: give one track, or a first and a last track"},
};

TEST(TrkplayCore, ReadsEveryCommandLine) {
    for (const CommandLine& line : COMMAND_LINES) {
        std::string shown;
        for (const auto& w : line.words) shown += w + " ";
        const std::vector<std::string_view> views(line.words.begin(), line.words.end());
        const trkplay::core::ReadWords read = trkplay::core::readWords(views.data(), static_cast<int>(views.size()));
        EXPECT_EQ(std::string(read.error.view()), line.error) << shown;
        EXPECT_EQ(read.ok, std::string(line.error).empty()) << shown;
        // A refused line stops here, so the Linux parser is compared on accepted lines alone, and
        // there only by ok and command.
        if (!read.ok) continue;
        EXPECT_EQ(read.words.command, line.command) << shown;
        EXPECT_EQ(read.words.first, line.first) << shown;
        EXPECT_EQ(read.words.last, line.last) << shown;
        EXPECT_EQ(read.words.analog, line.analog) << shown;
        // And the Linux trkplay takes it so.
        const trkplay::ParseResult linux = trkplay::parseArgs(views);
        EXPECT_TRUE(linux.ok) << shown;
        // Compared as numbers, so both sides must give each command the same value.
        EXPECT_EQ(static_cast<int>(linux.args.command), static_cast<int>(line.command)) << shown;
    }
}

// Sweeps 27 ranges over a disc of tracks 1 to 4 whose track 2 is not audio, reaching below the
// first track, past the last and across the data track.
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
        // Starting at first leaves reversed ranges out; the command-line table covers those with 5
        // and 2.
        for (int last = first; last <= 6; ++last) {
            // Fresh for each range: when the Linux check does not throw, the empty text and false
            // are what the core must return.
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
    // The core's form of an empty disc is a null table with a count of 0. Only the message is
    // compared here, not the usage flag.
    EXPECT_EQ(std::string(trkplay::core::checkRange(nullptr, 0, 1, 1).error.view()), linuxError);
}

// A CD has 75 frames to the second, so 74 and 75 lie either side of a second, 4499 and 4500 either
// side of a minute, and 449999 is 99:59:74. The negative count and 7500000, over 1666 minutes, lie
// outside two-digit times.
TEST(TrkplayCore, FormatsTimesAsTheLinuxTrkplayDoes) {
    for (const std::int32_t frames : {-5, 0, 1, 74, 75, 149, 150, 4499, 4500, 3094, 269999, 449999, 7500000}) {
        EXPECT_EQ(std::string(trkplay::core::msf(frames).view()), trkplay::msf(frames)) << frames;
        EXPECT_EQ(std::string(trkplay::core::mmss(frames).view()), trkplay::mmss(frames)) << frames;
    }
}

TEST(TrkplayCore, WrapsMessagesAsTheLinuxTrkplayDoes) {
    const std::string longMessage =
        "trkplay: no disc in D:, or it has no tracks; insert one and then try once more, or another drive's letter";
    std::vector<std::string> dos;
    trkplay::core::wrapLines(longMessage, trkplay::COLUMNS, [&](std::string_view l) { dos.emplace_back(l); });
    EXPECT_EQ(dos, trkplay::wrap(longMessage, trkplay::COLUMNS));
    std::vector<std::string> unbroken;
    // With no space to break at, this pins what both do with a word that may be wider than the
    // line.
    const std::string word(100, 'x');
    trkplay::core::wrapLines(word, trkplay::COLUMNS, [&](std::string_view l) { unbroken.emplace_back(l); });
    EXPECT_EQ(unbroken, trkplay::wrap(word, trkplay::COLUMNS));
}

}  // namespace
