// SPDX-License-Identifier: GPL-3.0-or-later
// menu_test.cpp: the player menu through the real program, headless, with a stand-in
// trkplay on PATH that records its arguments and where it ran.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include "console/failure_report.h"

#include "tests/support/lock_cycle.h"
#include "tests/support/menu_screen.h"
#include "tests/support/program.h"

namespace {

// What a run says of the key script's tokens it ended before reading.
const std::string NOT_READ = "cadenzo: the run ended before the key script's last tokens were read: ";

namespace fs = std::filesystem;
using support::readLines;

const std::string PROMPT = "Type in your choice (1-6): ";
const std::string TRACK_PROMPT = "Track number: ";
const std::string RANGE_PROMPT = "Enter the first and the last tracks you want to play. Syntax(n m) ";

class MenuRun {
public:
    MenuRun() {
        fs::create_directories(driveC() / "Cadenzo");
        options.environment["PATH"] = std::string(FIXTURES_DIR) + ":/usr/bin:/bin";
        options.environment["TRKPLAY_RECORD"] = (dir / "record").string();
        options.unset.push_back("COMSPEC");
    }

    fs::path driveC() const { return dir / "c"; }
    std::string text(const std::string& name) const { return "{text " + (dir / name).string() + "}"; }
    std::string shot(const std::string& name) const { return "{shot " + (dir / name).string() + "}"; }

    support::Result run(const std::string& keys, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "--display=none",         "--seed", "1", "--trace", (dir / "trace").string(), "--drive",
            "C=" + driveC().string(), "--keys", keys};
        args.insert(args.end(), extra.begin(), extra.end());
        return support::run(program, args, options);
    }

    std::vector<std::string> record() const { return readLines(dir / "record"); }
    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        for (auto& line : readLines(dir / "trace"))
            if (line != "frame") lines.push_back(line);
        return lines;
    }
    int bells() const {
        const auto lines = trace();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "bell"));
    }
    std::vector<std::string> screen(const std::string& name) const { return readLines(dir / name); }
    std::string cwd() const { return (driveC() / "Cadenzo").string(); }
    std::string home() const { return driveC().string(); }

    support::TempDir dir;
    support::RunOptions options;
    fs::path program = CADENZO_PROGRAM;
};

// The report's address for the call on the line of `file` that holds `needle`.
std::string placeOf(const std::string& file, const std::string& needle) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + file);
    std::uint32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find(needle) != std::string::npos) return console::placeAddress(console::Place{file.c_str(), number});
    }
    ADD_FAILURE() << needle << " not in " << file;
    return {};
}

std::string rows(const std::vector<std::string>& screen, std::size_t from, std::size_t count) {
    std::string joined;
    for (std::size_t i = from; i < from + count && i < screen.size(); ++i) joined += screen[i] + "\n";
    return joined;
}

TEST(Menu, ShowsItsNineLinesAndThePromptInYellow) {
    MenuRun m;
    ASSERT_EQ(m.run("x" + m.text("menu.txt") + m.shot("menu.png") + "{Enter}").exitStatus, 0);
    const auto screen = m.screen("menu.txt");
    ASSERT_EQ(screen.size(), 25u);
    for (std::size_t row = 0; row < support::MENU_LINES.size(); ++row)
        EXPECT_EQ(screen[row], support::trimmed(support::MENU_LINES[row]));
    EXPECT_EQ(screen[9], "Type in your choice (1-6):");
    for (std::size_t row = 10; row < 25; ++row) EXPECT_EQ(screen[row], "");
    const support::Image image = support::readPng(m.dir / "menu.png");
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 350);
    int lit = 0;
    for (const auto colour : image.index) {
        EXPECT_TRUE(colour == 0 || colour == 14);
        lit += colour == 14;
    }
    EXPECT_GT(lit, 3000);
}

TEST(Menu, EachActionRunsTrkplayWithItsArguments) {
    struct Case {
        std::string typed;     // after the key that opens the menu
        std::string runTrace;  // the trace line of the run
        std::string recorded;  // the stand-in's arguments
        bool waits;
    };
    const std::vector<Case> cases = {
        {"1{Enter}", "run [-c] [trkplay index]", "[index]", true},
        {"2{Enter}", "run [-c] [trkplay stop]", "[stop]", false},
        {"3{Enter}4{Enter}", "run [4]", "[4]", true},
        {"4{Enter} 2   7 {Enter}", "run [2] [7]", "[2][7]", true},
        {"5{Enter}", "run [-c] [trkplay all]", "[all]", true},
        {"6{Enter}", "run [-c] [trkplay upc]", "[upc]", true},
    };
    for (const Case& c : cases) {
        MenuRun m;
        // After the action: a dump of the screen, then a key for the wait, then one more dump.
        ASSERT_EQ(m.run("x" + c.typed + m.text("during.txt") + "q" + m.text("after.txt") + "{Esc}").exitStatus, 0);
        const auto record = m.record();
        ASSERT_EQ(record.size(), 1u) << c.typed;
        const std::string where = c.typed.starts_with("1") ? m.cwd() : m.home();
        EXPECT_EQ(record[0], "cwd=" + where + " args=" + c.recorded) << c.typed;
        const auto trace = m.trace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), c.runTrace), trace.end()) << c.typed;
        const auto during = m.screen("during.txt");
        const bool waited =
            during.size() == 25 && std::find(during.begin(), during.end(), "Press any key to continue") != during.end();
        EXPECT_EQ(waited, c.waits) << c.typed;
        if (!c.waits) {
            EXPECT_EQ(during.size(), 25u);  // already the title mode's blank page
        }
    }
}

