// SPDX-License-Identifier: GPL-3.0-or-later
// menu_test.cpp: the real CADENZO.COM and TRKPLAY.COM in DOSBox with the demo disc in its
// CD drive: the menu, driven by keys placed in the BIOS buffer, runs TRKPLAY through the
// command interpreter and directly; the drive plays and stops; failures and old DOS
// versions are reported as on a PC.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/dos/dosbox.h"
#include "tests/support/program.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Key words for KEYS.COM: scan code and character code.
constexpr const char* X = "2D78";
constexpr const char* ENTER = "1C0D";
constexpr const char* SPACE = "3920";
constexpr const char* ESCAPE = "011B";
std::string digit(char d) {
    static const char* const SCANS[] = {"0B", "02", "03", "04", "05", "06", "07", "08", "09", "0A"};
    return std::string(SCANS[d - '0']) + "3" + d;
}

// A drive C: with the programs, the demo disc without its catalog number (DOSBox cannot
// take one), and DOSBox run over the commands to their EXIT.
class DosPc {
public:
    explicit DosPc(bool withCadenzoFolder = true) {
        fs::create_directories(c() / "BIN");
        fs::copy_file(CADENZO_COM, c() / "CADENZO.COM");
        fs::copy_file(CADENZO_TEST_COM, c() / "CADENZOT.COM");
        fs::copy_file(KEYS_COM, c() / "KEYS.COM");
        fs::copy_file(TRKPLAY_COM, c() / "BIN" / "TRKPLAY.COM");
        if (withCadenzoFolder) fs::create_directory(c() / "CADENZO");
        std::ifstream in(DEMO_CUE);
        std::ofstream out(dir_ / "demo.cue");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("CATALOG", 0) != 0) out << line << "\n";
        fs::create_symlink(fs::path(DEMO_CUE).replace_extension(".bin"), dir_ / "cadenzo-demo.bin");
    }

    fs::path c() const { return dir_ / "c"; }

    // Runs the commands; false (with DOSBox's log) when DOSBox did not get to the end.
    ::testing::AssertionResult run(std::vector<std::string> commands) {
        dosbox::Setup setup;
        setup.driveC = c();
        setup.cdImage = dir_ / "demo.cue";
        commands.insert(commands.begin(), "set PATH=Z:\\;C:\\BIN");
        commands.push_back("exit");
        setup.commands = commands;
        dosbox::Session box(setup);
        if (!box.started()) return ::testing::AssertionFailure() << "DOSBox did not start";
        if (!box.waitForExit(90s)) return ::testing::AssertionFailure() << "DOSBox did not finish:\n" << box.log();
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> lines(const std::string& name) const { return dosbox::dosLines(c() / name); }

private:
    support::TempDir dir_;
};

support::RunOptions demoDisc() {
    support::RunOptions options;
    options.environment = {{"TRKPLAY_DEVICE", DEMO_CUE}};
    return options;
}

std::string keys(std::initializer_list<std::string> words) {
    std::string line = "C:\\KEYS";
    for (const auto& w : words) line += " " + w;
    return line;
}

// Track number and start of each track line of "trkplay index".
std::vector<std::pair<int, std::string>> trackStarts(const std::vector<std::string>& lines) {
    static const std::regex TRACK(R"(^\s+(\d+)\s+(audio|data)\s+(\d\d:\d\d:\d\d)\s.*)");
    std::vector<std::pair<int, std::string>> starts;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, TRACK)) starts.emplace_back(std::stoi(m[1]), m[3]);
    }
    return starts;
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(DosMenu, TrackListingRunsTrkplayIndexWithTheLinuxTrkplaysTrackStarts) {
    DosPc pc;
    ASSERT_TRUE(pc.run({keys({X, digit('1'), ENTER, SPACE, ESCAPE}), "C:\\CADENZO.COM > C:\\INDEX.TXT"}));
    const auto dosLines = pc.lines("INDEX.TXT");
    ASSERT_TRUE(contains(dosLines, "Disc: drive D:")) << "no listing from the menu's trkplay index";

    const support::Result linux = support::run(TRKPLAY_LINUX, {"index"}, demoDisc());
    ASSERT_EQ(linux.exitStatus, 0) << linux.err;
    std::vector<std::string> linuxLines;
    std::istringstream in(linux.out);
    for (std::string line; std::getline(in, line);) linuxLines.push_back(line);
    const auto dosStarts = trackStarts(dosLines);
    EXPECT_EQ(dosStarts.size(), 5u);
    EXPECT_EQ(dosStarts, trackStarts(linuxLines));
    // The total and the track count agree too; lengths may not: MSCDEX gives no pregaps.
    EXPECT_TRUE(contains(dosLines, "Total time 00:39, 5 tracks (5 audio)"));
    EXPECT_TRUE(contains(linuxLines, "Total time 00:39, 5 tracks (5 audio)"));
}

