// SPDX-License-Identifier: GPL-3.0-or-later
// state_test.cpp: the player's private state folder and the refusals that keep it safe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/support/program.h"
#include "tests/trkplay/image.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/state.h"

using namespace trkplay;
using namespace trkplay::test;

namespace {

// Uses lstat, so a symlink reports its own mode rather than its target's. The mask keeps the
// setuid, setgid and sticky bits, so 01700 does not pass for 0700. A path that cannot be examined
// gives 0, which matches none of the modes the tests expect.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The message of the StateError that make() throws, or "" when it throws none.
std::string refusal(const std::function<void()>& make) {
    // Only StateError is caught, so any other exception leaves here and fails the test. Each
    // refusal is also held to two rules for its brief text: it is not empty and contains no slash,
    // so full paths appear only in what().
    try {
        make();
    } catch (const StateError& e) {
        EXPECT_FALSE(e.brief.empty());
        EXPECT_EQ(e.brief.find('/'), std::string::npos) << "a path in the brief: " << e.brief;
        return e.what();
    }
    return "";
}

// Gives each test its own runtime folder and home and points the environment at them, so the real
// state of the user running the tests is not used. The home lies inside the runtime folder and
// goes away with it when temp is destroyed.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = temp.path().string();
        runUser = runtime + "/run-user";  // no folder of ours in it unless a test makes one
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // A value inherited from the caller's shell would win over the folders set up here, so it
        // is cleared before each test.
        unsetenv(STATE_DIR_VARIABLE);
        home = runtime + "/home";  // where the state goes without a runtime folder
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        setenv("HOME", home.c_str(), 1);
    }
    // Some tests loosen the runtime folder's mode. It is put back here, before temp's destructor
    // removes the folder, even when a failed assertion ended the test early.
    void TearDown() override { chmod(runtime.c_str(), 0700); }
    support::TempDir temp{support::TempDir::Access::Private};  // the runtime folder
    std::string runtime, runUser, home;
};

