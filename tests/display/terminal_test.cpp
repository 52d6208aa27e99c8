// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_test.cpp: the terminal display in a real terminal (tmux): the card as text on
// its rows and columns, the stars as moving braille, each PC key decoded (through tmux's
// own parsing too), the size check, the terminal given back after every way out, the
// escape-time note; and on a pseudo-terminal the test plays: the picture-mode queries and
// terminals that cannot show the PC.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "tests/display/tmux.h"
#include "tests/support/lock_cycle.h"
#include "tests/support/menu_screen.h"
#include "tests/support/program.h"

namespace {

using displaytest::Tmux;
using displaytest::waitUntil;

struct PaneRun {
    support::TempDir dir;
    Tmux tmux;
    std::filesystem::path trace = dir / "trace";
    std::filesystem::path pid = dir / "pid";

    // cadenzo in the pane; when it ends the shell reports its status and the terminal's modes.
    // `environment`: an env(1) prefix for cadenzo ("" for the pane's own).
    bool start(const std::string& args, int width = 80, int height = 25, const std::string& environment = "") {
        const std::string command = "sh -c 'echo $$ > " + pid.string() + "; exec " + environment +
                                    " " CADENZO_PROGRAM " --display=terminal --trace " + trace.string() + " " + args +
                                    "'; echo \"EXIT $?\"; stty -a; sleep 60";
        return tmux.start(command, width, height);
    }
    bool traced(const std::string& line) {
        for (const std::string& l : support::readLines(trace))
            if (l == line) return true;
        return false;
    }
    // The key words the display typed, in order ("1C0D", ...).
    std::vector<std::string> keys() {
        std::vector<std::string> words;
        for (const std::string& l : support::readLines(trace))
            if (l.starts_with("key ")) words.push_back(l.substr(4));
        return words;
    }
    // Waits for the key list to grow to `count` entries and for no more to follow at once.
    std::vector<std::string> keysAfter(std::size_t count) {
        waitUntil([&] { return keys().size() >= count; }, std::chrono::seconds(5));
        return keys();
    }
    // Whether the title card's lock lights left Caps Lock on, as the frames shown so far say.
    bool capsLockOn() { return support::capsLockAfterFrames(support::framesIn(support::readLines(trace))); }
    bool toMenu() {
        if (!waitUntil([&] { return screenHas("T A L V E K"); })) return false;
        tmux.keys({"m"});
        return waitUntil([&] { return screenHas("Type in your choice (1-6):"); });
    }
    bool screenHas(const std::string& text) { return tmux.text().find(text) != std::string::npos; }
    int cadenzoPid() {
        int n = 0;
        std::ifstream(pid) >> n;
        return n;
    }
};

// A line of the card as the title mode shows it: each character then a blank.
std::u32string spaced(const std::string& text) {
    std::u32string out;
    for (const char c : text) out += {static_cast<char32_t>(c), U' '};
    return out;
}

bool isBraille(char32_t c) { return c >= 0x2801 && c <= 0x28FF; }

TEST(DisplayTerminal, CardTextOnItsRowsAndColumnsAndStarsAsMovingBraille) {
    // A UTF-8 locale named but not installed on this system still means a UTF-8 terminal.
    for (const std::string environment : {"", "env -u LC_ALL -u LC_CTYPE LANG=xx_XX.UTF-8"}) {
        SCOPED_TRACE(environment);
        PaneRun run;
        ASSERT_TRUE(run.start("--seed 1 --fps 60", 80, 25, environment));
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("H I T   A N Y   K E Y"); })) << run.tmux.text();
        // clang-format off
    const struct {
        int row, column;
        std::string text;
    } card[] = {
        {4, 10, "TALVEK SOFTWARE PRESENTS"}, {6, 14, "    CADENZO"}, {7, 14, "     V1.1"},
        {8, 12, "BY: PERCIM TALVEK"},        {9, 10, "A CD PLAYER FOR YOUR PC!"},
        {23, 3, "HIT ANY KEY TO CONTINUE, ESC TO EXIT."},
    };
        // clang-format on
        const std::vector<std::u32string> first = run.tmux.lines();
        ASSERT_GE(first.size(), 25u);
        for (const auto& line : card) {
            const std::u32string expected = spaced(line.text);
            const std::size_t at = static_cast<std::size_t>(2 * (line.column - 1));
            const std::u32string& shown = first[static_cast<std::size_t>(line.row - 1)];
            ASSERT_GE(shown.size(), at + expected.size() - 1) << "row " << line.row;
            // Blanks of the card may hold a passing star; every character must stand in its place.
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (expected[i] != U' ') {
                    EXPECT_EQ(shown[at + i], expected[i]) << "row " << line.row << " index " << i;
                }
            }
        }
        // Stars are braille, and they move.
        const auto brailleCells = [](const std::vector<std::u32string>& lines) {
            std::vector<std::pair<std::size_t, std::size_t>> cells;
            for (std::size_t r = 0; r < lines.size(); ++r)
                for (std::size_t c = 0; c < lines[r].size(); ++c)
                    if (isBraille(lines[r][c])) cells.emplace_back(r, c);
            return cells;
        };
        const auto before = brailleCells(first);
        EXPECT_FALSE(before.empty());
        EXPECT_TRUE(waitUntil([&] { return brailleCells(run.tmux.lines()) != before; }));
        // A star is one pixel: over many frames no more braille than the card's 35 stars, so
        // no star is left behind where it was.
        std::size_t most = 0, screens = 0;
        std::vector<std::pair<std::size_t, std::size_t>> last;
        EXPECT_TRUE(waitUntil([&] {
            const auto now = brailleCells(run.tmux.lines());
            most = std::max(most, now.size());
            if (now != last) ++screens;
            last = now;
            return screens >= 12;
        }));
        EXPECT_LE(most, 35u);
        run.tmux.keys({"Escape"});
        EXPECT_TRUE(waitUntil([&] { return run.screenHas("EXIT 0"); }));
    }
}

