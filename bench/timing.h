// SPDX-License-Identifier: GPL-3.0-or-later
// timing.h: how long one run of a piece of work takes, measured over a batch of runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// The time `rounds` runs of `work` take, per run. The caller keeps the least of many
// batches: the machine's other work only ever adds time.
template <typename Work>
double nsPerRound(Work work, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// The middle of a set of measurements (the upper of the two middle ones for an even count).
inline double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The least, the middle and the greatest of a set of measurements, as counters named
// NAME_min, NAME_median and NAME_max: a ratio's spread over rounds says how far to trust it.
inline void reportSpread(benchmark::State& state, const std::string& name, std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_median"] = values[values.size() / 2];
    state.counters[name + "_max"] = values.back();
}

// The machine's load over the last minute, beside the figures it may have changed.
inline void reportLoad(benchmark::State& state) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
}

}  // namespace bench
