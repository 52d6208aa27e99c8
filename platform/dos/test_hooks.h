// SPDX-License-Identifier: GPL-3.0-or-later
// test_hooks.h: where the test build of CADENZO.COM looks in on a run: a fixed seed from
// its command line, a log of every shown frame's page hash, and a hold after a number of
// frames so that a screenshot can be taken. The real build compiles them to nothing.
#pragma once

#include <string_view>

#include "console/console.h"

namespace dos_test {

#ifdef CADENZO_DOS_TEST
void start();
void frameShown();
void modeEntered(console::Mode mode);
void event(std::string_view name);
double seed(double timeOfDay);
void end();
#else
inline void start() {}
inline void frameShown() {}
inline void modeEntered(console::Mode) {}
inline void event(std::string_view) {}
inline double seed(double timeOfDay) { return timeOfDay; }
inline void end() {}
#endif

}  // namespace dos_test