TEST(DisplayTerminal, TheMenuReadsAsTextInTheTerminal) {
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60"));
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("H I T   A N Y   K E Y"); })) << run.tmux.text();
    run.tmux.keys({"m"});
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("Type in your choice (1-6):"); })) << run.tmux.text();
    run.tmux.keys({"7", "5"});
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("(1-6): 75"); })) << run.tmux.text();
    std::vector<std::string> menu(support::MENU_LINES.begin(), support::MENU_LINES.end());
    menu.push_back("Type in your choice (1-6): 75");
    std::istringstream pane(run.tmux.text());
    std::vector<std::string> rows;
    for (std::string line; std::getline(pane, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), menu.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(rows[i], support::trimmed(menu[i])) << "row " << i + 1;
    }
    // The cursor stands after the typed text.
    EXPECT_EQ(run.tmux.format("#{cursor_y} #{cursor_x} #{cursor_flag}"), "9 29 1");
    run.tmux.keys({"Enter"});
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("H I T   A N Y   K E Y"); })) << run.tmux.text();
    run.tmux.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return run.screenHas("EXIT 0"); }));
}

TEST(DisplayTerminal, EachPcKeyDecoded) {
    // One run: each key in turn at the menu's prompt, whose editor ignores or uses them;
    // the ones that end the prompt come last.
    // A letter is its key read with the flags byte, so Caps Lock left on turns its case.
    const struct {
        std::vector<std::string> tmuxKeys;
        const char* word;
        const char* withCapsLock = nullptr;
    } cases[] = {
        {{"Left"}, "4B00"},   {{"Right"}, "4D00"},     {{"Up"}, "4800"},        {{"Down"}, "5000"},
        {{"C-Left"}, "7300"}, {{"C-Right"}, "7400"},   {{"C-End"}, "7500"},     {{"C-Home"}, "7700"},
        {{"Home"}, "4700"},   {{"End"}, "4F00"},       {{"PPage"}, "4900"},     {{"NPage"}, "5100"},
        {{"IC"}, "5200"},     {{"DC"}, "5300"},        {{"IC"}, "5200"},        {{"F1"}, "3B00"},
        {{"F5"}, "3F00"},     {{"F10"}, "4400"},       {{"F12"}, "8600"},       {{"S-F1"}, "5400"},
        {{"M-x"}, "2D00"},    {{"M-a"}, "1E00"},       {{"Escape"}, "011B"},    {{"BSpace"}, "0E08"},
        {{"Tab"}, "0F09"},    {{"a"}, "1E61", "1E41"}, {{"A"}, "1E41", "1E61"}, {{"5"}, "0635"},
        {{"C-\\"}, "0000"},   {{"Enter"}, "1C0D"},     {{"C-c"}, "2E03"},
    };
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60"));
    ASSERT_TRUE(run.toMenu()) << run.tmux.text();
    const std::size_t before = run.keys().size();
    const bool capsLock = run.capsLockOn();
    std::size_t expected = before;
    for (const auto& c : cases) {
        const char* word = capsLock && c.withCapsLock ? c.withCapsLock : c.word;
        run.tmux.keys(c.tmuxKeys);
        // Each key is typed once it is alone: Escape followed at once by a key is Alt with it.
        const std::vector<std::string> keys = run.keysAfter(++expected);
        ASSERT_EQ(keys.size(), expected) << c.tmuxKeys[0] << " should give " << word;
        EXPECT_EQ(keys.back(), word) << c.tmuxKeys[0] << (capsLock ? " with Caps Lock on" : "");
    }
}