TEST(DosMenu, PlayingTheWholeDiscLeavesTheDrivePlayingAndStopLeavesItQuiet) {
    DosPc pc;
    // clang-format off
    ASSERT_TRUE(pc.run({
        keys({X, digit('5'), ENTER, SPACE, ESCAPE}), "C:\\CADENZO.COM > C:\\PLAY.TXT",
        "C:\\BIN\\TRKPLAY index > C:\\PLAYING.TXT",
        keys({X, digit('2'), ENTER, ESCAPE}), "C:\\CADENZO.COM > C:\\STOP.TXT",
        "C:\\BIN\\TRKPLAY index > C:\\STOPPED.TXT",
    }));
    // clang-format on
    EXPECT_EQ(pc.lines("PLAY.TXT"), std::vector<std::string>{"Playing tracks 1 to 5 (00:39) on the drive."});
    EXPECT_TRUE(contains(pc.lines("PLAYING.TXT"), "Now playing: track 1, ")) << "MSCDEX is not playing after 'all'";
    EXPECT_EQ(pc.lines("STOP.TXT"), std::vector<std::string>{"Stopped."});
    EXPECT_TRUE(contains(pc.lines("STOPPED.TXT"), "Nothing is playing."));
}

TEST(DosMenu, TrackRangeWordsReachTrkplayFoundOnPathAndNoInterpreterReadsThem) {
    DosPc pc;
    const std::string two = digit('2'), four = digit('4');
    // "2   4" plays a range; "2 >X" gives trkplay the word ">X" (an error), and no file X.
    ASSERT_TRUE(pc.run({
        keys({X, digit('4'), ENTER, two, SPACE, SPACE, SPACE, four, ENTER, SPACE, ESCAPE}),
        "C:\\CADENZO.COM > C:\\RANGE.TXT",
        keys({X, digit('3'), ENTER, two, SPACE, "343E", "2D58", ENTER, SPACE, ESCAPE}),
        "C:\\CADENZO.COM > C:\\REDIR.TXT",
    }));
    EXPECT_EQ(pc.lines("RANGE.TXT"), std::vector<std::string>{"Playing tracks 2 to 4 (00:22) on the drive."});
    EXPECT_TRUE(pc.lines("REDIR.TXT").empty()) << "trkplay played although '>X' is no track";
    EXPECT_FALSE(fs::exists(pc.c() / "X"));
}

TEST(DosMenu, TrkplayInTheCurrentDirectoryComesBeforePathAndABatchFileRunsThroughTheInterpreter) {
    DosPc pc;
    // C:\\TRKPLAY.BAT (current directory) against C:\\BIN\\TRKPLAY.COM (on PATH).
    std::ofstream(pc.c() / "TRKPLAY.BAT") << "@ECHO batch %1 %2> C:\\BATCH.TXT\r\n";
    ASSERT_TRUE(pc.run({keys({X, digit('4'), ENTER, digit('2'), SPACE, digit('4'), ENTER, SPACE, ESCAPE}),
                        "C:\\CADENZO.COM > C:\\RANGE.TXT"}));
    EXPECT_EQ(pc.lines("BATCH.TXT"), std::vector<std::string>{"batch 2 4"});
    EXPECT_TRUE(pc.lines("RANGE.TXT").empty()) << "TRKPLAY.COM on PATH ran instead";
}

