// SPDX-License-Identifier: GPL-3.0-or-later
// display_bench.cpp: the cost of showing the title card in the terminal: bytes and write()
// calls each frame at steady state, CPU time of frames paced at 60 a second against a
// replay of the same bytes and against no display.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::vector<std::string> bursts;  // each burst of terminal output
    int status = -1;
    // write() calls the child made between the 30th burst and 200 bursts later.
    long writes = -1;
    std::size_t writeBursts = 0;
};

// The count of write() calls a process made so far (syscw of /proc/PID/io), or -1.
long writeCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "syscw:") return value;
    }
    return -1;
}

double cpuOf(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits for the child on `master`'s terminal, notes what it cost since `start`, and closes the terminal.
void finish(ChildRun& result, pid_t child, int master, Clock::time_point start) {
    rusage usage{};
    wait4(child, &result.status, 0, &usage);
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = cpuOf(usage);
    close(master);
}

// Runs cadenzo on a fresh 80x25 pseudo-terminal, reading what it writes. Output closer than
// `gap` together is one burst: one frame's doupdate.
ChildRun runOnTerminal(const std::vector<std::string>& args, std::chrono::milliseconds gap) {
    ChildRun result;
    std::vector<std::string> argv = {CADENZO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int master = -1;
    winsize size{25, 80, 0, 0};
    const auto start = Clock::now();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    std::string current;
    long firstWrites = -1;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(gap.count()));
        if (ready == 0) {
            if (!current.empty()) result.bursts.push_back(std::move(current));
            current.clear();
            if (result.bursts.size() == 30) firstWrites = writeCalls(child);
            if (result.bursts.size() == 230 && firstWrites >= 0) {
                result.writes = writeCalls(child) - firstWrites;
                result.writeBursts = 200;
            }
            continue;
        }
        char buffer[65536];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        current.append(buffer, static_cast<std::size_t>(got));
    }
    if (!current.empty()) result.bursts.push_back(std::move(current));
    finish(result, child, master, start);
    return result;
}

void BM_TerminalBytesPerTitleFrame(benchmark::State& state) {
    ChildRun run;
    for (auto _ : state)
        run = runOnTerminal({"--display=terminal", "--seed", "1", "--fps", "60", "--keys", "{wait 300}{Esc}"},
                            std::chrono::milliseconds(6));
    // The first frames draw the whole card; steady state is what follows, before the end.
    std::vector<std::size_t> steady;
    for (std::size_t i = 30; i + 2 < run.bursts.size(); ++i) steady.push_back(run.bursts[i].size());
    if (steady.empty()) {
        state.SkipWithError("no steady frames seen");
        return;
    }
    std::sort(steady.begin(), steady.end());
    double total = 0;
    for (std::size_t b : steady) total += static_cast<double>(b);
    state.counters["median_bytes_per_frame"] = static_cast<double>(steady[steady.size() / 2]);
    state.counters["mean_bytes_per_frame"] = total / static_cast<double>(steady.size());
    state.counters["max_bytes_per_frame"] = static_cast<double>(steady.back());
    state.counters["frames_seen"] = static_cast<double>(steady.size());
    if (run.writeBursts > 0)
        state.counters["writes_per_frame"] = static_cast<double>(run.writes) / static_cast<double>(run.writeBursts);
}
BENCHMARK(BM_TerminalBytesPerTitleFrame)->Iterations(1)->Unit(benchmark::kSecond);

void reportCpu(benchmark::State& state, const ChildRun& run) {
    state.counters["cpu_seconds"] = run.cpuSeconds;
    state.counters["wall_seconds"] = run.wallSeconds;
    state.counters["percent_of_a_core"] = 100.0 * run.cpuSeconds / run.wallSeconds;
}