// Keys in the raw forms of each terminal, sent to the pane as bytes, at the menu's prompt:
// each gives its BIOS word and types nothing into the line.
TEST(DisplayTerminal, ModifiedFunctionKeysAndUnknownSequencesTypeNothing) {
    // clang-format off
    const struct {
        const char* form;
        std::string bytes;
        std::vector<std::string> tmuxKeys;  // or tmux's own key, in tmux's own form
        const char* word;                   // nullptr: swallowed
    } cases[] = {
        {"xterm S-F1", "\033[1;2P", {}, "5400"},      {"xterm C-F1", "\033[1;5P", {}, "5E00"},
        {"xterm M-F1", "\033[1;3P", {}, "6800"},      {"xterm S-F5", "\033[15;2~", {}, "5800"},
        {"xterm C-F10", "\033[21;5~", {}, "6700"},    {"xterm M-F12", "\033[24;3~", {}, "8C00"},
        {"xterm S-F11", "\033[23;2~", {}, "8700"},    {"screen F1", "\033OP", {}, "3B00"},
        {"screen S-F2", "\033O2Q", {}, "5500"},       {"screen C-F3", "\033O1;5R", {}, "6000"},
        {"rxvt F1", "\033[11~", {}, "3B00"},          {"rxvt S-F3", "\033[25~", {}, "5600"},
        {"rxvt S-F10", "\033[34~", {}, "5D00"},       {"rxvt S-F12", "\033[24$", {}, "8800"},
        {"rxvt C-F2", "\033[12^", {}, "5F00"},        {"rxvt C-F11", "\033[23^", {}, "8900"},
        {"rxvt M-F4", "\033\033[14~", {}, "6B00"},    {"linux F3", "\033[[C", {}, "3D00"},
        {"tmux S-F1", "", {"S-F1"}, "5400"},           {"tmux C-F4", "", {"C-F4"}, "6100"},
        {"tmux M-F6", "", {"M-F6"}, "6D00"},           {"tmux S-F12", "", {"S-F12"}, "8800"},
        {"tmux C-F11", "", {"C-F11"}, "8900"},         {"tmux M-F11", "", {"M-F11"}, "8B00"},
        {"unknown CSI", "\033[99;7z", {}, nullptr},   {"OSC", "\033]0;a title\007", {}, nullptr},
        {"OSC ended by ST", "\033]52;c;YWJj\033\\", {}, nullptr}, {"DCS", "\033P+q544e\033\\", {}, nullptr},
        {"device attributes answer", "\033[?64;1;2c", {}, nullptr},
    };
    // clang-format on
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60"));
    ASSERT_TRUE(run.toMenu()) << run.tmux.text();
    std::size_t expected = run.keys().size();
    for (const auto& c : cases) {
        if (c.tmuxKeys.empty()) run.tmux.bytes(c.bytes);
        else run.tmux.keys(c.tmuxKeys);
        if (c.word == nullptr) continue;
        const std::vector<std::string> keys = run.keysAfter(++expected);
        ASSERT_EQ(keys.size(), expected) << c.form << " should give " << c.word;
        EXPECT_EQ(keys.back(), c.word) << c.form;
    }
    // The swallowed ones gave nothing, and no part of any came through as typing.
    run.tmux.keys({"7", "5"});
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("(1-6): 75"); })) << run.tmux.text();
    const std::vector<std::string> keys = run.keysAfter(expected + 2);
    EXPECT_EQ(keys.size(), expected + 2);
    std::istringstream pane(run.tmux.text());
    std::string line;
    while (std::getline(pane, line) && line.find("Type in your choice") == std::string::npos) {
    }
    EXPECT_EQ(support::trimmed(line), "Type in your choice (1-6): 75");
}

