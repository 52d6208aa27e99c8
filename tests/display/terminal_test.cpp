// terminal_test.cpp: the terminal display in a real terminal (tmux): the card as text on
// its rows and columns, the stars as moving braille, each PC key decoded, the size check,
// and the terminal given back after every way out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/display/tmux.h"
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
    bool start(const std::string& args, int width = 80, int height = 25) {
        const std::string command = "sh -c 'echo $$ > " + pid.string() + "; exec " CADENZO_PROGRAM
                                    " --display=terminal --trace " + trace.string() + " " + args +
                                    "'; echo \"EXIT $?\"; stty -a; sleep 60";
        return tmux.start(command, width, height);
    }
    bool traced(const std::string& line) {
        for (const std::string& l : support::readLines(trace))
            if (l == line) return true;
        return false;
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
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60"));
    ASSERT_TRUE(waitUntil([&] { return run.screenHas("H I T   A N Y   K E Y"); })) << run.tmux.text();
    const struct {
        int row, column;
        std::string text;
    } card[] = {
        {4, 10, "TALVEK SOFTWARE PRESENTS"}, {6, 14, "    CADENZO"}, {7, 14, "     V1.1"},
        {8, 12, "BY: PERCIM TALVEK"},        {9, 10, "A CD PLAYER FOR YOUR PC!"},
        {23, 3, "HIT ANY KEY TO CONTINUE, ESC TO EXIT."},
    };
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
    run.tmux.keys({"Escape"});
    EXPECT_TRUE(waitUntil([&] { return run.screenHas("EXIT 0"); }));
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
    const struct {
        std::vector<std::string> tmuxKeys;
        const char* word;
    } cases[] = {
        {{"Left"}, "4B00"},   {{"Right"}, "4D00"},  {{"Up"}, "4800"},      {{"Down"}, "5000"},
        {{"C-Left"}, "7300"}, {{"C-Right"}, "7400"}, {{"C-End"}, "7500"},   {{"C-Home"}, "7700"},
        {{"Home"}, "4700"},   {{"End"}, "4F00"},    {{"PPage"}, "4900"},   {{"NPage"}, "5100"},
        {{"IC"}, "5200"},     {{"DC"}, "5300"},     {{"F1"}, "3B00"},      {{"F5"}, "3F00"},
        {{"F10"}, "4400"},    {{"F12"}, "8600"},    {{"S-F1"}, "5400"},    {{"M-x"}, "2D00"},
        {{"M-a"}, "1E00"},    {{"Escape"}, "011B"}, {{"C-\\"}, "0000"},    {{"Enter"}, "1C0D"},
        {{"BSpace"}, "0E08"}, {{"Tab"}, "0F09"},    {{"C-c"}, "2E03"},     {{"a"}, "1E61"},
        {{"A"}, "1E41"},      {{"5"}, "0635"},
    };
    for (const auto& c : cases) {
        PaneRun run;
        ASSERT_TRUE(run.start("--seed 1 --fps 60"));
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("T A L V E K"); }));
        run.tmux.keys(c.tmuxKeys);
        EXPECT_TRUE(waitUntil([&] { return run.traced(std::string("key ") + c.word); }, std::chrono::seconds(5)))
            << c.tmuxKeys[0] << " should give " << c.word << "; trace:\n" << support::readFile(run.trace);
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
}

TEST(DisplayTerminal, GivenBackAfterSignals) {
    const struct {
        int signal;
        const char* exitLine;
    } cases[] = {{SIGTERM, "EXIT 143"}, {SIGHUP, "EXIT 129"}, {SIGINT, "EXIT 130"}};
    for (const auto& c : cases) {
        PaneRun run;
        ASSERT_TRUE(run.start("--seed 1 --fps 60"));
        ASSERT_TRUE(waitUntil([&] { return run.screenHas("T A L V E K"); }));
        ASSERT_EQ(run.tmux.format("#{alternate_on}"), "1");
        const int pid = run.cadenzoPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        expectTerminalGivenBack(run, c.exitLine);
    }
}

TEST(DisplayTerminal, GivenBackAfterAFailureReport) {
    PaneRun run;
    ASSERT_TRUE(run.start("--seed 1 --fps 60 --video-memory 64"));
    ASSERT_TRUE(waitUntil([&] { return run.traced("failure Illegal function call"); }))
        << support::readFile(run.trace);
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

}  // namespace
