// SPDX-License-Identifier: GPL-3.0-or-later
// program_test.cpp: the real cadenzo, headless, with scripted keys: what the title card
// shows, how a run ends, and the failure report.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "console/failure_report.h"
#include "platform/pc/font.h"
#include "tests/support/program.h"

namespace {

using support::Image;
using support::readLines;
using support::readPng;
using support::TempDir;

// The trace without the disc line of the start, which depends on the machine's drives.
std::vector<std::string> traceOf(const std::filesystem::path& path) {
    auto lines = readLines(path);
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("disc "); });
    return lines;
}

support::Result cadenzo(std::vector<std::string> args, const support::RunOptions& options = {}) {
    args.insert(args.begin(), "--display=none");
    return support::run(CADENZO_PROGRAM, args, options);
}

// The finished card: the six lines one row higher than written, in colour 1.
struct ShownLine {
    int row, column;
    std::string text;
};
// clang-format off
const std::vector<ShownLine> SHOWN_CARD = {
    {4, 10, "TALVEK SOFTWARE PRESENTS"}, {6, 14, "    CADENZO"}, {7, 14, "     V1.1"},
    {8, 12, "BY: PERCIM TALVEK"},        {9, 10, "A CD PLAYER FOR YOUR PC!"},
    {23, 3, "HIT ANY KEY TO CONTINUE, ESC TO EXIT."},
};
// clang-format on

// Colour of each pixel on the card alone: 1 where a glyph is lit, 0 elsewhere; -1 outside
// the card's cells.
std::vector<int> expectedCard() {
    std::vector<int> card(320 * 200, -1);
    for (const ShownLine& line : SHOWN_CARD)
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const auto& glyph = host::FONT_8X8[static_cast<unsigned char>(line.text[i])];
            const int left = (line.column - 1 + static_cast<int>(i)) * 8, top = (line.row - 1) * 8;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) card[(top + y) * 320 + left + x] = (glyph[y] & (0x80 >> x)) ? 1 : 0;
        }
    return card;
}

struct FrameCheck {
    int stars = 0;       // pixels in colour 15
    int erasedText = 0;  // card pixels that should be lit but are colour 0
    int wrong = 0;       // anything else
};

FrameCheck checkFrame(const Image& image) {
    static const std::vector<int> card = expectedCard();
    FrameCheck check;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int got = image.at(x, y), want = card[y * 320 + x];
            if (got == 15) ++check.stars;
            else if (want == 1 && got == 0) ++check.erasedText;
            else if (got != (want < 0 ? 0 : want)) ++check.wrong;
        }
    return check;
}