// Escape and a letter typed 50 ms apart, through a client attached to tmux: with a short
// escape-time tmux passes them on apart and they are two keys; with its default of 500 ms
// tmux itself makes them Alt with the letter, and CADENZO says so when it ends.
TEST(DisplayTerminal, EscapeThenALetterThroughTmuxAndTheEscapeTimeNote) {
    // (x is the X key: with Caps Lock left on by the title card, it reads as X.)
    const struct {
        const char* escapeTime;
        std::vector<std::string> words, withCapsLock;
        bool note;
    } cases[] = {
        {"10", {"011B", "2D78"}, {"011B", "2D58"}, false},
        {"500", {"2D00"}, {"2D00"}, true},
    };
    for (const auto& c : cases) {
        PaneRun run;
        const std::filesystem::path config = run.dir / "tmux.conf";
        std::ofstream(config) << "set -sg escape-time " << c.escapeTime << "\n";
        run.tmux.useConfig(config.string());
        ASSERT_TRUE(run.start("--seed 1 --fps 60"));
        run.tmux.setOption("status", "off");
        displaytest::AttachedClient client(run.tmux);
        ASSERT_TRUE(client.started());
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("T A L V E K"); })) << run.tmux.text();
        client.type("m");
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("Type in your choice (1-6):"); })) << run.tmux.text();
        const std::size_t before = run.keys().size();
        const auto typed = std::chrono::steady_clock::now();
        client.type("\033");
        // The gap between the two keys is what is tried here.
        std::this_thread::sleep_until(typed + std::chrono::milliseconds(50));
        client.type("x");
        std::vector<std::string> keys = run.keysAfter(before + c.words.size());
        keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(std::min(before, keys.size())));
        EXPECT_EQ(keys, run.capsLockOn() ? c.withCapsLock : c.words) << "escape-time " << c.escapeTime;
        // Enter leaves the prompt for the card, whose Escape ends the run.
        client.type("\r");
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("H I T   A N Y   K E Y"); })) << run.tmux.text();
        run.tmux.keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("EXIT 0"); })) << run.tmux.text();
        const bool note = run.screenHas("escape-time") && run.screenHas("set -sg escape-time 10");
        EXPECT_EQ(note, c.note) << run.tmux.text();
        if (c.note) {
            EXPECT_TRUE(run.screenHas("tmux waits " + std::string(c.escapeTime) + " ms")) << run.tmux.text();
        }
    }
}

// What the shell sees of the terminal once cadenzo is gone.
void expectTerminalGivenBack(PaneRun& run, const std::string& exitLine) {
    ASSERT_TRUE(waitUntil([&] { return run.screenHas(exitLine); })) << run.tmux.text();
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("speed"); }));  // stty -a has printed
    std::string text = run.tmux.text();
    text = text.substr(text.find(exitLine));
    std::istringstream words(text);
    bool echo = false, icanon = false, isig = false;
    for (std::string w; words >> w;) {
        echo = echo || w == "echo";
        icanon = icanon || w == "icanon";
        isig = isig || w == "isig";
    }
    EXPECT_TRUE(echo) << text;
    EXPECT_TRUE(icanon) << text;
    EXPECT_TRUE(isig) << text;
    EXPECT_EQ(run.tmux.format("#{alternate_on}"), "0");
    EXPECT_EQ(run.tmux.format("#{cursor_flag}"), "1");
    EXPECT_EQ(run.tmux.format("#{keypad_flag} #{keypad_cursor_flag}"), "0 0") << "the keypad out of transmit mode";
}

TEST(DisplayTerminal, GivenBackAfterSignals) {
    const struct {
        int signal;
        const char* exitLine;
    } cases[] = {{SIGTERM, "EXIT 143"}, {SIGHUP, "EXIT 129"}, {SIGINT, "EXIT 130"}, {SIGQUIT, "EXIT 131"}};
    for (const auto& c : cases) {
        PaneRun run;
        ASSERT_TRUE(run.start("--seed 1 --fps 60"));
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("T A L V E K"); }));
        ASSERT_EQ(run.tmux.format("#{alternate_on}"), "1");
        ASSERT_EQ(run.tmux.format("#{keypad_flag} #{keypad_cursor_flag}"), "1 1");
        const int pid = run.cadenzoPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        expectTerminalGivenBack(run, c.exitLine);
    }
}