TEST(Menu, TheMenuPromptComparesTheExactString) {
    struct Case {
        std::string typed;
        bool runsAll;  // "trkplay all" ran
        int refusals;  // "Redo from start" shown
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"   5   {Enter}", true, 0},
        {"\"5\"{Enter}", true, 0},
        {"\"5{Enter}", true, 0},
        {"\" 5\"{Enter}", false, 0},
        {"05{Enter}", false, 0},
        {"5.{Enter}", false, 0},
        {"five{Enter}", false, 0},
        {"{Enter}", false, 0},
        {"5,{Enter}5{Enter}", true, 1},
        {"5,6{Enter}\"5\" ,{Enter}5{Enter}", true, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        MenuRun m;
        ASSERT_EQ(m.run("x" + c.typed + m.text("screen.txt") + "q{Esc}").exitStatus, 0);
        EXPECT_EQ(m.record().size(), c.runsAll ? 1u : 0u) << c.typed;
        if (c.runsAll) {
            EXPECT_EQ(m.record()[0], "cwd=" + m.home() + " args=[all]");
        }
        const auto screen = m.screen("screen.txt");
        EXPECT_EQ(std::count(screen.begin(), screen.end(), "Redo from start"), c.refusals) << c.typed;
        if (c.refusals > 0) {
            // The refused line, an empty row, the message, the prompt again.
            const auto redo = std::find(screen.begin(), screen.end(), "Redo from start");
            ASSERT_GE(redo - screen.begin(), 2);
            EXPECT_TRUE(redo[-2].starts_with(PROMPT));
            EXPECT_EQ(redo[-1], "");
            EXPECT_TRUE(redo[1].starts_with(PROMPT.substr(0, PROMPT.size() - 1)));
        }
    }
}

TEST(Menu, TrackPromptsRefuseCommasAndRepeatTheTrackPrompt) {
    MenuRun m;
    ASSERT_EQ(m.run("x4{Enter}2,7{Enter}2 7{Enter}" + m.text("screen.txt") + "q").exitStatus, 0);
    EXPECT_EQ(m.record(), std::vector<std::string>{"cwd=" + m.home() + " args=[2][7]"});
    const auto screen = m.screen("screen.txt");
    EXPECT_EQ(screen[10], RANGE_PROMPT + "2,7");
    EXPECT_EQ(screen[11], "");
    EXPECT_EQ(screen[12], "Redo from start");
    EXPECT_EQ(screen[13], RANGE_PROMPT + "2 7");
}

TEST(Menu, TheKeysGiveTheRecordedRuns) {
    enum class Where { Home, Cadenzo };  // drive C's root, or the folder the index runs in
    struct Recorded {
        Where where;
        std::string args;
    };
    struct Case {
        std::string name;
        std::string keys;
        std::vector<Recorded> runs;           // the stand-in's record, in order
        std::vector<std::string> traceRun;    // consecutive lines the trace must hold
        std::vector<std::string> notCreated;  // files in drive C that must not appear
    };
    const std::vector<Case> cases = {
        {"an empty track line starts trkplay with no arguments", "x3{Enter}{Enter}q", {{Where::Home, ""}}, {}, {}},
        {"no interpreter ever reads the track words",
         "x3{Enter}1;touch pwned |cat &x <in >out $(id) `id` 'q' a\"b\" \\n{Enter}q",
         {{Where::Home, "[1;touch][pwned][|cat][&x][<in][>out][$(id)][`id`]['q'][a\"b\"][\\n]"}},
         {},
         {"pwned", "out"}},
        {"the directory change comes first and lasts",
         "x1{Enter}qx5{Enter}qx3{Enter}2{Enter}q",
         {{Where::Cadenzo, "[index]"}, {Where::Cadenzo, "[all]"}, {Where::Cadenzo, "[2]"}},
         {"cd \\Cadenzo", "run [-c] [trkplay index]"},
         {}},
        {"keys typed together with the menu key reach the menu", "[a5{Enter}]q", {{Where::Home, "[all]"}}, {}, {}},
    };
    for (const Case& c : cases) {
        MenuRun m;
        ASSERT_EQ(m.run(c.keys).exitStatus, 0) << c.name;
        std::vector<std::string> expected;
        for (const Recorded& r : c.runs)
            expected.push_back("cwd=" + (r.where == Where::Home ? m.home() : m.cwd()) + " args=" + r.args);
        EXPECT_EQ(m.record(), expected) << c.name;
        if (!c.traceRun.empty()) {
            const auto trace = m.trace();
            EXPECT_NE(std::search(trace.begin(), trace.end(), c.traceRun.begin(), c.traceRun.end()), trace.end())
                << c.name;
        }
        for (const std::string& file : c.notCreated) EXPECT_FALSE(fs::exists(m.driveC() / file)) << c.name;
    }
}