TEST(TitleCard, EveryFrameShowsTheSixLinesInBlueAndOnlyStarsBesides) {
    TempDir dir;
    const auto result = cadenzo({"--seed", "11", "--keys",
                                 "{wait 1}{shot " + (dir / "1.png").string() + "}{shot " + (dir / "1b.png").string() +
                                     "}{wait 1}{shot " + (dir / "2.png").string() + "}{wait 60}{shot " +
                                     (dir / "62.png").string() + "}{Esc}"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const char* name : {"1.png", "2.png", "62.png"}) {
        const FrameCheck check = checkFrame(readPng(dir / name));
        EXPECT_EQ(check.wrong, 0) << name;
        EXPECT_GT(check.stars, 0) << name;
        EXPECT_LE(check.stars, 35) << name;
        // A star erased where it stood last frame may take a lit pixel of the text with it.
        EXPECT_LE(check.erasedText + check.stars, 70) << name;
    }
    EXPECT_EQ(checkFrame(readPng(dir / "1.png")).erasedText, 0);
    EXPECT_EQ(support::readFile(dir / "1.png"), support::readFile(dir / "1b.png"));
}

TEST(TitleCard, TheFirstFrameShowsEveryStarAtItsLaunch) {
    TempDir dir;
    const auto result = cadenzo({"--seed", "3", "--keys", "{wait 1}{shot " + (dir / "1.png").string() + "}"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Image image = readPng(dir / "1.png");
    int stars = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (image.at(x, y) == 15) {
                ++stars;
                EXPECT_TRUE(x >= 150 && x <= 170 && x != 160) << x;
                EXPECT_TRUE(y >= 101 && y <= 105) << y;
            }
    // 35 stars on 100 launch pixels: a few may share one.
    EXPECT_GE(stars, 20);
    EXPECT_EQ(image.at(0, 0), 0);
}

TEST(TitleCard, TheSameScriptAndSeedGiveTheSameFramesAtAnySpeed) {
    TempDir dir;
    auto shots = [&](const std::string& name, std::vector<std::string> extra) {
        extra.insert(extra.end(), {"--keys", "{wait 5}{shot " + (dir / name).string() + "}{Esc}"});
        EXPECT_EQ(cadenzo(extra).exitStatus, 0);
        return support::readFile(dir / name);
    };
    const std::string unpaced = shots("a.png", {"--seed", "5"});
    EXPECT_EQ(unpaced, shots("b.png", {"--seed", "5", "--fps", "200"}));
    EXPECT_NE(unpaced, shots("c.png", {"--seed", "6"}));
}

TEST(TitleLoop, EscapeShowsItsFrameThenPutsBackTheStartMode) {
    TempDir dir;
    const auto result = cadenzo({"--seed", "1", "--trace", (dir / "trace").string(), "--keys", "{Esc}"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> expected = {"start", "mode 0D", "key 011B", "pages 2 0", "frame", "mode 03", "end"};
    EXPECT_EQ(traceOf(dir / "trace"), expected);
}

TEST(TitleLoop, AnyKeyButEscapeOpensTheMenuAfterItsFrameIsShown) {
    // The key is there at the first poll: the first frame is still drawn and shown.
    for (const std::string key : {"x", "{F1}", "{Up}", "{C-c}", "{A-x}"}) {
        TempDir dir;
        const auto result = cadenzo({"--trace", (dir / "trace").string(), "--keys", key});
        EXPECT_EQ(result.exitStatus, 0);
        auto trace = traceOf(dir / "trace");
        std::erase_if(trace, [](const std::string& line) { return line.starts_with("key "); });
        const std::vector<std::string> start(trace.begin(), trace.begin() + std::min<std::size_t>(5, trace.size()));
        const std::vector<std::string> expected = {"start", "mode 0D", "pages 2 0", "frame", "mode 10"};
        EXPECT_EQ(start, expected) << key;
    }
}

TEST(TitleLoop, CtrlBreakDoesNothingOnTheTitleCard) {
    TempDir dir;
    ASSERT_EQ(cadenzo({"--trace", (dir / "trace").string(), "--keys", "{C-Break}{wait 1}{Esc}"}).exitStatus, 0);
    const auto trace = traceOf(dir / "trace");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "frame"), 3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "mode 10"), 0);
}

TEST(TitleLoop, BackFromTheMenuTheFirstFrameSelectsThePagesAgain) {
    TempDir dir;
    ASSERT_EQ(cadenzo({"--trace", (dir / "trace").string(), "--keys", "x{Enter}{Esc}"}).exitStatus, 0);
    const std::vector<std::string> expected = {"start",   "mode 0D",  "key 2D78", "pages 2 0", "frame",
                                               "mode 10", "key 1C0D", "mode 0D",  "key 011B",  "pages 2 0",
                                               "frame",   "mode 03",  "end"};
    EXPECT_EQ(traceOf(dir / "trace"), expected);
}

TEST(TitleLoop, AUsedUpScriptEndsTheRunLikeEscape) {
    TempDir dir;
    const auto result = cadenzo({"--trace", (dir / "trace").string(), "--keys", "{wait 2}"});
    EXPECT_EQ(result.exitStatus, 0);
    const auto trace = traceOf(dir / "trace");
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "frame"), 2);
    EXPECT_EQ(trace[trace.size() - 2], "mode 03");
    EXPECT_EQ(trace.back(), "end");
}

// Tokens the program never read, because the run ended before, are named on standard
// error; their files are never written.
TEST(TitleLoop, KeyScriptTokensNeverReadAreNamed) {
    TempDir dir;
    const std::string shot = "{shot " + (dir / "end.png").string() + "}";
    const std::string said = "cadenzo: the run ended before the key script's last tokens were read: ";
    struct Case {
        std::string keys, err;
    };
    const std::vector<Case> cases = {
        {"x{Enter}{Esc}q" + shot, said + "q" + shot + "\n"},
        {"[{Esc}ab]", said + "[{Esc}ab]\n"},
        {"[{Esc}]" + shot, said + shot + "\n"},  // the shot would be taken at the next look, which never comes
        {"{Esc}", ""},
        {"{wait 2}", ""},
        {"x{Enter}{Esc}", ""},
        {"{Esc}" + std::string(100, 'a'), said + std::string(60, 'a') + "...\n"},
    };
    for (const Case& c : cases) {
        const auto result = cadenzo({"--keys", c.keys});
        EXPECT_EQ(result.exitStatus, 0) << c.keys;
        EXPECT_EQ(result.err, c.err) << c.keys;
        EXPECT_FALSE(std::filesystem::exists(dir / "end.png")) << c.keys;
    }
}

