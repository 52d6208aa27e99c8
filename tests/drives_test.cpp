// drives_test.cpp: DOS paths on host folders: drive letters, case, "..", and failures.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/host/drives.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;
using console::Failure;

TEST(Drives, ChangingDirectoryFollowsDosPathRules) {
    support::TempDir dir;
    fs::create_directories(dir / "c" / "Cadenzo" / "Discs");
    fs::create_directories(dir / "c" / "Other");
    fs::create_directories(dir / "d" / "Music");
    std::ofstream(dir / "c" / "notes.txt") << "a file, not a folder";
    struct Case {
        std::vector<std::string> paths;   // changed to in turn
        std::optional<Failure> last;      // what the last change gives
        std::string cWhere, dWhere;       // then the current directories of C: and D:
    };
    const std::vector<Case> cases = {
        {{"C:\\CADENZO"}, std::nullopt, "\\Cadenzo", "\\"},
        {{"c:\\cadenzo\\discs"}, std::nullopt, "\\Cadenzo\\Discs", "\\"},
        {{"C:/Cadenzo/./Discs/"}, std::nullopt, "\\Cadenzo\\Discs", "\\"},
        {{"\\CADENZO", "DISCS", "..\\..\\OTHER"}, std::nullopt, "\\Other", "\\"},
        {{"..\\..\\.."}, std::nullopt, "\\", "\\"},  // no way above the root
        {{"D:\\MUSIC"}, std::nullopt, "\\", "\\Music"},  // the current drive stays C:
        {{"C:\\CADENZO", "C:\\NOWHERE"}, Failure::PathNotFound, "\\Cadenzo", "\\"},
        {{"C:\\NOTES.TXT"}, Failure::PathNotFound, "\\", "\\"},
        {{"E:\\CADENZO"}, Failure::PathNotFound, "\\", "\\"},  // a letter with no folder
    };
    for (const Case& c : cases) {
        host::Drives drives;
        drives.mount('C', dir / "c");
        drives.mount('d', dir / "d");
        std::optional<Failure> result;
        for (const auto& path : c.paths) result = drives.changeDirectory(path);
        EXPECT_EQ(result, c.last) << c.paths.back();
        EXPECT_EQ(drives.currentDirectory('C'), c.cWhere) << c.paths.back();
        EXPECT_EQ(drives.currentDirectory('D'), c.dWhere) << c.paths.back();
        EXPECT_EQ(drives.currentDrive(), 'C');
    }
}

TEST(Drives, CommandsRunInTheCurrentDrivesDirectory) {
    support::TempDir dir;
    fs::create_directories(dir / "c" / "CADENZO");
    host::Drives drives;
    EXPECT_EQ(drives.hostCurrentDirectory(), std::nullopt);
    drives.mount('C', dir / "c");
    ASSERT_EQ(drives.changeDirectory("C:\\cadenzo"), std::nullopt);
    EXPECT_EQ(drives.hostCurrentDirectory(), dir / "c" / "CADENZO");
}

}  // namespace
