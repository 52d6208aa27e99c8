// The player's state: a private folder with a lock held by the running player.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace trkplay {

// $XDG_RUNTIME_DIR/trkplay, else /tmp/trkplay-UID; mode 0700, ours, no symlink.
std::string stateDirPath();

class StateDir {
public:
    StateDir();  // creates or checks the folder; throws Error when it is unsafe
    ~StateDir();
    StateDir(const StateDir&) = delete;
    StateDir& operator=(const StateDir&) = delete;

    const std::string& path() const { return path_; }
    // Opens a file inside, never through a symlink. Returns -1 with errno set.
    int open(const char* name, int flags, mode_t mode = 0600) const;
    void remove(const char* name) const;
    // Replaces a file's whole content at once.
    void writeAtomic(const char* name, const std::string& content) const;
    std::optional<std::string> read(const char* name) const;

private:
    int fd_ = -1;
    std::string path_;
};

inline constexpr const char* PLAYER_LOCK = "player.lock";    // flock held by the player; its pid
inline constexpr const char* CONTROL_LOCK = "control.lock";  // serialises trkplay commands
inline constexpr const char* STATUS_FILE = "status";         // the player's position
inline constexpr const char* ANALOG_FILE = "analog";         // drive told to play by itself

// Holds an exclusive flock on a file for its lifetime.
class FileLock {
public:
    FileLock(const StateDir& dir, const char* name);  // blocks
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// The pid of the running player, if one holds the lock. A lock file left by a
// killed player is recognised as stale and its status cleared.
std::optional<pid_t> runningPlayer(const StateDir& dir);

enum class StopResult { NothingPlaying, Stopped, Killed };

// Asks the player to stop, waits until its lock is released, and kills it if it
// has not stopped after graceMs. Throws Error if it cannot be ended.
StopResult stopPlayer(const StateDir& dir, int graceMs = 150);

}  // namespace trkplay