// SDL's dummy sound output plays in silence: a run a person looks at says so once, at its
// start, on the terminal; a headless one, another output, or messages into a pipe say nothing.
TEST(StartOfARun, SilentSoundIsSaidOnceAtTheStart) {
    const std::string note = "cadenzo: no sound output (SDL_AUDIODRIVER=dummy): the disc plays silently\n";
    struct Case {
        std::string display, driver;
        bool errorsOnTerminal;
        std::string said;  // what the terminal shows before the display takes it, or on standard error
    };
    const std::vector<Case> cases = {
        {"terminal", "dummy", true, note},
        {"terminal", "dummy", false, ""},
        {"terminal", "disk", true, ""},
        {"none", "dummy", true, ""},
    };
    for (const Case& c : cases) {
        support::RunOptions options;
        options.onTerminal = true;
        options.errorsOnTerminal = c.errorsOnTerminal;
        options.environment = {{"SDL_AUDIODRIVER", c.driver}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
        options.unset = {"LC_ALL", "LC_CTYPE"};
        const auto result =
            support::run(CADENZO_PROGRAM, {"--display=" + c.display, "--fps", "0", "--keys", "{Esc}"}, options);
        EXPECT_EQ(result.exitStatus, 0) << c.display << " " << c.driver << ": " << result.err;
        const std::string name = c.display + " " + c.driver + (c.errorsOnTerminal ? " on the terminal" : "");
        EXPECT_EQ(result.err, "") << name;
        const std::string shown = std::regex_replace(result.out, std::regex("\r\n"), "\n");
        if (c.said.empty()) {
            EXPECT_EQ(shown.find("no sound output"), std::string::npos) << name;
        } else {
            EXPECT_TRUE(shown.starts_with(c.said)) << name << ": " << shown.substr(0, 200);
            EXPECT_EQ(shown.find("no sound output", c.said.size()), std::string::npos) << name << ": said twice";
        }
    }
}

// The line of title/title.cpp holding `needle`: the place a failure there reports.
int sourceLine(const std::string& file, const std::string& needle) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find(needle) != std::string::npos) return number;
    }
    ADD_FAILURE() << needle << " not in " << file;
    return 0;
}

std::string expectedCopyFailure() {
    const int line = sourceLine("title/title.cpp", "copyPage(BLANK_PAGE, DRAWING_PAGE)");
    return "\nIllegal function call in module TEST     at address " +
           console::placeAddress(console::Place{"title.cpp", static_cast<std::uint32_t>(line)}) + "\n";
}

TEST(FailureReport, TwoPagesOfDisplayMemoryFailAtTheFirstCopyOfPageThree) {
    TempDir dir;
    const auto result = cadenzo({"--video-memory", "64", "--trace", (dir / "trace").string(), "--keys", "x"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, expectedCopyFailure());
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::regex_match(result.out, std::regex("\nIllegal function call in module TEST {5}at address "
                                                        "[0-9A-F]{4}:[0-9A-F]{4}\n")));
    const std::vector<std::string> expected = {"start",   "mode 0D", "key 2D78", "failure Illegal function call",
                                               "mode 03", "end"};
    EXPECT_EQ(traceOf(dir / "trace"), expected);
}

TEST(FailureReport, OnTheConsoleItWaitsForAKeyWithTheReportOnTheScreen) {
    TempDir dir;
    support::RunOptions onTerminal;
    onTerminal.onTerminal = true;
    // The first poll finds no key; then the copy fails. The script's next key ('a') is
    // typed when the wait looks for a key, after the discarding, and ends it.
    const auto result =
        cadenzo({"--video-memory", "64", "--trace", (dir / "trace").string(), "--keys",
                 "{wait 1}{text " + (dir / "screen.txt").string() + "}ab{text " + (dir / "after.txt").string() + "}"},
                onTerminal);
    EXPECT_EQ(result.exitStatus, 1);
    // The terminal ends its lines with CR LF.
    EXPECT_EQ(std::regex_replace(result.out, std::regex("\r\n"), "\n"), expectedCopyFailure());
    const auto screen = readLines(dir / "screen.txt");
    ASSERT_EQ(screen.size(), 25u);
    // 40 columns: the report's line wraps.
    EXPECT_EQ(screen[0], "");
    EXPECT_EQ(screen[1], "Illegal function call in module TEST");
    EXPECT_TRUE(std::regex_match(screen[2], std::regex(" at address [0-9A-F]{4}:[0-9A-F]{4}"))) << screen[2];
    EXPECT_EQ(screen[3], "");
    EXPECT_EQ(screen[4], "Hit any key to return to system");
    // The 'a' ended the wait: the script's last tokens came after the end and never ran.
    EXPECT_FALSE(std::filesystem::exists(dir / "after.txt"));
}