// Under a shell with job control: stopped from outside, the terminal is the shell's as
// it was; continued with fg, the display takes it again, raw, and draws the screen whole.
TEST(DisplayTerminal, GivenBackOnAStopAndTakenAgainAfterFg) {
    support::TempDir dir;
    Tmux tmux;
    const std::string pid = (dir / "pid").string();
    ASSERT_TRUE(tmux.start("bash --norc --noprofile -i"));
    ASSERT_TRUE(waitUntil([&] { return tmux.text().find("bash") != std::string::npos; })) << tmux.text();
    tmux.keys(
        {"sh -c 'echo $$ > " + pid + "; exec " CADENZO_PROGRAM " --display=terminal --seed 1 --fps 60'", "Enter"});
    const auto shows = [&](const std::string& text) { return tmux.text().find(text) != std::string::npos; };
    ASSERT_TRUE(waitUntil([&] { return shows("T A L V E K"); })) << tmux.text();
    ASSERT_EQ(tmux.format("#{alternate_on} #{keypad_flag} #{keypad_cursor_flag}"), "1 1 1");
    int cadenzo = 0;
    std::ifstream(pid) >> cadenzo;
    ASSERT_GT(cadenzo, 0);
    ASSERT_EQ(::kill(cadenzo, SIGTSTP), 0);
    EXPECT_TRUE(waitUntil([&] { return shows("Stopped"); })) << tmux.text();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux.format("#{keypad_flag} #{keypad_cursor_flag}"), "0 0");
    tmux.keys({"fg", "Enter"});
    // The alternate screen comes back empty: only a whole redraw shows the card's text.
    EXPECT_TRUE(waitUntil([&] { return shows("T A L V E K"); })) << tmux.text();
    EXPECT_EQ(tmux.format("#{alternate_on} #{keypad_flag} #{keypad_cursor_flag}"), "1 1 1");
    // Raw again: one key, with no Enter after it, opens the menu.
    tmux.keys({"m"});
    EXPECT_TRUE(waitUntil([&] { return shows("Type in your choice (1-6):"); })) << tmux.text();
    ::kill(cadenzo, SIGTERM);
}

TEST(DisplayTerminal, GivenBackAfterAFailureReport) {
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60 --video-memory 64"));
    ASSERT_TRUE(waitUntil([&] { return run.traced("failure Illegal function call"); })) << support::readFile(run.trace);
    // The report waits for a key on the console.
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("I l l e g a l"); })) << run.tmux.text();
    // It drops keys typed in its first moments; a key a second until it ends.
    for (int tries = 0; tries < 10 && !run.screenHas("EXIT"); ++tries) {
        run.tmux.keys({"x"});
        waitUntil([&] { return run.screenHas("EXIT"); }, std::chrono::seconds(1));
    }
    expectTerminalGivenBack(run, "EXIT 1");
    EXPECT_TRUE(run.screenHas("Illegal function call")) << "the report is written again on the normal screen";
}

TEST(DisplayTerminal, TooSmallTerminalSaysSoUntilResized) {
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60", 70, 20));
    EXPECT_TRUE(waitUntil([&] {
        return run.screenHas("CADENZO needs a terminal of at least 80x25; this one is 70x20");
    })) << run.tmux.text();
    run.tmux.resize(80, 25);
    EXPECT_TRUE(waitUntil([&] { return run.screenHas("T A L V E K"); })) << run.tmux.text();
    run.tmux.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return run.screenHas("EXIT 0"); }));
}

// cadenzo on a pseudo-terminal that the test plays: it reads what cadenzo writes and
// answers the queries in it, or stays silent.
struct PlayedTerminal {
    int master = -1;
    pid_t child = -1;
    std::string output;
    int status = -1;

    PlayedTerminal(const std::vector<std::string>& args, const std::string& term) {
        std::vector<std::string> argv = {CADENZO_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        winsize size{25, 80, 800, 500};
        child = forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            setenv("TERM", term.c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("TMUX");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execv(pointers[0], pointers.data());
            _exit(127);
        }
    }
    ~PlayedTerminal() {
        if (child > 0 && status == -1) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    // Reads until the program ends (or the deadline passes, when it is killed); `answer`
    // sees the output so far and may reply once.
    void play(const std::function<std::string(const std::string&)>& answer) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool answered = false;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[65536];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                output.append(buffer, static_cast<std::size_t>(n));
                if (!answered && answer) {
                    const std::string reply = answer(output);
                    if (!reply.empty()) {
                        answered = true;
                        ASSERT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
                    }
                }
            }
        }
        // The terminal is closed; the program is ending, or is stuck and killed.
        int s = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(child, &s, WNOHANG) == child) {
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        status = -2;
    }
};

