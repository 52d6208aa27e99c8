// SPDX-License-Identifier: GPL-3.0-or-later
// timing.h: how long one run of a piece of work takes, measured over a batch of runs.
#pragma once

#include <chrono>

namespace bench {

// The time `rounds` runs of `work` take, per run. The caller keeps the least of many
// batches: the machine's other work only ever adds time.
template <typename Work>
double nsPerRound(Work work, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace bench
