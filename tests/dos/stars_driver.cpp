// SPDX-License-Identifier: GPL-3.0-or-later
// stars_driver.cpp: the starfield's arithmetic alone, for comparing builds: for each seed
// it runs the star table for FRAMES frames and prints a digest of the table's bytes every
// 1000 frames. Built for the host (SSE) and as -m32 -march=i386 code on the x87, with the
// control word the DOS start-up loads (53-bit precision) or with the x87's default.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/random.h"
#include "title/title.h"

std::int16_t STAR_COUNT = 35;
Star* starTable = nullptr;

namespace {
host::Random randomSequence;
}

namespace console {
void plotPixel(float, float, int) {}
float nextRandom() { return randomSequence.next(); }
}  // namespace console

int main(int argc, char** argv) {
#if defined(X87_CONTROL_WORD)
    const std::uint16_t control = X87_CONTROL_WORD;
    asm volatile("fninit\n\tfldcw %0" : : "m"(control));
#endif
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 50;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 10000;
    starTable = static_cast<Star*>(std::calloc(static_cast<std::size_t>(STAR_COUNT) + 1, sizeof(Star)));
    for (int s = 0; s < seeds; ++s) {
        // Times of day such as the start-up gives: seconds to the hundredth, in single precision.
        // Stored as a float first: the x87 keeps a quotient in double precision otherwise.
        volatile float time = static_cast<float>(s * 1733 % 8640000) / 100.0f;
        const double seed = time;
        randomSequence.seed(seed);
        std::memset(starTable, 0, (static_cast<std::size_t>(STAR_COUNT) + 1) * sizeof(Star));
        std::uint64_t digest = 1469598103934665603ull;
        std::printf("seed %.2f", seed);
        for (int f = 1; f <= frames; ++f) {
            updateStars();
            const auto* bytes = reinterpret_cast<const unsigned char*>(starTable);
            for (std::size_t i = 0; i < (static_cast<std::size_t>(STAR_COUNT) + 1) * sizeof(Star); ++i)
                digest = (digest ^ bytes[i]) * 1099511628211ull;
            if (f % 1000 == 0) std::printf(" %016llx", static_cast<unsigned long long>(digest));
        }
        std::printf("\n");
    }
}