// A typed letter is its key, read with the flags byte: once the title card's lock lights
// have left Caps Lock on, a script's a arrives as A and its B as b, as on DOS.
TEST(Menu, LettersAfterAReturnToTheTitleCardReadWithItsCapsLock) {
    bool seen[2] = {false, false};
    for (const int wait : {0, 1, 2, 3}) {
        MenuRun m;
        const std::string keys = "x3{Enter}{Enter}q{wait " + std::to_string(wait) + "}x3{Enter}aB{Enter}q";
        ASSERT_EQ(m.run(keys).exitStatus, 0) << keys;
        const bool capsLock = support::capsLockAfterFrames(support::framesIn(readLines(m.dir / "trace")));
        seen[capsLock] = true;
        const auto record = m.record();
        ASSERT_EQ(record.size(), 2u) << keys;
        EXPECT_EQ(record[1], "cwd=" + m.home() + (capsLock ? " args=[Ab]" : " args=[aB]")) << keys;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "the rows should leave Caps Lock both on and off";
}

TEST(Menu, CommandTextsOverOneHundredTwentyFourCharactersAreIllegal) {
    for (const std::size_t length : {116u, 117u}) {
        MenuRun m;
        // Word-sized pieces, so the arguments show how the text was split.
        std::string words;
        while (words.size() < length) words += words.size() % 10 == 9 ? ' ' : 'x';
        words.back() = 'y';
        const auto result = m.run("x3{Enter}" + words + "{Enter}q");
        EXPECT_EQ(result.exitStatus, length == 116 ? 0 : 1);
        // The failure ends the run before the q is read.
        EXPECT_EQ(result.err, length == 116 ? "" : NOT_READ + "q\n");
        if (length == 116) {
            EXPECT_EQ(m.record().size(), 1u);
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_TRUE(m.record().empty());
            EXPECT_EQ(result.out, "\nIllegal function call in module TEST     at address " +
                                      placeOf("menu/menu.cpp", "console::runProgram(PLAYER") + "\n");
        }
    }
}

TEST(Menu, TheTwoHundredFiftySixthCharacterRingsAndIsNotTaken) {
    MenuRun m;
    ASSERT_EQ(m.run("x" + std::string(256, '7') + m.text("screen.txt") + "{Enter}").exitStatus, 0);
    EXPECT_EQ(m.bells(), 1);
    const auto screen = m.screen("screen.txt");
    // The prompt and 255 digits: 282 cells over rows 10 to 13.
    const std::string typed = rows(screen, 9, 4);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), '7'), 255);
    EXPECT_EQ(screen[12], std::string(282 - 240, '7'));
    EXPECT_TRUE(m.record().empty());
}

TEST(Menu, ALongLineNearTheBottomWrapsAndScrollsTheWindow) {
    MenuRun m;
    // Five refusals take the prompt down to row 24; then 100 digits wrap past it.
    std::string keys = "x";
    for (int i = 0; i < 5; ++i) keys += ",{Enter}";
    keys += std::string(100, '7') + m.text("long.txt") + "{Home}{Ins}12{Del}" + m.text("edited.txt") + "{Esc}";
    ASSERT_EQ(m.run(keys).exitStatus, 0);
    const auto screen = m.screen("long.txt");
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[22], PROMPT + std::string(80 - PROMPT.size(), '7'));
    EXPECT_EQ(screen[23], std::string(100 - (80 - PROMPT.size()), '7'));
    EXPECT_EQ(screen[24], "");
    EXPECT_EQ(screen[21], "Redo from start");
    // The menu's first row has scrolled away: 5 refusals of 3 rows each, from row 10.
    EXPECT_EQ(screen[0], support::MENU_LINES[2]);
    // Inserting at the start moves the rest of the line along, across the rows.
    const auto edited = m.screen("edited.txt");
    EXPECT_EQ(edited[22], PROMPT + "12" + std::string(80 - PROMPT.size() - 2, '7'));
    EXPECT_EQ(edited[23], std::string(100 - (80 - PROMPT.size() - 2) - 1, '7'));
}

TEST(Menu, EscapeWhileTypingErasesTheLineAndStaysAtThePrompt) {
    MenuRun m;
    ASSERT_EQ(m.run("x12{Esc}" + m.text("screen.txt") + "5{Enter}q").exitStatus, 0);
    EXPECT_EQ(m.screen("screen.txt")[9], "Type in your choice (1-6):");
    EXPECT_EQ(m.record().size(), 1u);
}

TEST(Menu, EditingKeysShowOnTheScreen) {
    MenuRun m;
    // 1234, Home, Ins, 9 inserted, End, Bksp: 9123; then F1 ignored, Up rings.
    ASSERT_EQ(m.run("x1234{Home}{Ins}9{End}{Bksp}{F1}{Up}" + m.text("screen.txt") + "{Enter}").exitStatus, 0);
    EXPECT_EQ(m.screen("screen.txt")[9], PROMPT + "9123");
    EXPECT_EQ(m.bells(), 1);
}