TEST(DosMenu, MissingFolderStopsWithPathNotFoundAtTheCallsRealAddress) {
    DosPc pc(false);
    ASSERT_TRUE(pc.run({keys({X, digit('1'), ENTER}), "C:\\CADENZO.COM > C:\\FAIL.TXT"}));
    const auto lines = pc.lines("FAIL.TXT");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    static const std::regex REPORT(R"(Path not found in module TEST     at address ([0-9A-F]{4}):([0-9A-F]{4}))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, REPORT)) << lines[1];
    const unsigned offset = std::stoul(m[2], nullptr, 16);
    // At that offset of the image (loaded at 100h) stands a near call to changeDirectory.
    std::ifstream image(CADENZO_COM, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(image)), {});
    ASSERT_GT(offset, 0x100u);
    const std::size_t at = offset - 0x100;
    ASSERT_LT(at + 6, bytes.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 0x66);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 1]), 0xE8);
    std::int32_t relative = 0;
    std::memcpy(&relative, bytes.data() + at + 2, 4);
    const unsigned target = offset + 6 + static_cast<unsigned>(relative);
    std::ifstream map(CADENZO_MAP);
    unsigned expected = 0;
    for (std::string line; std::getline(map, line);) {
        if (line.find("console::changeDirectory(") == std::string::npos) continue;
        std::istringstream(line) >> std::hex >> expected;
    }
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(target, expected) << "the reported address is not a call of changeDirectory";
}

TEST(DosMenu, FailureReportAndBreakEndTheRunAtOnceWhenInputIsRedirected) {
    DosPc pc(false);
    // With standard input not the console there is no "Hit any key" wait.
    ASSERT_TRUE(
        pc.run({keys({X, digit('1'), ENTER}), "C:\\CADENZOT.COM 42 0 < C:\\KEYS.COM", "REN C:\\FRAMES.LOG FAIL.LOG",
                keys({X, digit('7'), "2E03"}), "C:\\CADENZOT.COM 42 0 < C:\\KEYS.COM"}));
    const auto failed = pc.lines("FAIL.LOG");
    ASSERT_GE(failed.size(), 2u);
    EXPECT_EQ(failed[failed.size() - 2], "failure");
    EXPECT_EQ(failed.back(), "end");
    const auto broken = pc.lines("FRAMES.LOG");
    ASSERT_GE(broken.size(), 3u);
    EXPECT_EQ(broken[broken.size() - 3], "prompt");
    EXPECT_EQ(broken[broken.size() - 2], "break");
    EXPECT_EQ(broken.back(), "end");
}

TEST(DosMenu, DosBefore210IsRefusedAnd210Runs) {
    DosPc pc;
    ASSERT_TRUE(pc.run({"ver set 2 0", "C:\\CADENZO.COM > C:\\OLD.TXT", "ver set 2 10", keys({ESCAPE}),
                        "C:\\CADENZO.COM > C:\\NEW.TXT"}));
    EXPECT_EQ(pc.lines("OLD.TXT"), std::vector<std::string>{"Requires DOS 2.10 or later"});
    EXPECT_TRUE(pc.lines("NEW.TXT").empty());
}

struct TitleKeyCase {
    const char* name;
    const char* keys;  // typed ahead of the start
    bool opensMenu;
    int actingFrame;  // the frame whose poll reads the key that acts
};

