// SPDX-License-Identifier: GPL-3.0-or-later
// drives_test.cpp: DOS paths on host folders: drive letters, case, "..", and failures.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::vector<std::string> paths;  // changed to in turn
        std::optional<Failure> last;     // what the last change gives
        std::string cWhere, dWhere;      // then the current directories of C: and D:
    };
    const std::vector<Case> cases = {
        {{"C:\\CADENZO"}, std::nullopt, "\\Cadenzo", "\\"},
        {{"c:\\cadenzo\\discs"}, std::nullopt, "\\Cadenzo\\Discs", "\\"},
        {{"C:/Cadenzo/./Discs/"}, std::nullopt, "\\Cadenzo\\Discs", "\\"},
        {{"\\CADENZO", "DISCS", "..\\..\\OTHER"}, std::nullopt, "\\Other", "\\"},
        {{"..\\..\\.."}, std::nullopt, "\\", "\\"},      // no way above the root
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

// The failure of a change of directory made by a user who may not list `c`: root may list
// any folder, so as root the change is made as nobody; otherwise `c` is closed to its owner.
int changeAsAnotherUser(const fs::path& c, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(99);
        host::Drives drives;
        drives.mount('C', c);
        const auto failure = drives.changeDirectory(path);
        _exit(!failure ? 0 : *failure == Failure::PathNotFound ? 1 : *failure == Failure::PathFileAccessError ? 2 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Drives, AFolderThatMayBeEnteredButNotListed) {
    support::TempDir dir;
    fs::create_directories(dir / "c" / "CADENZO");
    fs::permissions(dir.path(), fs::perms::all);
    // Mode 711: others may pass through but not list; the owner is shut out the same way
    // when the test does not run as root.
    fs::permissions(dir / "c", ::geteuid() == 0 ? fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec
                                                : fs::perms::owner_exec | fs::perms::owner_write);
    struct Case {
        std::string path;
        int result;  // 0 changed, 1 "Path not found", 2 "Path/File access error"
    };
    for (const Case& c :
         std::vector<Case>{{"C:\\CADENZO", 0}, {"C:\\CADENZO\\..\\CADENZO", 0}, {"C:\\cadenzo", 2}, {"C:\\NOWHERE", 2}})
        EXPECT_EQ(changeAsAnotherUser(dir / "c", c.path), c.result) << c.path;
    fs::permissions(dir / "c", fs::perms::owner_all);
}

}  // namespace