TEST(Options, ABadOptionGetsOneLineAndStatusTwo) {
    // clang-format off
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"--video-memory", "100"}, {"--fps", "fast"},
                                               {"--keys", "{Nope}"}, {"--seed"}, {"--display=tv"},
                                               {"--dos-version", "3"}, {"--dos-version", "x.y"},
                                               {"--terminal-graphics=iterm"}, {"--scale", "0"}, {"--scale", "9"},
                                               {"--scale", "2x"}}) {
        // clang-format on
        const auto result = support::run(CADENZO_PROGRAM, args);
        EXPECT_EQ(result.exitStatus, 2) << args[0];
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("cadenzo: ")) << result.err;
    }
}

// --cd is checked as the other options are: a disc that cannot be one stops the start.
TEST(Options, ACdThatIsNoDiscGetsOneLineAndStatusTwo) {
    TempDir dir;
    std::ofstream(dir / "song.wav") << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
    std::filesystem::create_directories(dir / "folder");
    for (const std::string& cd :
         {(dir / "gone.cue").string(), (dir / "folder").string(), (dir / "song.wav").string()}) {
        const auto result = cadenzo({"--cd", cd, "--trace", (dir / "trace.txt").string(), "--keys", "{Esc}"});
        EXPECT_EQ(result.exitStatus, 2) << cd;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.err.starts_with("cadenzo: --cd " + cd + ": ")) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "trace.txt")) << cd << ": the run started";
    }
}

TEST(StartOfARun, AnOlderDosIsRefusedWithTheDisplayUntouched) {
    struct Case {
        std::string version;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{
             {"2.0", true}, {"2.09", true}, {"1.25", true}, {"2.1", false}, {"2.10", false}, {"6.22", false}}) {
        TempDir dir;
        const auto result =
            cadenzo({"--dos-version", c.version, "--trace", (dir / "trace").string(), "--keys", "{Esc}"});
        EXPECT_EQ(result.exitStatus, c.refused ? 1 : 0) << c.version;
        EXPECT_EQ(result.out, c.refused ? "Requires DOS 2.10 or later\n" : "") << c.version;
        // Refused before the PC is even set up: no trace, no mode change.
        EXPECT_EQ(std::filesystem::exists(dir / "trace"), !c.refused) << c.version;
    }
}