// Writes each of `frames` in one write() to a fresh pseudo-terminal, 60 a second: what
// showing those bytes must cost at least.
ChildRun replay(const std::vector<std::string>& frames) {
    ChildRun result;
    int master = -1;
    winsize size{25, 80, 0, 0};
    const auto start = Clock::now();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        termios t{};
        tcgetattr(STDOUT_FILENO, &t);
        cfmakeraw(&t);
        tcsetattr(STDOUT_FILENO, TCSANOW, &t);
        auto next = Clock::now();
        for (const std::string& frame : frames) {
            std::this_thread::sleep_until(next);
            next += std::chrono::nanoseconds(1'000'000'000 / 60);
            for (std::size_t done = 0; done < frame.size();) {
                const ssize_t n = write(STDOUT_FILENO, frame.data() + done, frame.size() - done);
                if (n <= 0) _exit(1);
                done += static_cast<std::size_t>(n);
            }
        }
        _exit(0);
    }
    char buffer[65536];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    finish(result, child, master, start);
    return result;
}

// Runs `work` in a child process and takes its CPU and wall time.
template <typename Work>
ChildRun runChild(Work work) {
    ChildRun result;
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(127);
    }
    rusage usage{};
    wait4(child, &result.status, 0, &usage);
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = cpuOf(usage);
    return result;
}

// Only waking 60 times a second for `frames` frames, as a paced title loop must at least.
ChildRun idleLoop(int frames) {
    return runChild([frames] {
        auto next = Clock::now();
        for (int frame = 0; frame < frames; ++frame) {
            next += std::chrono::nanoseconds(1'000'000'000 / 60);
            std::this_thread::sleep_until(next);
        }
        _exit(0);
    });
}

// A headless run of the same frames: the system's own share.
ChildRun runHeadless(const std::string& script) {
    return runChild([&script] {
        execl(CADENZO_PROGRAM, CADENZO_PROGRAM, "--display=none", "--seed", "1", "--fps", "60", "--keys",
              script.c_str(), static_cast<char*>(nullptr));
    });
}

// CPU a second of the steady state: a long run less a run of one frame (the start-up).
double steadyPercent(const ChildRun& longRun, const ChildRun& shortRun) {
    return 100.0 * (longRun.cpuSeconds - shortRun.cpuSeconds) / (longRun.wallSeconds - shortRun.wallSeconds);
}

void BM_TerminalCpu600PacedFrames(benchmark::State& state) {
    // Each round runs every program once, in turn, so that all meet the same machine.
    std::vector<double> terminalOverReplay, headlessOverIdle, terminalPercents, headlessPercents;
    ChildRun run, start;
    for (auto _ : state) {
        run = runOnTerminal({"--display=terminal", "--seed", "1", "--fps", "60", "--keys", "{wait 600}{Esc}"},
                            std::chrono::milliseconds(6));
        start = runOnTerminal({"--display=terminal", "--seed", "1", "--fps", "60", "--keys", "{wait 1}{Esc}"},
                              std::chrono::milliseconds(6));
        const ChildRun replayed = replay(run.bursts);
        const ChildRun headless = runHeadless("{wait 600}{Esc}");
        const ChildRun headlessStart = runHeadless("{wait 1}{Esc}");
        const ChildRun idle = idleLoop(600);
        const double terminal = steadyPercent(run, start);
        const double replayPercent = 100.0 * replayed.cpuSeconds / replayed.wallSeconds;
        const double system = steadyPercent(headless, headlessStart);
        const double idlePercent = 100.0 * idle.cpuSeconds / idle.wallSeconds;
        terminalPercents.push_back(terminal);
        headlessPercents.push_back(system);
        terminalOverReplay.push_back(terminal / replayPercent);
        headlessOverIdle.push_back(system / idlePercent);
    }
    reportCpu(state, run);
    bench::reportSpread(state, "terminal_steady_percent", terminalPercents);
    bench::reportSpread(state, "headless_steady_percent", headlessPercents);
    // The terminal display against a writer replaying its own bytes at the same pace, and
    // the headless title card against a loop that only wakes as often.
    bench::reportSpread(state, "terminal_over_replay", terminalOverReplay);
    bench::reportSpread(state, "headless_over_idle_loop", headlessOverIdle);
    state.counters["goal_terminal_over_replay"] = 1.5;
    state.counters["goal_headless_over_idle_loop"] = 1.5;
    state.counters["startup_cpu_seconds"] = start.cpuSeconds;
    bench::reportLoad(state);
}
BENCHMARK(BM_TerminalCpu600PacedFrames)->Iterations(3)->Unit(benchmark::kSecond);

// The window's CPU is measured in window_bench, against a plain SDL2 program.

}  // namespace

BENCHMARK_MAIN();