TEST(Menu, AMissingDirectoryStopsWithPathNotFound) {
    MenuRun m;
    fs::remove(m.driveC() / "Cadenzo");
    const auto result = m.run("x1{Enter}q");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, NOT_READ + "q\n");
    EXPECT_EQ(result.out, "\nPath not found in module TEST     at address " +
                              placeOf("menu/menu.cpp", "console::changeDirectory(") + "\n");
    EXPECT_TRUE(m.record().empty());
}

TEST(Menu, AFolderGoneBeforeTheNextActionStopsWithPathNotFound) {
    MenuRun m;
    // Action 1 leaves drive C: in a folder that its program then removes; action 5 must not
    // run trkplay somewhere else.
    m.options.environment["TRKPLAY_STAND_IN"] = "remove-folder";
    const auto result = m.run("x1{Enter}xx5{Enter}q");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "\nPath not found in module TEST     at address " +
                              placeOf("menu/menu.cpp", "console::runCommand(") + "\n");
    EXPECT_EQ(m.record(), std::vector<std::string>{"cwd=" + m.cwd() + " args=[index]"});
}

TEST(Menu, AForbiddenDirectoryStopsWithPathFileAccessError) {
    MenuRun m;
    fs::permissions(m.driveC() / "Cadenzo", fs::perms::none);
    std::vector<std::string> extra;
    support::Result result;
    if (::geteuid() == 0) {
        // Root may enter any folder: run as nobody, who may not.
        fs::permissions(m.dir.path(), fs::perms::all);
        m.options.environment["TRKPLAY_RECORD"] = "/dev/null";
        std::vector<std::string> args = {"--reuid=65534",  "--regid=65534", "--clear-groups",           CADENZO_PROGRAM,
                                         "--display=none", "--drive",       "C=" + m.driveC().string(), "--keys",
                                         "x1{Enter}q"};
        result = support::run("/usr/bin/setpriv", args, m.options);
    } else {
        result = m.run("x1{Enter}q");
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.out.starts_with("\nPath/File access error in module TEST     at address ")) << result.out;
}

TEST(Menu, AProgramThatLeavesTheCursorOnRow25) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "row25";
    ASSERT_EQ(m.run("x5{Enter}" + m.text("screen.txt") + "q").exitStatus, 0);
    const auto screen = m.screen("screen.txt");
    ASSERT_EQ(screen.size(), 25u);
    // The message goes on row 24, and its own end of line scrolls it to row 23; row 25 is
    // outside the text window and keeps the program's last words.
    EXPECT_EQ(screen[22], "Press any key to continue");
    EXPECT_EQ(screen[23], "");
    EXPECT_EQ(screen[24], "left on row 25");
    EXPECT_EQ(screen[21], "line 29");
}

TEST(Menu, WhatAProgramPrintsIsDrawnAsTextWithoutItsEscapes) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "colours";
    ASSERT_EQ(m.run("x5{Enter}" + m.text("screen.txt") + "q").exitStatus, 0);
    const auto screen = m.screen("screen.txt");
    EXPECT_EQ(screen[10], "red \u2500 done");  // the program's UTF-8 line drawn as the PC's own
    EXPECT_EQ(screen[11], "Press any key to continue");
    EXPECT_EQ(m.bells(), 1);
}

TEST(Menu, KeysTypedWhileAProgramRunsGoToItsInput) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "read";
    // Keys typed together with the Enter that starts it are waiting for it.
    ASSERT_EQ(m.run("x3{Enter}[{Enter}hello{Enter}]" + m.text("screen.txt") + "q").exitStatus, 0);
    const auto record = m.record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "typed=hello");
    EXPECT_EQ(m.screen("screen.txt")[11], "reading");
    EXPECT_EQ(m.screen("screen.txt")[12], "hello");  // the terminal echoed it
}

TEST(Menu, CtrlCReachesARunningProgramAsAnInterrupt) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "interrupt";
    ASSERT_EQ(m.run("x3{Enter}[{Enter}{C-c}]q").exitStatus, 0);
    const auto record = m.record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "interrupted");
}

TEST(Menu, BreakAtAPromptEndsTheRun) {
    for (const std::string breakKey : {"{C-c}", "{C-Break}"}) {
        MenuRun m;
        const auto result = m.run("x12" + breakKey + m.text("after.txt"));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "*Break*\n");
        EXPECT_EQ(result.err, NOT_READ + m.text("after.txt") + "\n");
        const auto trace = m.trace();
        ASSERT_GE(trace.size(), 3u);
        EXPECT_EQ(trace[trace.size() - 3], "break");
        EXPECT_EQ(trace[trace.size() - 2], "mode 03");
        EXPECT_FALSE(fs::exists(m.dir / "after.txt"));
    }
}

TEST(Menu, BreakOnTheConsoleWaitsWithTheBreakOnTheScreen) {
    MenuRun m;
    m.options.onTerminal = true;
    const auto result = m.run("x4{Enter}7 8{C-c}" + m.text("wait.txt") + "zq");
    EXPECT_EQ(result.exitStatus, 0);
    const auto screen = m.screen("wait.txt");
    ASSERT_GE(screen.size(), 13u);
    EXPECT_EQ(screen[10], RANGE_PROMPT + "7 8*Break*");
    EXPECT_EQ(screen[11], "Hit any key to return to system");
}

