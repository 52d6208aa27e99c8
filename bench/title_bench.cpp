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
    // The reference: three copies of one EGA page's display memory (320 x 200 in four
    // planes), what the title loop's page copies move on the real card.
    constexpr std::size_t EGA_PAGE_BYTES = 32000;
    std::vector<std::uint8_t> a(EGA_PAGE_BYTES, 1), b(EGA_PAGE_BYTES, 2), c(EGA_PAGE_BYTES, 3);
    const auto threeCopies = [&] {
        std::memcpy(b.data(), c.data(), EGA_PAGE_BYTES);
        std::memcpy(a.data(), b.data(), EGA_PAGE_BYTES);
        std::memcpy(c.data(), a.data(), EGA_PAGE_BYTES);
        benchmark::ClobberMemory();
    };
    // Frames and copies take turns, so both meet the same machine; each round's ratio is
    // of the least of its batches.
    std::vector<double> ratios, frames, copies;
    for (auto _ : state) {
        double frameNs = 1e18, copiesNs = 1e18;
        for (int batch = 0; batch < 20; ++batch) {
            frameNs = std::min(frameNs, bench::nsPerRound(titleFrame, 50));
            copiesNs = std::min(copiesNs, bench::nsPerRound(threeCopies, 50));
        }
        frames.push_back(frameNs);
        copies.push_back(copiesNs);
        ratios.push_back(frameNs / copiesNs);
    }
    bench::reportSpread(state, "frame_ns", frames);
    bench::reportSpread(state, "three_ega_page_copies_ns", copies);
    bench::reportSpread(state, "ratio", ratios);
    state.counters["ratio_goal"] = 1.0;
    bench::reportLoad(state);
}
BENCHMARK(BM_TitleFrame)->Iterations(30);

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
