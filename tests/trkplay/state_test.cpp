// state_test.cpp: the player's private state folder and the refusals that keep it safe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <functional>

#include "trkplay/src/disc.h"
#include "tests/trkplay/image.h"
#include "trkplay/src/state.h"

using namespace trkplay;
using namespace trkplay::test;

namespace {

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = makeTempDir();
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override { removeTree(runtime); }
    std::string runtime;
};

TEST_F(StateTest, MadePrivateInsideTheRuntimeFolder) {
    StateDir dir;
    EXPECT_EQ(dir.path(), runtime + "/trkplay");
    struct stat st {};
    ASSERT_EQ(lstat(dir.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(StateTest, LooseModeIsTightened) {
    std::string path = runtime + "/trkplay";
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    StateDir dir;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StateTest, FallsBackToAPrivateTmpFolder) {
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(stateDirPath(), "/tmp/trkplay-" + std::to_string(getuid()));
    setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    EXPECT_EQ(stateDirPath(), "/tmp/trkplay-" + std::to_string(getuid()));
}

TEST_F(StateTest, RefusesUnsafeFolders) {
    std::string elsewhere = makeTempDir();
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    std::string path = runtime + "/trkplay";
    const Case cases[] = {
        {"symlink", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0); }, "symlink"},
        {"file", [&] { ASSERT_EQ(close(creat(path.c_str(), 0600)), 0); }, "not a directory"},
        {"shared runtime folder", [&] { ASSERT_EQ(chmod(runtime.c_str(), 0777), 0); }, "others can write"},
        {"another user's", [&] {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
             ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
         }, "another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(path);
        unlink(path.c_str());
        chmod(runtime.c_str(), 0700);
        c.make();
        if (::testing::Test::IsSkipped()) continue;
        try {
            StateDir dir;
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    chmod(runtime.c_str(), 0700);
    removeTree(elsewhere);
}

TEST_F(StateTest, FilesInsideNeverFollowSymlinks) {
    StateDir dir;
    std::string target = runtime + "/victim";
    ASSERT_EQ(close(creat(target.c_str(), 0600)), 0);
    ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/status.new").c_str()), 0);
    dir.writeAtomic(STATUS_FILE, "1 2\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "wrote through a symlink";
    EXPECT_FALSE(dir.read(STATUS_FILE).has_value());
}

TEST_F(StateTest, StaleLockIsNotAPlayer) {
    StateDir dir;
    // The pid of a live process that holds no lock, as after pid reuse.
    std::string pid = std::to_string(getpid()) + "\n";
    int fd = dir.open(PLAYER_LOCK, O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    close(fd);
    dir.writeAtomic(STATUS_FILE, "2 100\n");
    EXPECT_FALSE(runningPlayer(dir).has_value());
    EXPECT_FALSE(dir.read(STATUS_FILE).has_value()) << "stale status kept";
    EXPECT_EQ(stopPlayer(dir), StopResult::NothingPlaying);
}

}  // namespace
