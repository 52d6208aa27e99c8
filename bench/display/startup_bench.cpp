// SPDX-License-Identifier: GPL-3.0-or-later
// startup_bench.cpp: how long a headless run of one frame takes from start to end, against
// /bin/true and a small libpng program that writes a 32 KB PNG, all in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/display/child_run.h"

namespace {

constexpr int RUNS = 200;  // of each program, in turn

double medianMs(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return 1000.0 * times[times.size() / 2];
}

void BM_HeadlessStartUp(benchmark::State& state) {
    const std::string png = "/tmp/cadenzo-startup-bench-" + std::to_string(::getpid()) + ".png";
    const std::map<std::string, std::string> env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const std::vector<std::vector<std::string>> programs = {
        {"/bin/true"},
        {PNG_REFERENCE_PROGRAM, png},
        {CADENZO_PROGRAM, "--display=none", "--seed", "1", "--keys", "{wait 1}"},
    };
    std::vector<std::vector<double>> times(programs.size());
    for (auto _ : state) {
        for (int run = 0; run < RUNS; ++run) {
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const bench::Timed timed = bench::runTimed(programs[p], env);
                if (timed.status != 0) {
                    state.SkipWithError(("failed: " + programs[p][0]).c_str());
                    return;
                }
                times[p].push_back(timed.wallSeconds);
            }
        }
    }
    std::remove(png.c_str());
    const double trueMs = medianMs(times[0]), pngMs = medianMs(times[1]), cadenzoMs = medianMs(times[2]);
    state.counters["true_ms"] = trueMs;
    state.counters["libpng_ms"] = pngMs;
    state.counters["cadenzo_headless_ms"] = cadenzoMs;
    state.counters["cadenzo_over_true"] = cadenzoMs / trueMs;
    state.counters["cadenzo_over_libpng"] = cadenzoMs / pngMs;  // goal: at most 2
}
BENCHMARK(BM_HeadlessStartUp)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
