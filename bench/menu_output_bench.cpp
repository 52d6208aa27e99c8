// SPDX-License-Identifier: GPL-3.0-or-later
// menu_output_bench.cpp: a program printing 10 MB of lines through the menu (action 3, the
// real cadenzo headless with a stand-in trkplay) until "Press any key to continue", against
// tmux showing the same output, measured in the same run; and what one scroll of the
// adapter costs against copying one text row's cells.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/display/child_run.h"
#include "bench/timing.h"
#include "platform/pc/adapter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t OUTPUT_BYTES = 10u << 20;

// Lines of 40 to 79 characters, as a listing would print them.
std::string makeLines() {
    std::string text;
    text.reserve(OUTPUT_BYTES + 100);
    const std::string words = "the track list of the disc in the drive, its times and the total play time.....";
    for (unsigned n = 0; text.size() < OUTPUT_BYTES; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%08u ", n);
        text += number;
        text.append(words, 0, 31 + (n * 7) % 40);
        text += '\n';
    }
    text.resize(OUTPUT_BYTES);
    text.back() = '\n';
    return text;
}

struct Folder {
    Folder() {
        path = fs::temp_directory_path() / ("cadenzo-menu-bench-" + std::to_string(::getpid()));
        fs::create_directories(path / "bin");
        fs::create_directories(path / "c");
        const std::string lines = makeLines();
        lastLine = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
        lastLine.pop_back();
        std::ofstream(path / "lines.txt", std::ios::binary) << lines;
        const fs::path player = path / "bin" / "trkplay";
        std::ofstream(player) << "#!/bin/sh\nexec cat '" << (path / "lines.txt").string() << "'\n";
        fs::permissions(player, fs::perms::owner_all);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
    std::string lastLine;
};

// Runs a program to its end, its output thrown away; killed (and false) after two minutes.
bool runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {}) {
    // The extra entries replace ours of the same name.
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : extraEnvironment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced) environment.push_back(entry);
    }
    const pid_t child = bench::spawnQuiet(args, environment);
    if (child < 0) return false;
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program's last line, and under it the menu's message.
bool screenShowsTheEnd(const fs::path& dump, const std::string& lastLine) {
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(lastLine + "\nPress any key to continue\n") != std::string::npos;
}

// The menu's action 3 with an empty track line; the screen is dumped at the wait that follows.
bool cadenzoRun(const Folder& folder) {
    const fs::path dump = folder.path / "screen.txt";
    fs::remove(dump);
    const bool ended =
        runToEnd({CADENZO_PROGRAM, "--display=none", "--seed", "1", "--drive", "C=" + (folder.path / "c").string(),
                  "--keys", "x3{Enter}{Enter}{text " + dump.string() + "}q{Esc}"},
                 {"PATH=" + (folder.path / "bin").string() + ":/usr/bin:/bin"});
    return ended && screenShowsTheEnd(dump, folder.lastLine);
}

// tmux showing `cat` of the same lines in an 80x25 pane, until cat has ended.
bool tmuxRun(const Folder& folder) {
    const std::string socket = "cadenzo-bench-" + std::to_string(::getpid());
    const std::string command =
        "cat '" + (folder.path / "lines.txt").string() + "'; " TMUX_PROGRAM " -L " + socket + " wait-for -S done";
    const bool shown = runToEnd({TMUX_PROGRAM, "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y",
                                 "25", command}) &&
                       runToEnd({TMUX_PROGRAM, "-L", socket, "wait-for", "done"});
    runToEnd({TMUX_PROGRAM, "-L", socket, "kill-server"});
    return shown;
}

template <typename Run>
double seconds(Run run, bool& ok) {
    const auto start = Clock::now();
    ok = run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ProgramOutputThroughTheMenu(benchmark::State& state) {
    const Folder folder;
    double cadenzoBest = 1e9, tmuxBest = 1e9;
    // The two take turns, so both meet the same machine; the best of each counts.
    for (auto _ : state) {
        bool ok = false;
        cadenzoBest = std::min(cadenzoBest, seconds([&] { return cadenzoRun(folder); }, ok));
        if (!ok) {
            state.SkipWithError("cadenzo did not show the last line and \"Press any key to continue\"");
            return;
        }
        tmuxBest = std::min(tmuxBest, seconds([&] { return tmuxRun(folder); }, ok));
        if (!ok) {
            state.SkipWithError("tmux did not show the output");
            return;
        }
    }
    const double megabytes = static_cast<double>(OUTPUT_BYTES) / 1e6;
    state.counters["cadenzo_MB_per_s"] = megabytes / cadenzoBest;
    state.counters["tmux_MB_per_s"] = megabytes / tmuxBest;
    state.counters["speed_vs_tmux_goal_1"] = tmuxBest / cadenzoBest;
}
BENCHMARK(BM_ProgramOutputThroughTheMenu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A menu-mode page full of text: a row of characters written on row 25, with and without
// the teletype's line feed that scrolls the whole screen after it, and the text window's
// scroll after a row written on row 24. What the scroll adds is set against copying one
// text row's cells.
void BM_ScrollOneRow(benchmark::State& state) {
    host::Adapter adapter;
    adapter.requestMode(console::Mode::Menu);
    const int columns = adapter.geometry().columns;
    const auto writeRow = [&](int row) {
        adapter.moveCursor(row, 1);
        for (int column = 0; column < columns; ++column)
            adapter.putCharacter(static_cast<std::uint8_t>('A' + column % 26));
    };
    for (int row = 1; row <= 25; ++row) writeRow(row);
    // Drawn once, as a display's frame would; then row 25 comes in fresh, as after any line
    // feed, so that every case writes its row into the same kind of row.
    (void)adapter.pixels(0);
    adapter.moveCursor(25, 1);
    adapter.teletype('\n');
    std::vector<host::Cell> from(static_cast<std::size_t>(columns)), to(from.size());
    const auto copyRow = [&] {
        std::memcpy(to.data(), from.data(), sizeof(host::Cell) * from.size());
        benchmark::ClobberMemory();
        from[0].character ^= 1;
    };
    const auto rowOnly = [&] { writeRow(25); };
    const auto rowAndLineFeed = [&] {
        writeRow(25);
        adapter.teletype('\n');
    };
    const auto rowAndWindowScroll = [&] {
        writeRow(24);
        adapter.scrollTextWindow();
    };
    double copyNs = 1e18, rowNs = 1e18, lineFeedNs = 1e18, windowNs = 1e18;
    for (auto _ : state) {
        copyNs = std::min(copyNs, bench::nsPerRound(copyRow, 1000));
        rowNs = std::min(rowNs, bench::nsPerRound(rowOnly, 1000));
        lineFeedNs = std::min(lineFeedNs, bench::nsPerRound(rowAndLineFeed, 1000));
        windowNs = std::min(windowNs, bench::nsPerRound(rowAndWindowScroll, 1000));
    }
    state.counters["row_of_cells_copy_ns"] = copyNs;
    state.counters["row_written_ns"] = rowNs;
    state.counters["line_feed_adds_ns"] = lineFeedNs - rowNs;
    state.counters["window_scroll_adds_ns"] = windowNs - rowNs;
    state.counters["line_feed_vs_row_copy"] = (lineFeedNs - rowNs) / copyNs;
}
BENCHMARK(BM_ScrollOneRow)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
