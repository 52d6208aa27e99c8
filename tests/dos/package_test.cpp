// SPDX-License-Identifier: GPL-3.0-or-later
// package_test.cpp: cadenzo-dos.zip holds the two programs as built and a README.TXT that
// DOS can show: code page 437 text with CR LF line ends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/program.h"

namespace {

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DosPackage, HoldsTheProgramsAndADosReadme) {
    support::TempDir dir;
    support::RunOptions inDir;
    inDir.directory = dir.path();
    const support::Result r = support::run(CMAKE_PROGRAM, {"-E", "tar", "xf", DOS_ZIP}, inDir);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CADENZO.COM", "README.TXT", "TRKPLAY.COM"}));
    EXPECT_EQ(bytesOf(dir / "CADENZO.COM"), bytesOf(CADENZO_COM));
    EXPECT_EQ(bytesOf(dir / "TRKPLAY.COM"), bytesOf(TRKPLAY_COM));

    const std::string readme = bytesOf(dir / "README.TXT");
    ASSERT_FALSE(readme.empty());
    int lines = 0;
    for (std::size_t i = 0; i < readme.size(); ++i) {
        const auto c = static_cast<unsigned char>(readme[i]);
        if (c == '\n') {
            ++lines;
            EXPECT_TRUE(i > 0 && readme[i - 1] == '\r') << "a line end without CR at byte " << i;
        } else if (c == '\r') {
            EXPECT_TRUE(i + 1 < readme.size() && readme[i + 1] == '\n') << "a CR without LF at byte " << i;
        } else {
            // Plain ASCII, which code page 437 shows unchanged; no tabs, which DOS's TYPE expands oddly.
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(c) << " at " << i;
        }
    }
    EXPECT_GT(lines, 10);
    EXPECT_EQ(readme.substr(readme.size() - 2), "\r\n");
}

}  // namespace