// The title loop's dispatch on the real BIOS keyboard: a waiting key acts after frame 1.
TEST(DosTitleLoop, KeysTypedAheadActAfterTheFirstFrameAndCtrlBreakIsNoKey) {
    const std::vector<TitleKeyCase> cases = {
        {"Escape", "011B", false, 1},
        // Frame 1's poll takes Ctrl+Break's word and reports no key; frame 2 reads Escape.
        {"CtrlBreakThenEscape", "0000 011B", false, 2},
        {"F1", "3B00 1C0D 011B", true, 1},
        {"CtrlC", "2E03 1C0D 011B", true, 1},
        {"Letter", "2D78 1C0D 011B", true, 1},
    };
    DosPc pc;
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        commands.push_back(std::string("C:\\KEYS ") + cases[i].keys);
        commands.push_back("C:\\CADENZOT.COM 42 0 < C:\\KEYS.COM");
        commands.push_back("REN C:\\FRAMES.LOG RUN" + std::to_string(i) + ".LOG");
    }
    ASSERT_TRUE(pc.run(commands));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto log = pc.lines("RUN" + std::to_string(i) + ".LOG");
        ASSERT_FALSE(log.empty()) << cases[i].name;
        EXPECT_EQ(log.back(), "end") << cases[i].name;
        const bool menu = std::find(log.begin(), log.end(), "mode 10") != log.end();
        EXPECT_EQ(menu, cases[i].opensMenu) << cases[i].name;
        // The frame whose poll read the key is shown before the key acts.
        const auto firstMode = std::find(log.begin(), log.end(), "mode 0D");
        const long acting = cases[i].actingFrame;
        ASSERT_NE(firstMode, log.end()) << cases[i].name;
        ASSERT_LT(acting + 1, log.end() - firstMode) << cases[i].name;
        EXPECT_EQ((firstMode + acting)->rfind("frame " + std::to_string(acting) + " ", 0), 0u) << cases[i].name;
        EXPECT_EQ(*(firstMode + acting + 1), menu ? "mode 10" : "end") << cases[i].name;
    }
}

struct ErrorLevelCase {
    const char* arguments;
    int level;  // the Linux trkplay's exit status, the same on DOS
};

TEST(DosTrkplay, ExitStatusesAreTheLinuxTrkplaysAsErrorLevels) {
    // clang-format off
    const std::vector<ErrorLevelCase> cases = {
        {"index", 0}, {"stop", 0}, {"--version", 0}, {"--help", 0}, {"", 2}, {"foo", 2},
        {"9", 2}, {"3 1", 2}, {"0", 2}, {"index 2", 2}, {"-x", 2}, {"INDEX", 0},
        // Under DOSBox upc refuses to ask (the request would crash DOSBox 0.74): 1, where
        // the Linux trkplay reads the demo disc's catalog number and gives 0.
        {"upc", 1},
    };
    // clang-format on
    DosPc pc;
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        commands.push_back(std::string("C:\\BIN\\TRKPLAY ") + cases[i].arguments + " > C:\\OUT" + n + ".TXT");
        commands.push_back("IF ERRORLEVEL 1 ECHO 1 > C:\\LA" + n + ".TXT");
        commands.push_back("IF ERRORLEVEL 2 ECHO 2 > C:\\LB" + n + ".TXT");
        commands.push_back("IF ERRORLEVEL 3 ECHO 3 > C:\\LC" + n + ".TXT");
    }
    ASSERT_TRUE(pc.run(commands));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        // The shell makes the file of an IF line's redirection whether or not the test holds.
        const auto said = [&](const std::string& name) { return !pc.lines(name + n + ".TXT").empty(); };
        const int level = said("LC") ? 3 : said("LB") ? 2 : said("LA") ? 1 : 0;
        EXPECT_EQ(level, cases[i].level) << "TRKPLAY " << cases[i].arguments;
        // The Linux trkplay on the same disc, where its words are the same (DOS reads any case).
        if (std::string(cases[i].arguments) == "INDEX" || std::string(cases[i].arguments) == "upc") continue;
        std::vector<std::string> args;
        std::istringstream words(cases[i].arguments);
        for (std::string w; words >> w;) args.push_back(w);
        const support::Result linux = support::run(TRKPLAY_LINUX, args, demoDisc());
        EXPECT_EQ(linux.exitStatus, cases[i].level) << "trkplay " << cases[i].arguments;
    }
    EXPECT_EQ(pc.lines("OUT2.TXT"), std::vector<std::string>{"trkplay 1.1.0 (CADENZO)"});
}

}  // namespace
