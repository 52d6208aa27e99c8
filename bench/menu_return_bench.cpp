// SPDX-License-Identifier: GPL-3.0-or-later
// menu_return_bench.cpp: how soon the menu goes on after a one-line program has ended
// (the real cadenzo headless, action 3 with a stand-in trkplay), against the program's
// own run time, measured in the same run. The stand-in marks its end on a FIFO; the menu's
// screen dump at "Press any key to continue" arrives on another.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/display/child_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 40;

struct Folder {
    Folder() {
        // The process id keeps benchmarks running at the same time out of each other's folders.
        path = fs::temp_directory_path() / ("cadenzo-return-bench-" + std::to_string(::getpid()));
        fs::create_directories(path / "bin");
        fs::create_directories(path / "c");
        ::mkfifo((path / "mark").c_str(), 0600);
        ::mkfifo((path / "screen").c_str(), 0600);
        const fs::path player = path / "bin" / "trkplay";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before anything executes it. The mark is its last command, so the shell's own exit
        // still falls within the measured gap.
        std::ofstream(player) << "#!/bin/sh\necho \"one line\"\nprintf x > \"$BENCH_MARK\"\n";
        fs::permissions(player, fs::perms::owner_all);
        // Held open for reading (and writing, so that no writer's close is an end).
        mark = ::open((path / "mark").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        screen = ::open((path / "screen").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~Folder() {
        ::close(mark);
        ::close(screen);
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
    int mark = -1, screen = -1;
};

// The inherited PATH is dropped, so the caller must supply one in extraEnvironment or the child
// gets none.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = extraEnvironment;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("PATH=")) environment.emplace_back(*e);
    return bench::spawnQuiet(args, environment);
}

// Empties the FIFO and tells whether it held anything. The descriptor must be non-blocking: the
// loop ends when read fails on an empty FIFO, and would otherwise hang there.
bool drained(int fd) {
    char buffer[65536];
    bool any = false;
    while (::read(fd, buffer, sizeof buffer) > 0) any = true;
    return any;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Spread {
    double min, median, max;
};
// The values must not be empty. For an even count the median is the upper middle one: 120 values
// give index 60, the 61st smallest.
Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// The time from each mark of the program's end to the next screen dump, over one run of
// cadenzo doing the action ROUNDS times.
std::vector<double> menuReturns(const Folder& folder, std::string& error) {
    std::string keys;
    // All rounds go into one key script, so a single launch yields every sample and cadenzo's
    // start-up is in none of them.
    for (int i = 0; i < ROUNDS; ++i) keys += "x3{Enter}1{Enter}{text " + (folder.path / "screen").string() + "}q";
    keys += "{Esc}";
    const pid_t cadenzo = spawn(
        {CADENZO_PROGRAM, "--display=none", "--seed", "1", "--drive", "C=" + (folder.path / "c").string(), "--keys",
         keys},
        {"PATH=" + (folder.path / "bin").string() + ":/usr/bin:/bin", "BENCH_MARK=" + (folder.path / "mark").string()});
    std::vector<double> returns;
    if (cadenzo < 0) {
        error = "cadenzo did not start";
        return returns;
    }
    bool marked = false;
    Clock::time_point ended{};
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (::waitpid(cadenzo, &status, WNOHANG) == 0 && Clock::now() < deadline) {
        pollfd fds[2] = {{folder.mark, POLLIN, 0}, {folder.screen, POLLIN, 0}};
        // Data wakes poll at once, so the 10 ms limit does not coarsen the samples; it only bounds
        // how long the child's exit or the deadline goes unnoticed.
        if (::poll(fds, 2, 10) <= 0) continue;
        const auto now = Clock::now();
        // The mark is handled before the screen: if both arrive in one wake, they share the same
        // time and the sample is 0 ms instead of being lost.
        if ((fds[0].revents & POLLIN) && drained(folder.mark)) {
            ended = now;
            marked = true;
        }
        // A dump counts only after a mark, and clearing the flag keeps a dump that arrives in
        // several pieces from counting twice.
        if ((fds[1].revents & POLLIN) && drained(folder.screen) && marked) {
            returns.push_back(milliseconds(now - ended));
            marked = false;
        }
    }
    if (Clock::now() >= deadline) {
        ::kill(cadenzo, SIGKILL);
        ::waitpid(cadenzo, &status, 0);
    }
    // A missing sample also shows an early exit or a timeout, so a short set is reported as an
    // error.
    if (static_cast<int>(returns.size()) != ROUNDS) error = "the menu did not return after every run of the program";
    return returns;
}

// The stand-in run alone, from its start to its end.
std::vector<double> programRuns(const Folder& folder, std::string& error) {
    std::vector<double> runs;
    for (int i = 0; i < ROUNDS; ++i) {
        const auto start = Clock::now();
        const pid_t child = spawn({(folder.path / "bin" / "trkplay").string(), "1"},
                                  {"PATH=/usr/bin:/bin", "BENCH_MARK=" + (folder.path / "mark").string()});
        if (child < 0 || ::waitpid(child, nullptr, 0) != child) {
            error = "the stand-in did not run";
            return runs;
        }
        runs.push_back(milliseconds(Clock::now() - start));
        // A byte left here would pass for a program's end in the next menuReturns.
        drained(folder.mark);
    }
    return runs;
}

double machineLoad() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

void BM_MenuReturnAfterAOneLineProgram(benchmark::State& state) {
    const Folder folder;
    std::vector<double> returns, runs;
    for (auto _ : state) {
        std::string error;
        const auto some = menuReturns(folder, error);
        const auto own = programRuns(folder, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        returns.insert(returns.end(), some.begin(), some.end());
        runs.insert(runs.end(), own.begin(), own.end());
    }
    const Spread extra = spread(returns), own = spread(runs);
    state.counters["menu_extra_ms_min"] = extra.min;
    state.counters["menu_extra_ms_median"] = extra.median;
    state.counters["menu_extra_ms_max"] = extra.max;
    state.counters["menu_extra_ms_goal"] = 5;
    state.counters["program_ms_median"] = own.median;
    // With a program median of 2 ms and an extra of 1 ms this gives (2 + 1) / 2 = 1.5; 1.0 would
    // mean the menu adds nothing.
    state.counters["return_vs_program_median"] = (own.median + extra.median) / own.median;
    state.counters["load_1min"] = machineLoad();
}
// The work happens in child processes, so wall time is reported instead of this process's CPU
// time.
BENCHMARK(BM_MenuReturnAfterAOneLineProgram)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
