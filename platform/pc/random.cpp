// SPDX-License-Identifier: GPL-3.0-or-later
// random.cpp: SplitMix64, which passes the usual statistical batteries and is tiny.
#include "platform/pc/random.h"

namespace host {

// The double's bits: std::bit_cast's own builtin, as the browser build's C++ library has no
// std::bit_cast (and a memcpy would cost the DOS program 64 bytes).
void Random::seed(double value) { state_ = __builtin_bit_cast(std::uint64_t, value) ^ 0x853C49E6748FEA9BULL; }

float Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) * 0x1p-24f;
}

}  // namespace host