TEST(Menu, AnyPolledKeyEndsTheWaitAndNeverReachesTheTitleLoop) {
    for (const std::string key : {"{Esc}", "{C-c}", "{F1}", "q"}) {
        MenuRun m;
        ASSERT_EQ(m.run("x6{Enter}" + key + "{wait 2}" + m.text("title.txt")).exitStatus, 0);
        // Back on the title card, still running: the dump was taken.
        EXPECT_TRUE(fs::exists(m.dir / "title.txt")) << key;
    }
    MenuRun m;
    ASSERT_EQ(m.run("x6{Enter}{C-Break}" + m.text("still.txt") + "q").exitStatus, 0);
    const auto still = m.screen("still.txt");
    EXPECT_NE(std::find(still.begin(), still.end(), "Press any key to continue"), still.end());
}

TEST(Menu, TheStarsGoOnWhereTheyWere) {
    MenuRun m;
    ASSERT_EQ(m.run("{wait 3}" + m.shot("straight.png")).exitStatus, 0);
    // Frame 2's key opens the menu; an empty choice returns; frame 3 follows.
    ASSERT_EQ(m.run("{wait 1}x{Enter}{wait 1}" + m.shot("visited.png")).exitStatus, 0);
    EXPECT_EQ(support::readFile(m.dir / "straight.png"), support::readFile(m.dir / "visited.png"));
}

TEST(Menu, AMissingTrkplayIsSaidAndTheMenuGoesOn) {
    MenuRun m;
    m.options.environment["PATH"] = "/usr/bin:/bin";
    // A copy of cadenzo in a folder of its own, with no trkplay beside it.
    m.program = m.dir / "alone" / "cadenzo";
    fs::create_directories(m.program.parent_path());
    fs::copy_file(CADENZO_PROGRAM, m.program);
    ASSERT_EQ(m.run("x3{Enter}1{Enter}" + m.text("direct.txt") + "qx5{Enter}" + m.text("shell.txt") + "q").exitStatus,
              0);
    const auto direct = m.screen("direct.txt");
    EXPECT_EQ(direct[11], "trkplay: command not found");
    EXPECT_EQ(direct[12], "Press any key to continue");
    const auto shell = m.screen("shell.txt");
    EXPECT_NE(shell[10].find("trkplay: not found"), std::string::npos) << shell[10];
    EXPECT_EQ(shell[11], "Press any key to continue");
}

TEST(Menu, NoRoomForTheInterpreterStopsWithOutOfMemory) {
    MenuRun m;
    // One process allowed: cadenzo itself, so the interpreter cannot be started. Root is
    // not held to the limit, so it runs cadenzo as a user no other process has (the limit
    // counts every process of the user, and other tests run as nobody at the same time).
    fs::permissions(m.dir.path(), fs::perms::all);
    fs::permissions(m.driveC(), fs::perms::all);
    // The leak check at exit needs a thread of its own, which the limit does not allow.
    m.options.environment["ASAN_OPTIONS"] = "detect_leaks=0";
    std::vector<std::string> args = {"--nproc=1:1"};
    if (::geteuid() == 0) {
        const std::string user = std::to_string(2050000000u + static_cast<unsigned>(::getpid()));
        args.insert(args.end(), {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"});
    }
    args.insert(args.end(),
                {CADENZO_PROGRAM, "--display=none", "--drive", "C=" + m.driveC().string(), "--keys", "x5{Enter}q"});
    const auto result = support::run("/usr/bin/prlimit", args, m.options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "\nOut of memory in module TEST     at address " +
                              placeOf("menu/menu.cpp", "console::runCommand(action.commandLine)") + "\n");
}

TEST(Menu, ComspecNamesTheInterpreter) {
    MenuRun m;
    m.options.unset.clear();
    m.options.environment["COMSPEC"] = std::string(FIXTURES_DIR) + "/interpreter";
    ASSERT_EQ(m.run("x5{Enter}q").exitStatus, 0);
    const std::vector<std::string> expected = {"interpreter=[/C][trkplay all]", "cwd=" + m.home() + " args=[all]"};
    EXPECT_EQ(m.record(), expected);

    MenuRun missing;
    missing.options.unset.clear();
    missing.options.environment["COMSPEC"] = (missing.dir / "no-such-interpreter").string();
    const auto result = missing.run("x2{Enter}");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.out.starts_with("\nIllegal function call in module TEST ")) << result.out;
}

bool showsTheTitleMode(const std::vector<std::string>& screen) {
    return screen.size() == 25 && std::find(screen.begin(), screen.end(), "Press any key to continue") == screen.end();
}

TEST(Menu, KeysTypedWhileAProgramRunsWaitUntilItReads) {
    struct Case {
        const char* standIn;
        std::string typed;     // after the menu key
        std::string recorded;  // the stand-in's second record line
    };
    const std::vector<Case> cases = {
        // It never reads: the z stays in the buffer, never shows, and ends the wait.
        {"busy", "5[{Enter}z]", "pending="},
        {"busy", "3{Enter}[{Enter}z]", "pending="},
        // It reads one line: the keys of the line go to it, the z after them stays.
        {"read", "3{Enter}[{Enter}hello{Enter}z]", "typed=hello"},
        // It reads single keys: each goes once it has taken the one before.
        {"keys", "3{Enter}[{Enter}abz]", "keys=ab"},
        // It reads the controlling terminal (/dev/tty) rather than its input.
        {"tty", "3{Enter}[{Enter}hello{Enter}z]", "typed=hello"},
    };
    for (const Case& c : cases) {
        MenuRun m;
        m.options.environment["TRKPLAY_STAND_IN"] = c.standIn;
        m.options.timeout = std::chrono::seconds(20);
        ASSERT_EQ(m.run("x" + c.typed + m.text("after.txt") + "{Esc}").exitStatus, 0) << c.standIn;
        const auto record = m.record();
        ASSERT_EQ(record.size(), 2u) << c.typed;
        EXPECT_EQ(record[1], c.recorded) << c.typed;
        // The next look for a key after the z is the title loop's: the z ended the wait.
        EXPECT_TRUE(showsTheTitleMode(m.screen("after.txt"))) << c.typed;
    }
}

// Keys given to a program that stops reading before their line ends are the PC's still:
// the first ends the wait, the second opens the menu from the title card.
TEST(Menu, KeysAProgramLeftUnreadAreBackInTheBuffer) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "unfinished-line";
    ASSERT_EQ(m.run("x3{Enter}[{Enter}ab]" + m.text("after.txt") + "{Esc}").exitStatus, 0);
    const auto record = m.record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "typed=");
    const auto screen = m.screen("after.txt");
    // The menu again, at its prompt (the text dump drops the blank that ends a row).
    const std::string prompt = PROMPT.substr(0, PROMPT.size() - 1);
    EXPECT_NE(std::find(screen.begin(), screen.end(), prompt), screen.end()) << support::readFile(m.dir / "after.txt");
}

