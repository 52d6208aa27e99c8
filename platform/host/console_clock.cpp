// SPDX-License-Identifier: GPL-3.0-or-later
// console_clock.cpp: the console's clock and random numbers on the Linux PC.
#include <ctime>

#include "console/console.h"
#include "platform/host/machine.h"

namespace console {

float secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const long hundredths =
        ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L + now.tv_nsec / 10'000'000L;
    return static_cast<float>(hundredths) / 100.0f;
}

void seedRandom(double seed) {
    host::Machine& m = host::machine();
    m.random.seed(m.options.seed.value_or(seed));
}

float nextRandom() { return host::machine().random.next(); }

}  // namespace console
