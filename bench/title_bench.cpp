// SPDX-License-Identifier: GPL-3.0-or-later
// title_bench.cpp: what one unpaced title frame costs next to plain page copies, and how
// long a run takes from start to its first shown frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/timing.h"
#include "platform/host/machine.h"
#include "title/title.h"

extern char** environ;

namespace {

void startTitleScreen() {
    static bool started = false;
    if (started) return;
    started = true;
    host::Options options;
    options.display = "none";
    options.keys = host::parseKeyScript("{wait 2000000000}").steps;
    options.seed = 1;
    host::startMachine(options);
    console::enterMode(console::Mode::Title);
    STAR_COUNT = 35;
    starTable = static_cast<Star*>(console::allocateZeroed(sizeof(Star) * 36));
}

void BM_TitleFrame(benchmark::State& state) {
    startTitleScreen();
    const auto& g = host::machine().adapter.geometry();
    const std::size_t pageBytes =
        static_cast<std::size_t>(g.width) * g.height + sizeof(host::Cell) * g.columns * g.rows;
    std::vector<std::uint8_t> a(pageBytes, 1), b(pageBytes, 2), c(pageBytes, 3);
    const auto threeCopies = [&] {
        std::memcpy(b.data(), c.data(), pageBytes);
        std::memcpy(a.data(), b.data(), pageBytes);
        std::memcpy(c.data(), a.data(), pageBytes);
        benchmark::ClobberMemory();
    };
    // Frames and copies take turns, so both meet the same machine.
    double frameNs = 1e18, copiesNs = 1e18;
    for (auto _ : state) {
        frameNs = std::min(frameNs, bench::nsPerRound(titleFrame, 50));
        copiesNs = std::min(copiesNs, bench::nsPerRound(threeCopies, 50));
    }
    state.counters["three_page_memcpy_ns"] = copiesNs;
    state.counters["frame_ns"] = frameNs;
    state.counters["ratio_goal_2"] = frameNs / copiesNs;
}
BENCHMARK(BM_TitleFrame)->MinTime(1.0);

void BM_StartToFirstFrame(benchmark::State& state) {
    const char* argv[] = {CADENZO_PROGRAM, "--display=none", "--seed", "1", "--keys", "{Esc}", nullptr};
    for (auto _ : state) {
        pid_t child;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot start cadenzo");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(child, &status, 0);
    }
}
// The whole run (start, one frame, end) bounds the time to the first shown frame.
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
