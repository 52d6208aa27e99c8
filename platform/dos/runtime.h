// SPDX-License-Identifier: GPL-3.0-or-later
// runtime.h: the little of the C and C++ run-time that the DOS programs need, and the
// memory they keep for the run.
#pragma once

#include <cstdint>

namespace dos {

// Memory from the program's own heap, zeroed, kept until the run ends; null when full.
void* heapAllocate(std::uint32_t bytes);

// Each program says how a run-time fault (an exception that cannot be thrown) ends it.
[[noreturn]] void runtimeFault(std::uint16_t callerOffset);

}  // namespace dos