TEST(Menu, WhatAReadingProgramIsGivenIsEchoedAndNothingElse) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "read";
    ASSERT_EQ(m.run("x3{Enter}[{Enter}abc{Enter}]" + m.text("screen.txt") + "q").exitStatus, 0);
    const auto screen = m.screen("screen.txt");
    EXPECT_EQ(screen[11], "reading");
    EXPECT_EQ(screen[12], "abc");
    EXPECT_EQ(screen[13], "Press any key to continue");
}

TEST(Menu, AProgramEndedByASignalLeavesALineAsTheShellDoes) {
    struct Case {
        const char* signal;
        std::string line;  // empty: none
    };
    for (const Case& c : std::vector<Case>{{"SEGV", "Segmentation fault"},
                                           {"TERM", "Terminated"},
                                           {"KILL", "Killed"},
                                           {"ABRT", "Aborted"},
                                           {"INT", ""}}) {
        MenuRun m;
        m.options.environment["TRKPLAY_STAND_IN"] = "signal";
        m.options.environment["TRKPLAY_SIGNAL"] = c.signal;
        ASSERT_EQ(m.run("x3{Enter}1{Enter}" + m.text("screen.txt") + "q").exitStatus, 0);
        const auto screen = m.screen("screen.txt");
        ASSERT_EQ(screen.size(), 25u);
        if (c.line.empty()) {
            EXPECT_EQ(screen[11], "Press any key to continue") << c.signal;
        } else {
            EXPECT_EQ(screen[11], c.line) << c.signal;
            EXPECT_EQ(screen[12], "Press any key to continue") << c.signal;
        }
    }
}

bool processGone(pid_t pid) {
    // A zombie left to a parent that does not reap counts as gone.
    const std::string stat = support::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

template <typename Check>
bool waitFor(Check check, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(Menu, EndingCadenzoEndsTheProgramItRuns) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        MenuRun m;
        const pid_t cadenzo = ::fork();
        if (cadenzo == 0) {
            for (const auto& name : m.options.unset) ::unsetenv(name.c_str());
            for (const auto& [name, value] : m.options.environment) ::setenv(name.c_str(), value.c_str(), 1);
            ::setenv("TRKPLAY_STAND_IN", "ignore-hangup", 1);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::execl(CADENZO_PROGRAM, CADENZO_PROGRAM, "--display=none", "--drive", ("C=" + m.driveC().string()).c_str(),
                    "--keys", "x5{Enter}", nullptr);
            _exit(127);
        }
        pid_t standIn = 0;
        const bool started = waitFor(
            [&] {
                const auto record = m.record();
                if (record.size() < 2 || !record[1].starts_with("pid=")) return false;
                standIn = std::stoi(record[1].substr(4));
                return true;
            },
            std::chrono::seconds(10));
        if (started) ::kill(cadenzo, signal);
        int status = 0;
        const bool ended =
            waitFor([&] { return ::waitpid(cadenzo, &status, WNOHANG) == cadenzo; }, std::chrono::seconds(10));
        if (!ended) {
            ::kill(cadenzo, SIGKILL);
            ::waitpid(cadenzo, &status, 0);
        }
        ASSERT_TRUE(started) << signal;
        EXPECT_TRUE(ended) << signal;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_TRUE(waitFor([&] { return processGone(standIn); }, std::chrono::seconds(5))) << signal;
        if (!processGone(standIn)) ::kill(-standIn, SIGKILL);
    }
}

