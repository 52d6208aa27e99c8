// SPDX-License-Identifier: GPL-3.0-or-later
// window_bench.cpp: the window's CPU at 60 frames a second against a plain SDL2 program
// showing a software surface of the same size at the same rate, in the same run on the
// same private X server.
#include <benchmark/benchmark.h>

#include "bench/display/child_run.h"
#include "tests/support/xserver.h"

namespace {

constexpr int FRAMES = 600;
constexpr int ROUNDS = 3;  // each program runs this often, in turn

void BM_WindowCpuAgainstPlainSdl(benchmark::State& state) {
    const support::XServer server(XVFB_PROGRAM);
    if (!server.running()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const std::map<std::string, std::string> env = {
        {"DISPLAY", server.display()}, {"SDL_AUDIODRIVER", "dummy"}, {"WAYLAND_DISPLAY", ""}};
    const std::string frames = std::to_string(FRAMES);
    double window = 0, reference = 0, windowWall = 0, referenceWall = 0;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            const bench::Timed plain = bench::runTimed({SDL_REFERENCE_PROGRAM, frames}, env);
            const bench::Timed ours = bench::runTimed({CADENZO_PROGRAM, "--display=window", "--seed", "1", "--fps",
                                                       "60", "--keys", "{wait " + frames + "}{Esc}"},
                                                      env);
            if (plain.status != 0 || ours.status != 0) {
                state.SkipWithError("a program failed");
                return;
            }
            reference += plain.cpuSeconds;
            referenceWall += plain.wallSeconds;
            window += ours.cpuSeconds;
            windowWall += ours.wallSeconds;
        }
    }
    state.counters["window_cpu_seconds"] = window / ROUNDS;
    state.counters["plain_sdl_cpu_seconds"] = reference / ROUNDS;
    state.counters["window_percent_of_a_core"] = 100.0 * window / windowWall;
    state.counters["plain_sdl_percent_of_a_core"] = 100.0 * reference / referenceWall;
    state.counters["window_over_plain_sdl"] = window / reference;  // goal: at most 1.3
}
BENCHMARK(BM_WindowCpuAgainstPlainSdl)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
