// display_bench.cpp: the cost of showing the title card: bytes written to a terminal each
// frame at steady state, and CPU time of 600 frames paced at 60 a second in the terminal.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::vector<std::size_t> bursts;  // bytes of each burst of terminal output
    int status = -1;
};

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
    std::size_t current = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(gap.count()));
        if (ready == 0) {
            if (current > 0) result.bursts.push_back(current);
            current = 0;
            continue;
        }
        char buffer[65536];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        current += static_cast<std::size_t>(got);
    }
    if (current > 0) result.bursts.push_back(current);
    rusage usage{};
    wait4(child, &result.status, 0, &usage);
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    close(master);
    return result;
}

void BM_TerminalBytesPerTitleFrame(benchmark::State& state) {
    ChildRun run;
    for (auto _ : state) run = runOnTerminal({"--display=terminal", "--seed", "1", "--fps", "60", "--keys", "{wait 300}{Esc}"},
                                            std::chrono::milliseconds(6));
    // The first frames draw the whole card; steady state is what follows, before the end.
    std::vector<std::size_t> steady(run.bursts.begin() + std::min<std::size_t>(30, run.bursts.size()),
                                    run.bursts.end() - std::min<std::size_t>(2, run.bursts.size()));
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
}
BENCHMARK(BM_TerminalBytesPerTitleFrame)->Iterations(1)->Unit(benchmark::kSecond);

void reportCpu(benchmark::State& state, const ChildRun& run) {
    state.counters["cpu_seconds"] = run.cpuSeconds;
    state.counters["wall_seconds"] = run.wallSeconds;
    state.counters["percent_of_a_core"] = 100.0 * run.cpuSeconds / run.wallSeconds;
}

void BM_TerminalCpu600PacedFrames(benchmark::State& state) {
    ChildRun run;
    for (auto _ : state) run = runOnTerminal({"--display=terminal", "--seed", "1", "--fps", "60", "--keys", "{wait 600}{Esc}"},
                                            std::chrono::milliseconds(100));
    reportCpu(state, run);
}
BENCHMARK(BM_TerminalCpu600PacedFrames)->Iterations(1)->Unit(benchmark::kSecond);

// The window's CPU is measured in window_bench, against a plain SDL2 program.

}  // namespace

BENCHMARK_MAIN();