// Runs cadenzo as a user of its own when we are root: then /proc of a program that may
// not be watched is closed to it, as to any user. Not nobody, whose processes another
// test counts.
support::Result runAsAUser(MenuRun& m, const std::string& keys) {
    fs::permissions(m.dir.path(), fs::perms::all);
    fs::permissions(m.driveC(), fs::perms::all);
    fs::permissions(m.driveC() / "Cadenzo", fs::perms::all);
    if (::geteuid() != 0) return m.run(keys);
    // The stand-in from a folder that user can reach, whatever the checkout's own folders allow.
    const fs::path bin = m.dir / "bin";
    fs::create_directory(bin);
    fs::copy_file(fs::path(FIXTURES_DIR) / "trkplay", bin / "trkplay");
    fs::permissions(bin, fs::perms::all);
    m.options.environment["PATH"] = bin.string() + ":/usr/bin:/bin";
    return support::run("/usr/bin/setpriv",
                        {"--reuid=65531", "--regid=65531", "--clear-groups", CADENZO_PROGRAM, "--display=none",
                         "--drive", "C=" + m.driveC().string(), "--keys", keys},
                        m.options);
}

TEST(Menu, AProgramThatCannotBeWatchedGetsItsKeysAtOnce) {
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "undumpable";
    m.options.timeout = std::chrono::seconds(20);
    const auto result = runAsAUser(m, "x3{Enter}[{Enter}hello{Enter}]" + m.text("screen.txt") + "q");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto record = m.record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "typed=hello");
}

TEST(Menu, WhatAProgramLeavesBehindDoesNotHoldTheMenu) {
    for (const char* standIn : {"left-writer", "setsid-writer"}) {
        MenuRun m;
        m.options.environment["TRKPLAY_STAND_IN"] = standIn;
        m.options.timeout = std::chrono::seconds(20);
        const auto result = m.run("x5{Enter}" + m.text("screen.txt") + "q");
        ASSERT_EQ(result.exitStatus, 0) << standIn;
        const auto screen = m.screen("screen.txt");
        EXPECT_NE(std::find(screen.begin(), screen.end(), "done"), screen.end()) << standIn;
        EXPECT_NE(std::find(screen.begin(), screen.end(), "Press any key to continue"), screen.end()) << standIn;
        // The writer of its group, deaf to the hangup, is ended all the same.
        for (const auto& line : m.record())
            if (line.starts_with("writer=")) {
                const pid_t writer = std::stoi(line.substr(7));
                EXPECT_TRUE(waitFor([&] { return processGone(writer); }, std::chrono::seconds(5))) << standIn;
            }
    }
}

TEST(Menu, AProgramThatStopsIsContinued) {
    struct Case {
        const char* standIn;
        std::string line;  // what it prints once continued
    };
    for (const Case& c : std::vector<Case>{
             {"stop", "continued"}, {"stop-child", "child continued"}, {"tstp-group", "group continued"}}) {
        MenuRun m;
        m.options.environment["TRKPLAY_STAND_IN"] = c.standIn;
        m.options.timeout = std::chrono::seconds(20);
        ASSERT_EQ(m.run("x5{Enter}" + m.text("screen.txt") + "q").exitStatus, 0) << c.standIn;
        const auto screen = m.screen("screen.txt");
        ASSERT_EQ(screen.size(), 25u) << c.standIn;
        EXPECT_EQ(screen[10], c.line) << c.standIn;
        EXPECT_EQ(screen[11], "Press any key to continue") << c.standIn;
    }
    MenuRun m;
    m.options.environment["TRKPLAY_STAND_IN"] = "stop-then-interrupt";
    m.options.timeout = std::chrono::seconds(20);
    ASSERT_EQ(m.run("x3{Enter}[{Enter}{C-c}]q").exitStatus, 0);
    const auto record = m.record();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], "interrupted");
}

