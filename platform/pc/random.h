// SPDX-License-Identifier: GPL-3.0-or-later
// random.h: the run's one random sequence: uniform single-precision values in [0, 1).
#pragma once

#include <cstdint>

namespace host {

class Random {
public:
    // Any double gives its own sequence; the same double, the same sequence.
    void seed(double value);
    // 24 random bits, so every value is exact in single precision.
    float next();

private:
    std::uint64_t state_ = 0x853C49E6748FEA9BULL;
};

}  // namespace host
