// SPDX-License-Identifier: GPL-3.0-or-later
// startup_bench.cpp: how long a headless run of one frame that writes the card as a PNG
// takes from start to end, and its peak memory, against /bin/true and a small libpng
// program that writes such a PNG, all in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/display/child_run.h"
#include "bench/timing.h"

namespace {

constexpr int ROUNDS = 5;
constexpr int RUNS = 40;  // of each program a round, in turn

void BM_HeadlessStartUp(benchmark::State& state) {
    const std::string base = "/tmp/cadenzo-startup-bench-" + std::to_string(::getpid());
    const std::string png = base + "-reference.png", shot = base + "-shot.png";
    const std::map<std::string, std::string> env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    // A run of one frame that writes the card as a PNG, against a program that only
    // writes such a PNG.
    const std::vector<std::vector<std::string>> programs = {
        {"/bin/true"},
        {PNG_REFERENCE_PROGRAM, png},
        {CADENZO_PROGRAM, "--display=none", "--seed", "1", "--keys", "{shot " + shot + "}"},
    };
    std::vector<double> overTrue, overLibpng, cadenzoMs, peakMegabytes;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            std::vector<std::vector<double>> times(programs.size());
            for (int run = 0; run < RUNS; ++run) {
                // Each in turn, starting with the next one each run: a program started just
                // after another pays for some of that one's end (its memory is still being
                // given back), so none may always come after the same one.
                for (std::size_t turn = 0; turn < programs.size(); ++turn) {
                    const std::size_t p = (turn + static_cast<std::size_t>(run)) % programs.size();
                    const bench::Timed timed = bench::runTimed(programs[p], env);
                    if (timed.status != 0) {
                        state.SkipWithError(("failed: " + programs[p][0]).c_str());
                        return;
                    }
                    times[p].push_back(timed.wallSeconds);
                    if (p == 2) peakMegabytes.push_back(static_cast<double>(timed.maxRssKilobytes) / 1024.0);
                }
            }
            const double trueS = bench::medianOf(times[0]), pngS = bench::medianOf(times[1]),
                         cadenzoS = bench::medianOf(times[2]);
            cadenzoMs.push_back(1000.0 * cadenzoS);
            overTrue.push_back(cadenzoS / trueS);
            overLibpng.push_back(cadenzoS / pngS);
        }
    }
    std::remove(png.c_str());
    std::remove(shot.c_str());
    bench::reportSpread(state, "cadenzo_headless_ms", cadenzoMs);
    bench::reportSpread(state, "cadenzo_over_true", overTrue);
    bench::reportSpread(state, "cadenzo_over_libpng", overLibpng);
    state.counters["goal_over_libpng"] = 1.0;
    bench::reportSpread(state, "peak_memory_MB", peakMegabytes);
    state.counters["goal_peak_memory_MB"] = 4.0;
    bench::reportLoad(state);
}
BENCHMARK(BM_HeadlessStartUp)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
