// SPDX-License-Identifier: GPL-3.0-or-later
// precision_test.cpp: the stars' doubles on the x87, as the DOS build computes them, are
// bit for bit those of the host's SSE arithmetic once the control word asks for 53-bit
// precision; at the x87's own 64-bit precision they drift (which is why the start-up sets it).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/program.h"

namespace {

std::vector<std::string> digests(const char* program) {
    const support::Result r = support::run(program, {"50", "10000"});
    EXPECT_EQ(r.exitStatus, 0) << program << ": " << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StarPrecision, X87AtDoublePrecisionEqualsSseForEverySeedAndFrame) {
    const auto sse = digests(SSE_DRIVER);
    const auto x87 = digests(X87_DOUBLE_DRIVER);
    ASSERT_EQ(sse.size(), 50u);
    ASSERT_EQ(x87.size(), sse.size());
    for (std::size_t i = 0; i < sse.size(); ++i) EXPECT_EQ(x87[i], sse[i]) << "seed " << i;
}

TEST(StarPrecision, X87AtItsDefaultPrecisionDrifts) {
    const auto sse = digests(SSE_DRIVER);
    const auto extended = digests(X87_EXTENDED_DRIVER);
    ASSERT_EQ(extended.size(), sse.size());
    int drifted = 0;
    for (std::size_t i = 0; i < sse.size(); ++i)
        if (extended[i] != sse[i]) ++drifted;
    EXPECT_GT(drifted, 0) << "64-bit precision gave the same doubles: the check above would not see a missing fldcw";
}

}  // namespace