TEST_F(StateTest, MadePrivateInsideTheRuntimeFolder) {
    StateDir dir(runUser);
    EXPECT_EQ(dir.path(), runtime + "/trkplay");
    struct stat st {};
    // lstat rather than stat, so a symlink to a folder would fail the directory check below.
    ASSERT_EQ(lstat(dir.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(StateTest, OpenModesAreRefusedNeverChanged) {
    std::string path = runtime + "/trkplay";
    // The list goes beyond modes open to others: 0500 shuts everyone else out but denies the owner
    // writing, and 01700 is 0700 plus the sticky bit. Anything but exactly 0700 is to be refused.
    for (mode_t mode : {0777u, 0755u, 0750u, 0710u, 0500u, 01700u}) {
        SCOPED_TRACE(mode);
        std::error_code ignored;  // gone already, or never made
        std::filesystem::remove_all(path, ignored);
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        // The mode is set in a second step because mkdir filters its argument through the umask:
        // with 022, asking for 0777 would give 0755.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::string why = refusal([&] { StateDir dir(runUser); });
        // The message must hold the very command that mends the folder, since the program leaves
        // the mode as it found it.
        EXPECT_NE(why.find("chmod 700 " + path), std::string::npos) << why;
        EXPECT_EQ(modeOf(path), mode) << "the mode was changed";
    }
}

// Without a runtime folder the state is kept in the home, where no other user can make a
// folder first; a folder of another user's in /tmp changes nothing.
TEST_F(StateTest, FallsBackToAFolderInTheHome) {
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(stateDirPath(runUser), home + "/.cache/trkplay");
    // A relative runtime folder would mean a different place for each working directory, so it
    // counts as unset and the home is used.
    setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    EXPECT_EQ(stateDirPath(runUser), home + "/.cache/trkplay");
    {
        StateDir dir(runUser);
        EXPECT_EQ(dir.path(), home + "/.cache/trkplay");
        // Neither .cache nor the folder in it exists yet, so this checks that both are created
        // with mode 0700, not just the last one.
        EXPECT_EQ(modeOf(home + "/.cache"), 0700u);
        EXPECT_EQ(modeOf(dir.path()), 0700u);
    }
    // As root, a /tmp/trkplay-UID of another user's, which took the place of the state before.
    const std::string squatted = "/tmp/trkplay-" + std::to_string(getuid());
    // mkdir succeeds only if nothing has that name, so a folder already present in the shared /tmp
    // is neither given away nor removed by the rmdir below.
    if (getuid() == 0 && mkdir(squatted.c_str(), 0700) == 0) {
        EXPECT_EQ(chown(squatted.c_str(), 4242, 4242), 0);
        EXPECT_NO_THROW(StateDir dir(runUser));
        rmdir(squatted.c_str());
    }
    // A home others can write to could have its folders swapped: refused, never changed.
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    // The state folder made above still exists and is private, so the refusal can only come from
    // the mode of the home above it.
    EXPECT_NE(refusal([&] { StateDir dir(runUser); }).find("others can write to the home folder " + home),
              std::string::npos);
    EXPECT_EQ(modeOf(home), 0777u);
}

// Every shell of a user finds the same folder: the user's own runtime folder, when there
// is one, wins over whatever XDG_RUNTIME_DIR says.
TEST_F(StateTest, TheUsersRuntimeFolderWinsOverXdgRuntimeDir) {
    // The user's own runtime folder is named by the numeric uid: for uid 1000 it is runUser/1000,
    // and the state then goes to runUser/1000/trkplay.
    std::string mine = runUser + "/" + std::to_string(getuid());
    const support::TempDir otherFolder(support::TempDir::Access::Private);
    const std::string other = otherFolder.path().string();
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* xdg;  // nullptr: unset
        std::string expected;
    };
    // The last resort, which lies in the home set by SetUp and not under /tmp.
    const std::string tmp = home + "/.cache/trkplay";
    const Case cases[] = {
        {"ours, no XDG_RUNTIME_DIR", [&] { ASSERT_EQ(mkdir(mine.c_str(), 0700), 0); }, nullptr, mine + "/trkplay"},
        {"ours, another XDG_RUNTIME_DIR", [&] { ASSERT_EQ(mkdir(mine.c_str(), 0700), 0); }, "other", mine + "/trkplay"},
        {"missing", [] {}, "other", other + "/trkplay"},
        {"missing, no XDG_RUNTIME_DIR", [] {}, nullptr, tmp},
        {"a file", [&] { ASSERT_EQ(close(creat(mine.c_str(), 0600)), 0); }, "other", other + "/trkplay"},
        {"a symlink to a folder of ours", [&] { ASSERT_EQ(symlink(other.c_str(), mine.c_str()), 0); }, "other",
         other + "/trkplay"},
        {"another user's",
         [&] {
             ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
             if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
             ASSERT_EQ(chown(mine.c_str(), 4242, 4242), 0);
         },
         "other", other + "/trkplay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;  // gone already, or never made
        // Clears what the last case made. remove_all deletes a symlink itself and does not follow
        // it, so the folder behind other survives the symlink case.
        std::filesystem::remove_all(runUser, ignored);
        ASSERT_EQ(mkdir(runUser.c_str(), 0755), 0);
        c.make();
        // GTEST_SKIP inside the lambda only returns from the lambda, so the loop has to ask for
        // itself. The skipped state lasts for the rest of the test, so a case that may skip must
        // stay last in the table or the cases after it would be passed over too.
        if (::testing::Test::IsSkipped()) continue;
        // The table's xdg text is only a flag: any non-null value means the path in other, which
        // is not known until the test runs.
        if (c.xdg) setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        // In the symlink case both routes end in the same folder, but the strings differ:
        // following the link would give mine + "/trkplay", while the expected path starts with
        // other.
        EXPECT_EQ(stateDirPath(runUser), c.expected);
    }
}

TEST_F(StateTest, AStateFolderForTestsIsUsedOnlyWhenPrivate) {
    std::string given = runtime + "/given";
    ASSERT_EQ(mkdir(given.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(runUser.c_str(), 0755), 0);
    // Now both the user's own runtime folder and XDG_RUNTIME_DIR are usable, so the named folder
    // has real rivals to win over.
    ASSERT_EQ(mkdir((runUser + "/" + std::to_string(getuid())).c_str(), 0700), 0);
    setenv(STATE_DIR_VARIABLE, given.c_str(), 1);
    {
        StateDir dir(runUser);
        // The named folder is used as it stands, with no trkplay folder added beneath it.
        EXPECT_EQ(dir.path(), given) << "the named folder wins over all others";
    }
    struct Case {
        std::string value;
        std::function<void()> make;
        std::string why;
    };
    std::string loose = runtime + "/loose", link = runtime + "/link";
    const Case cases[] = {
        {"relative", [] {}, "not an absolute path"},
        {runtime + "/missing", [] {}, "mkdir -m 700 " + runtime + "/missing"},
        {loose, [&] { ASSERT_EQ(mkdir(loose.c_str(), 0755), 0); }, "chmod 700 " + loose},
        {link, [&] { ASSERT_EQ(symlink(given.c_str(), link.c_str()), 0); }, "symlink"},
    };
    // A bad value must end in a refusal. Falling back to one of the usable runtime folders would
    // make refusal() return an empty string, and the search for the reason would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        c.make();
        setenv(STATE_DIR_VARIABLE, c.value.c_str(), 1);
        std::string why = refusal([&] { StateDir dir(runUser); });
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (c.value == loose) {
            EXPECT_EQ(modeOf(loose), 0755u);
        }
    }
    unsetenv(STATE_DIR_VARIABLE);
}

TEST_F(StateTest, RefusesUnsafeFolders) {
    const support::TempDir elsewhereFolder(support::TempDir::Access::Private);
    const std::string elsewhere = elsewhereFolder.path().string();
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
        {"another user's",
         [&] {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
             ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
         },
         "another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;  // gone already, or never made
        std::filesystem::remove_all(path, ignored);
        unlink(path.c_str());
        // The shared case leaves the runtime folder at 0777. Without this reset the next case
        // would be refused for the parent's mode and not for its own reason.
        chmod(runtime.c_str(), 0700);
        c.make();
        // The case that may skip is last here as well, since a skip holds for the whole test.
        if (::testing::Test::IsSkipped()) continue;
        std::string why = refusal([&] { StateDir dir(runUser); });
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    chmod(runtime.c_str(), 0700);
}

// Whatever is in the folder must be the user's own regular files: anything else was put
// there by someone or something else, and is named rather than used.
TEST_F(StateTest, HoldsNothingButTheUsersOwnFiles) {
    std::string path = runtime + "/trkplay";
    struct Case {
        const char* name;
        std::function<void()> make;
        // Texts ending in "rm /" or "rm -r /" stop at the first slash of an absolute path, because
        // the temporary folder's name differs from run to run.
        const char* why;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo((path + "/status").c_str(), 0600), 0); },
         "status is a FIFO, not a regular file; remove it: rm /"},
        {"a symlink", [&] { ASSERT_EQ(symlink("/etc/passwd", (path + "/analog").c_str()), 0); }, "analog is a symlink"},
        {"a folder", [&] { ASSERT_EQ(mkdir((path + "/player.lock").c_str(), 0700), 0); },
         "player.lock is a folder, not a regular file; remove it: rm -r /"},
        {"another user's file",
         [&] {
             std::string f = path + "/control.lock";
             // creat returns -1 on failure and close(-1) then fails too, so the one assertion
             // covers both calls.
             ASSERT_EQ(close(creat(f.c_str(), 0600)), 0);
             if (getuid() != 0) GTEST_SKIP() << "needs root to give a file away";
             ASSERT_EQ(chown(f.c_str(), 4242, 4242), 0);
         },
         "holds control.lock, which belongs to another user (uid 4242)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;  // gone already, or never made
        std::filesystem::remove_all(path, ignored);
        // The folder itself is private and the user's own, so a refusal can only be due to the
        // entry that make() puts in it.
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        c.make();
        if (::testing::Test::IsSkipped()) continue;
        std::string why = refusal([&] { StateDir dir(runUser); });
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST_F(StateTest, FilesInsideNeverFollowSymlinks) {
    StateDir dir(runUser);
    std::string target = runtime + "/victim";
    ASSERT_EQ(close(creat(target.c_str(), 0600)), 0);
    // The link takes the name status.new, next to the status file. If the write followed it, the
    // four bytes of "1 2\n" would land in the target and its size would no longer be 0.
    ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/status.new").c_str()), 0);
    dir.writeAtomic(STATUS_FILE, "1 2\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "wrote through a symlink";
    // The write is given up without an exception, and no status file appears under the final name
    // either.
    EXPECT_FALSE(dir.read(STATUS_FILE).has_value());
}

// A FIFO that appears after the folder was checked is refused when opened, at once.
TEST_F(StateTest, StateFilesThatAreNotRegularAreRefusedWhenOpened) {
    // The folder must be opened before the FIFOs are made, because the constructor would already
    // refuse a folder that holds one.
    StateDir dir(runUser);
    ASSERT_EQ(mkfifo((dir.path() + "/" + STATUS_FILE).c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir.path() + "/" + PLAYER_LOCK).c_str(), 0600), 0);
    // A plain blocking open of a FIFO for reading waits until a writer comes, so a missing check
    // would hang the test here instead of failing it.
    EXPECT_NE(refusal([&] { dir.read(STATUS_FILE); }).find("status is a FIFO, not a regular file; remove it: rm /"),
              std::string::npos);
    EXPECT_NE(refusal([&] { stopPlayer(dir); }).find("player.lock is a FIFO"), std::string::npos);
    EXPECT_NE(refusal([&] { FileLock lock(dir, PLAYER_LOCK); }).find("a FIFO"), std::string::npos);
}

TEST_F(StateTest, StaleLockIsNotAPlayer) {
    StateDir dir(runUser);
    // The pid of a live process that holds no lock, as after pid reuse.
    std::string pid = std::to_string(getpid()) + "\n";
    {
        // The descriptor closes at the end of this block, which leaves a lock file that names a
        // live process but that nobody has locked.
        common::UniqueFd fd = dir.open(PLAYER_LOCK, O_RDWR | O_CREAT);
        ASSERT_TRUE(fd);
        ASSERT_EQ(write(fd.get(), pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    }
    dir.writeAtomic(STATUS_FILE, "2 100\n");
    // runningPlayer goes by the lock and not by the pid in the file. On finding no player it also
    // clears the leftover status, which the next check relies on.
    EXPECT_FALSE(runningPlayer(dir).has_value());
    EXPECT_FALSE(dir.read(STATUS_FILE).has_value()) << "stale status kept";
    // The pid in the file is that of the test process itself, so trusting it would send the signal
    // to the running test.
    EXPECT_EQ(stopPlayer(dir), StopResult::NothingPlaying);
}

// A process that holds the player's lock and names itself in it is still not signalled
// unless it is a trkplay player.
TEST_F(StateTest, TheLocksHolderIsSignalledOnlyWhenItIsAPlayer) {
    StateDir dir(runUser);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        // Taken after the fork, so the child is the holder. The descriptor stays open because the
        // loop below never ends, and the child therefore never runs the rest of the test.
        common::UniqueFd lock = takePlayerLock(dir);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) pause();
    }
    // The parent drops its write end first. If the child dies before writing, read then returns 0
    // and the assertion fails instead of waiting for ever.
    close(ready[1]);
    char c = 0;
    // The byte arrives only after the child has taken the lock, so the checks below cannot run too
    // early.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    {
        common::UniqueFd fd = dir.open(PLAYER_LOCK, O_RDONLY);
        ASSERT_TRUE(fd);
        EXPECT_EQ(lockHolder(fd.get()), holder) << "the kernel names the lock's holder";
    }
    // The child is a fork of the test program, so it holds the lock without being a trkplay
    // player.
    EXPECT_FALSE(isPlayer(holder));
    EXPECT_FALSE(runningPlayer(dir).has_value());
    try {
        stopPlayer(dir);
        // This records a failure without leaving the test, so the child is still killed and reaped
        // below.
        ADD_FAILURE() << "stopped a process that is no player";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("not a trkplay player"), std::string::npos) << e.what();
    }
    int status = 0;
    // With WNOHANG, 0 means the child is still running; one ended by a signal would give its pid.
    EXPECT_EQ(waitpid(holder, &status, WNOHANG), 0) << "the holder was signalled";
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);
}

// The player's status as index and pause read it: this player's lines, an older player's
// one line, and what is no status at all.
TEST(PlayerStatusText, ReadAsWritten) {
    struct {
        const char* name;
        std::string text;
        bool valid;
        int track;
        std::int32_t frames;
        bool paused;
        const char* device;
        const char* title;
    } cases[] = {
        {"playing", "3 450 playing\n/discs/a.cue\nMorning Bell\n", true, 3, 450, false, "/discs/a.cue", "Morning Bell"},
        {"paused", "12 7 paused\n/dev/sr0\n\n", true, 12, 7, true, "/dev/sr0", ""},
        {"an older player's", "3 500\n", true, 3, 500, false, "", ""},
        {"empty", "", false, 0, 0, false, "", ""},
        {"no track", "0 10 playing\n/x\n\n", false, 0, 0, false, "", ""},
        {"words", "three frames\n", false, 0, 0, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PlayerStatus> s = parseStatus(c.text);
        // A fatal check, because the fields below may only be read when the text parsed. Text that
        // is no status must give an empty optional, as with track 0, since tracks count from 1.
        ASSERT_EQ(s.has_value(), c.valid);
        if (!s) continue;
        EXPECT_EQ(s->track, c.track);
        EXPECT_EQ(s->frames, c.frames);
        EXPECT_EQ(s->paused, c.paused);
        EXPECT_EQ(s->device, c.device);
        EXPECT_EQ(s->title, c.title);
        // Only texts of more than one line are written back and compared. In "3 500\n" the first
        // newline is at index 5, the last character, so the older form is skipped: statusText
        // writes the longer form with state, device and title.
        if (c.text.find('\n') != c.text.size() - 1) {
            EXPECT_EQ(statusText(*s), c.text);
        }
    }
}

}  // namespace