TEST(DisplayTerminal, PictureModesAskTheTerminalFirst) {
    const struct {
        const char* what;
        const char* mode;
        const char* query;
        std::string answer;   // empty: the terminal stays silent
        const char* picture;  // what a frame of the picture starts with; nullptr: text
        const char* note;
    } cases[] = {
        {"kitty answers", "kitty", "\033_Gi=31,s=1,v=1,a=q", "\033_Gi=31;OK\033\\\033[?62;c", "\033_Ga=T", nullptr},
        {"kitty: only the attributes", "kitty", "\033_Gi=31,s=1,v=1,a=q", "\033[?62;22c", nullptr,
         "the terminal does not speak the kitty graphics protocol; showing text instead"},
        {"kitty: silence", "kitty", "\033_Gi=31,s=1,v=1,a=q", "", nullptr,
         "the terminal did not answer; showing text instead"},
        {"sixel answers", "sixel", "\033[c", "\033[?63;1;2;4;6c", "\033P0;1;0q", nullptr},
        {"sixel not listed", "sixel", "\033[c", "\033[?64;1;2;6c", nullptr,
         "the terminal does not list sixel graphics; showing text instead"},
        {"sixel: silence", "sixel", "\033[c", "", nullptr, "the terminal did not answer; showing text instead"},
    };
    for (const auto& c : cases) {
        PlayedTerminal terminal({"--display=terminal", std::string("--terminal-graphics=") + c.mode, "--seed", "1",
                                 "--fps", "60", "--keys", "{wait 20}{Esc}"},
                                "xterm-256color");
        terminal.play([&](const std::string& output) {
            return output.find(c.query) != std::string::npos ? c.answer : std::string();
        });
        EXPECT_EQ(terminal.status, 0) << c.what;
        EXPECT_NE(terminal.output.find(c.query), std::string::npos) << c.what << ": the query was not asked";
        if (c.picture) {
            EXPECT_NE(terminal.output.find(c.picture), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(terminal.output.find("\033_Ga=T"), std::string::npos) << c.what;
            EXPECT_EQ(terminal.output.find("\033P0;1;0q"), std::string::npos) << c.what;
            // The card as text: braille stars.
            EXPECT_NE(terminal.output.find("\xE2\xA0"), std::string::npos) << c.what;
        }
        if (c.note) {
            EXPECT_NE(terminal.output.find(std::string("cadenzo: --terminal-graphics=") + c.mode + ": " + c.note),
                      std::string::npos)
                << c.what << "\n"
                << terminal.output.substr(0, 400);
        } else {
            EXPECT_EQ(terminal.output.find("showing text instead"), std::string::npos) << c.what;
        }
    }
}

TEST(DisplayTerminal, ATerminalThatCannotShowThePcIsRefusedInOneLine) {
    const struct {
        const char* term;
        const char* needs;
    } cases[] = {
        {"dumb", "needs a terminal with cursor addressing and colours, which TERM=dumb does not have"},
        {"vt100", "needs a terminal with at least 8 colours, which TERM=vt100 does not have"},
        {"xterm-mono", "needs a terminal with at least 8 colours, which TERM=xterm-mono does not have"},
        {"no-such-terminal", "terminfo does not know the terminal type 'no-such-terminal'"},
    };
    for (const auto& c : cases) {
        PlayedTerminal terminal({"--display=terminal", "--seed", "1", "--keys", "{wait 20}{Esc}"}, c.term);
        terminal.play(nullptr);
        EXPECT_EQ(terminal.status, 1) << c.term;
        EXPECT_NE(terminal.output.find(c.needs), std::string::npos) << c.term << ": " << terminal.output;
        // One line, and nothing drawn.
        EXPECT_EQ(std::count(terminal.output.begin(), terminal.output.end(), '\n'), 1) << terminal.output;
        EXPECT_EQ(terminal.output.find("\033"), std::string::npos) << terminal.output;
    }
}

}  // namespace
