// SPDX-License-Identifier: GPL-3.0-or-later
// pc_facts_test.cpp: PCFACTS.COM in DOSBox checks the PC model's key-word rows with the
// DOS build's code, the same rows the Linux build checks.
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox.h"
#include "tests/pc/key_word_cases.h"
#include "tests/support/program.h"

namespace {

using namespace std::chrono_literals;

TEST(DosPcFacts, EveryKeyWordRowHoldsOnDos) {
    support::TempDir dir;
    dosbox::Setup setup = dosbox::driveWith(dir.path(), {{PC_FACTS_PROGRAM, "PCFACTS.COM"}});
    const auto& driveC = setup.driveC;
    setup.commands = {"PCFACTS.COM > FACTS.LOG", "exit"};
    dosbox::Session box(setup);
    ASSERT_TRUE(box.started());
    ASSERT_TRUE(box.waitForExit(60s)) << "DOSBox did not finish:\n" << box.log();
    const std::vector<std::string> lines = dosbox::dosLines(driveC / "FACTS.LOG");
    ASSERT_EQ(lines.size(), pc_cases::KEY_WORDS.size() + 1) << box.log();
    for (std::size_t i = 0; i < pc_cases::KEY_WORDS.size(); ++i)
        EXPECT_EQ(lines[i], "ok " + std::string(pc_cases::KEY_WORDS[i].name));
    EXPECT_EQ(lines.back(), "rows " + std::to_string(pc_cases::KEY_WORDS.size()));
}

}  // namespace
