// SPDX-License-Identifier: GPL-3.0-or-later
// state.h: the player's state: a private folder with a lock held by the running player.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "trkplay/src/disc.h"

namespace trkplay {

// The state folder cannot be used: brief says what is wrong in a few words, what()
// adds how to put it right.
struct StateError : Error {
    StateError(std::string briefText, const std::string& full);
    std::string brief;
};

// Names the state folder itself, for tests that need one of their own; used only when
// it is an absolute path to a folder of the user's with mode 0700, refused otherwise.
inline constexpr const char* STATE_DIR_VARIABLE = "TRKPLAY_STATE_DIR";

// One folder per user, whatever the shell: /run/user/UID/trkplay while /run/user/UID
// is the user's, else $XDG_RUNTIME_DIR/trkplay, else /tmp/trkplay-UID. runUser is
// where the per-user runtime folders live (only tests give another).
std::string stateDirPath(std::string_view runUser = "/run/user");

class StateDir {
public:
    // Creates or checks the folder; throws StateError saying what is wrong and how to
    // fix it when it is not the user's alone (mode 0700, every file in it the user's).
    explicit StateDir(std::string_view runUser = "/run/user");

    const std::string& path() const { return path_; }
    // Opens a regular file inside, never through a symlink and never waiting on a FIFO.
    // Empty when it does not exist (and is not created); throws Error when it is not a
    // regular file of the user's.
    common::UniqueFd open(const char* name, int flags) const;
    void remove(const char* name) const;
    // Replaces a file's whole content at once; quietly does nothing when it cannot.
    void writeAtomic(const char* name, const std::string& content) const;
    std::optional<std::string> read(const char* name) const;

private:
    common::UniqueFd fd_;
    std::string path_;
};

inline constexpr const char* PLAYER_LOCK = "player.lock";    // record lock held by the player; its pid
inline constexpr const char* CONTROL_LOCK = "control.lock";  // serialises trkplay commands
inline constexpr const char* STATUS_FILE = "status";         // the player's position
inline constexpr const char* ANALOG_FILE = "analog";         // drive told to play by itself
inline constexpr const char* ENDED_FILE = "ended";           // where the last music ended early

// What the player says it plays, in its status file.
struct PlayerStatus {
    int track = 0;
    int32_t frames = 0;  // into the track
    bool paused = false;
    std::string device;  // the disc, as an absolute path
    std::string title;   // the disc's title (UTF-8), to say what plays
};
std::string statusText(const PlayerStatus& status);
std::optional<PlayerStatus> parseStatus(const std::string& text);

// How long a command waits for control.lock while its holder runs, and while it is
// stopped (a stopped command never lets go): then it says who holds it.
inline constexpr int CONTROL_WAIT_MS = 15000;
inline constexpr int CONTROL_WAIT_STOPPED_MS = 1000;

// Holds an exclusive lock on a file for its lifetime (an open-file lock: threads and
// other descriptors of the same file cannot drop it by accident), with the holder's pid
// in it. Waits a bounded time for it, then throws Error naming the holder.
class FileLock {
public:
    FileLock(const StateDir& dir, const char* name);

private:
    common::UniqueFd fd_;
};

// The player's own lock: a process-owned record lock, so that the kernel names its
// holder (F_GETLK) and it goes with the process. The player keeps it until it exits.
// Throws Error when another process holds it.
common::UniqueFd takePlayerLock(const StateDir& dir);

// The process the kernel reports as holding a record lock on the file, if any.
std::optional<pid_t> lockHolder(int fd);

// True when pid is a trkplay background player of this user: its executable is trkplay
// and its first argument the player's.
bool isPlayer(pid_t pid);

// The pid of the running player, if one holds the lock and is verifiably a player. A
// lock file no process holds is recognised as stale and the player's status cleared.
std::optional<pid_t> runningPlayer(const StateDir& dir);

enum class StopResult { NothingPlaying, Stopped, Killed };

// How far stopPlayer waits: until the player has let go of its lock and status (its
// music is silent then, though it may still be closing the sound output), or until the
// process has ended.
enum class StopWait { Released, Exited };

// Asks the player to stop, waits as `wait` says, and kills it if it has not stopped
// after graceMs. Signals nothing but the lock's holder, and that only once it is known
// to be a player. Throws Error if it cannot be ended, or the lock is held by a process
// that is not a player.
StopResult stopPlayer(const StateDir& dir, int graceMs = 150, StopWait wait = StopWait::Exited);

// Sends sig to the running player, once it is known to be one; false when none runs.
bool signalPlayer(const StateDir& dir, int sig);

}  // namespace trkplay