TEST(Menu, TheProgramsGetTheDiscAndAPathEndingInCadenzosFolder) {
    const std::string binFolder = fs::path(CADENZO_PROGRAM).parent_path().string();
    struct Case {
        const char* name;
        std::vector<std::string> extra;          // options
        std::map<std::string, std::string> env;  // environment
        std::string device;                      // what the program got, below the test's folder
        std::string from;                        // the setting the trace says it came from
    };
    for (const Case& c : std::vector<Case>{
             {"--cd, relative", {"--cd", "disc.cue"}, {}, "disc.cue", "--cd"},
             {"--cd over TRKPLAY_DEVICE", {"--cd", "disc.cue"}, {{"TRKPLAY_DEVICE", "/dev/sr7"}}, "disc.cue", "--cd"},
             {"TRKPLAY_DEVICE, relative", {}, {{"TRKPLAY_DEVICE", "disc.cue"}}, "disc.cue", "TRKPLAY_DEVICE"}}) {
        MenuRun m;
        std::ofstream(m.dir / "disc.cue") << "CATALOG 0000000000001\nTITLE \"Test Disc\"\nFILE \"x.bin\" BINARY\n"
                                             "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        m.options.directory = m.dir.path();
        m.options.environment["TRKPLAY_STAND_IN"] = "environment";
        for (const auto& [name, value] : c.env) m.options.environment[name] = value;
        ASSERT_EQ(m.run("x5{Enter}q", c.extra).exitStatus, 0) << c.name;
        const auto record = m.record();
        ASSERT_EQ(record.size(), 2u) << c.name;
        EXPECT_EQ(record[1],
                  "device=" + (m.dir / c.device).string() + " path=" + FIXTURES_DIR + ":/usr/bin:/bin:" + binFolder)
            << c.name;
        const auto trace = m.trace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), "disc Test Disc"), trace.end()) << c.name;
        EXPECT_NE(std::find(trace.begin(), trace.end(), "disc from " + c.from), trace.end()) << c.name;
    }
}

TEST(Menu, TheProgramsRunInAUtf8LocaleWhateverOursIsNamed) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
    };
    for (const Case& c :
         std::vector<Case>{{"LANG=C", {{"LANG", "C"}}},
                           {"LANG in UTF-8 but not installed", {{"LANG", "xx_XX.UTF-8"}}},
                           {"LC_ALL in UTF-8 but not installed", {{"LC_ALL", "xx_XX.UTF-8"}, {"LANG", "C.UTF-8"}}},
                           {"LC_CTYPE installed, LANG not", {{"LC_CTYPE", "C.UTF-8"}, {"LANG", "xx_XX.UTF-8"}}}}) {
        MenuRun m;
        m.options.environment["TRKPLAY_STAND_IN"] = "charmap";
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) m.options.unset.emplace_back(name);
        for (const auto& [name, value] : c.env) {
            m.options.environment[name] = value;
            std::erase(m.options.unset, name);
        }
        ASSERT_EQ(m.run("x5{Enter}q").exitStatus, 0) << c.name;
        const auto record = m.record();
        ASSERT_EQ(record.size(), 2u) << c.name;
        EXPECT_EQ(record[1], "charmap=UTF-8") << c.name;
    }
}

TEST(Menu, WithAStandardDescriptorClosedTheProgramStillPrints) {
    for (const std::string closing : {">&-", "<&-", "2>&-"}) {
        MenuRun m;
        std::vector<std::string> args = {
            "-c",      "exec \"$0\" \"$@\" " + closing, CADENZO_PROGRAM, "--display=none",
            "--drive", "C=" + m.driveC().string(),      "--keys",        "x5{Enter}" + m.text("screen.txt") + "q"};
        const auto result = support::run("/bin/sh", args, m.options);
        EXPECT_EQ(result.exitStatus, 0) << closing;
        const auto screen = m.screen("screen.txt");
        ASSERT_EQ(screen.size(), 25u) << closing;
        EXPECT_EQ(screen[10], "stand-in trkplay all") << closing;
    }
}

TEST(Menu, TrkplayIsFoundOnPathFromTheDrivesFolder) {
    struct Case {
        const char* name;
        std::string path;      // before the fixtures' folder
        std::string recorded;  // the record's first line starts so
    };
    const std::vector<Case> cases = {
        {"a relative entry starts at the drive's folder", ".", "local"},
        {"a directory named trkplay is skipped", "FOLDER", "cwd="},
        {"a file that may not be run is skipped", "PLAIN", "cwd="},
    };
    for (const Case& c : cases) {
        MenuRun m;
        // cadenzo starts elsewhere; the drive's folder holds a trkplay of its own.
        m.options.directory = m.dir.path();
        std::ofstream(m.driveC() / "trkplay") << "#!/bin/sh\necho \"local $*\" >> \"$TRKPLAY_RECORD\"\n";
        fs::permissions(m.driveC() / "trkplay", fs::perms::owner_all);
        fs::create_directories(m.dir / "folder" / "trkplay");
        std::ofstream(m.dir / "plain-trkplay") << "#!/bin/sh\necho plain >> \"$TRKPLAY_RECORD\"\n";
        fs::create_directories(m.dir / "plain");
        fs::rename(m.dir / "plain-trkplay", m.dir / "plain" / "trkplay");
        const std::string entry = c.path == "FOLDER"  ? (m.dir / "folder").string()
                                  : c.path == "PLAIN" ? (m.dir / "plain").string()
                                                      : c.path;
        m.options.environment["PATH"] = entry + ":" + FIXTURES_DIR + ":/usr/bin:/bin";
        ASSERT_EQ(m.run("x3{Enter}7{Enter}" + m.text("screen.txt") + "q").exitStatus, 0) << c.name;
        const auto record = m.record();
        ASSERT_EQ(record.size(), 1u) << c.name << ": " << m.screen("screen.txt")[11];
        EXPECT_TRUE(record[0].starts_with(c.recorded)) << c.name << ": " << record[0];
        EXPECT_TRUE(record[0].ends_with("[7]") || record[0] == "local 7") << record[0];
    }
}

}  // namespace