TEST(StartOfARun, RunningOutOfMemoryAnywhereIsOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow needs more address space than the limits tried";
#endif
    TempDir dir;
    const auto limited = [](int kilobytes, const std::vector<std::string>& args) {
        std::vector<std::string> words = {"--as=" + std::to_string(kilobytes * 1024), CADENZO_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        return support::run("/usr/bin/prlimit", words);
    };
    // Below some limit the loader itself cannot start the program, and how it fails there
    // (a message, or a crash setting up the threads' memory) is the C library's. The least
    // limit at which --version runs is where cadenzo's own code starts to run.
    int loads = 0;
    for (int kilobytes = 2000; kilobytes <= 16000 && loads == 0; kilobytes += 250)
        if (limited(kilobytes, {"--version"}).exitStatus == 0) loads = kilobytes;
    ASSERT_GT(loads, 0) << "cadenzo --version does not run within 16 MB of address space";
    // From there up to enough for the run: each limit ends the run normally or with the one
    // line; never aborted.
    int outOfMemory = 0, ran = 0;
    for (int kilobytes = loads; kilobytes <= loads + 13000; kilobytes += 250) {
        const auto result =
            limited(kilobytes, {"--display=none", "--keys", "x{shot " + (dir / "s.png").string() + "}{Esc}"});
        if (result.exitStatus == 1) {
            // Out of memory, or a file that could not be written for want of it.
            EXPECT_TRUE(result.err.starts_with("cadenzo: ")) << kilobytes << " KB: " << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << kilobytes << " KB: " << result.err;
            outOfMemory += result.err == "cadenzo: out of memory\n";
        } else {
            EXPECT_EQ(result.exitStatus, 0) << kilobytes << " KB: status " << result.exitStatus << ", signal "
                                            << result.signal << ": " << result.err;
            ++ran;
        }
    }
    EXPECT_GT(outOfMemory, 0);
    EXPECT_GT(ran, 0);
}

// What a run loads beyond the C and C++ libraries, as the dynamic loader reports it: zlib only
// for a shot, terminfo only for the terminal display (which its own tests open).
TEST(StartOfARun, LibrariesAreLoadedOnlyForWhatUsesThem) {
    struct Case {
        const char* name;
        std::string keys;
        bool zlib;
    };
    TempDir dir;
    const Case cases[] = {
        {"a frame", "{wait 1}{Esc}", false},
        {"a shot", "{shot " + (dir / "s.png").string() + "}{Esc}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path logs = dir / c.name;
        std::filesystem::create_directory(logs);
        support::RunOptions options;
        options.environment = {{"LD_DEBUG", "libs"}, {"LD_DEBUG_OUTPUT", (logs / "ld").string()}};
        const auto result = support::run(CADENZO_PROGRAM, {"--display=none", "--keys", c.keys}, options);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::string log;
        for (const auto& file : std::filesystem::directory_iterator(logs)) {
            std::ifstream in(file.path());
            log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_NE(log.find("libc.so.6"), std::string::npos) << "the loader's log shows no library";
        EXPECT_EQ(log.find("libstdc++") == std::string::npos, CXX_RUNTIME_LINKED_IN == 1)
            << "the C++ run-time is linked in, or loaded, as the build says";
        EXPECT_EQ(log.find("libz.so") != std::string::npos, c.zlib) << log.substr(0, 2000);
        EXPECT_EQ(log.find("libtinfo"), std::string::npos) << "terminfo loaded headless";
    }
}

TEST(Options, HelpAndVersion) {
    const auto help = support::run(CADENZO_PROGRAM, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--video-memory"), std::string::npos);
    EXPECT_NE(help.out.find("man cadenzo"), std::string::npos);
    EXPECT_EQ(support::run(CADENZO_PROGRAM, {"-h"}).out, help.out);
    const auto version = support::run(CADENZO_PROGRAM, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "cadenzo " CADENZO_VERSION "\n");
}

TEST(FailureReport, DiscardingTypedAheadKeysTakesNoKeyOfTheScript) {
    TempDir dir;
    support::RunOptions onTerminal;
    onTerminal.onTerminal = true;
    // One key ends the wait, as for a person: the {text} after it never runs.
    const auto result = cadenzo({"--video-memory", "64", "--trace", (dir / "trace").string(), "--keys",
                                 "{wait 1}a{text " + (dir / "after.txt").string() + "}"},
                                onTerminal);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "after.txt"));
    const auto trace = traceOf(dir / "trace");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "script used up"), 0);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "key 1E61"), trace.end());
}

TEST(Options, AFailedWriteIsSaidAndEndsWithStatusOne) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string redirection;  // of cadenzo's standard output
        std::string said;         // in the message on standard error
    };
    const std::string missing = (dir / "no-such-folder" / "x.png").string();
    const std::vector<Case> cases = {
        {{"--display=none", "--keys", "{shot " + missing + "}"}, "", missing},
        {{"--display=none", "--keys", "{shot /dev/full}"}, "", "/dev/full"},
        {{"--display=none", "--keys", "{text /dev/full}"}, "", "/dev/full"},
        {{"--display=none", "--keys", "{text " + missing + "}"}, "", missing},
        {{"--display=none", "--trace", "/dev/full", "--keys", "{Esc}"}, "", "/dev/full"},
        {{"--help"}, ">/dev/full", "write error"},
        {{"--version"}, ">/dev/full", "write error"},
        {{"--help"}, ">&-", "write error"},
        {{"--version"}, ">&-", "write error"},
        {{"--display=none", "--keys", "x12{C-c}"}, ">/dev/full", "report"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" " + c.redirection, CADENZO_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = support::run("/bin/sh", args);
        const std::string name = c.args.back() + " " + c.redirection;
        EXPECT_EQ(result.exitStatus, 1) << name;
        EXPECT_TRUE(result.err.starts_with("cadenzo: ")) << name << ": " << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << name << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << name << ": " << result.err;
    }
}

}  // namespace
