// state.cpp: the player's state folder, its lock and its stale leftovers.
#include "trkplay/src/state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "trkplay/src/disc.h"

namespace trkplay {
namespace {

[[noreturn]] void unsafe(const std::string& path, const std::string& why) {
    throw Error("refusing to use the state folder " + path + ": " + why);
}

void sleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Opens (creating if need be) a folder that must be a real directory owned by us.
int openPrivateDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        unsafe(path, std::strerror(errno));
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unsafe(path, "it is a symlink");
        if (err == ENOTDIR) unsafe(path, "not a directory");
        unsafe(path, std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        unsafe(path, "not a directory");
    }
    if (st.st_uid != ::getuid()) {
        ::close(fd);
        unsafe(path, "it belongs to another user");
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        unsafe(path, "it is open to other users");
    }
    return fd;
}

pid_t readPid(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return -1;
    char* end = nullptr;
    long v = std::strtol(buf, &end, 10);
    if (end == buf || v <= 1) return -1;
    return static_cast<pid_t>(v);
}

bool ownedByUs(pid_t pid) {
    struct stat st {};
    std::string proc = "/proc/" + std::to_string(pid);
    return ::stat(proc.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

// True while some process holds the lock.
bool lockHeld(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool waitReleased(int fd, int ms) {
    for (int waited = 0;; waited += 5) {
        if (!lockHeld(fd)) return true;
        if (waited >= ms) return false;
        sleepMs(5);
    }
}

}  // namespace

namespace {

const char* runtimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (xdg == nullptr || xdg[0] != '/' || ::stat(xdg, &st) != 0) return nullptr;
    return xdg;
}

}  // namespace

std::string stateDirPath() {
    if (const char* xdg = runtimeDir()) return std::string(xdg) + "/trkplay";
    return "/tmp/trkplay-" + std::to_string(::getuid());
}

StateDir::StateDir() : path_(stateDirPath()) {
    if (const char* xdg = runtimeDir()) {
        // The runtime folder must be ours alone too, or others could swap our folder.
        struct stat st {};
        if (::stat(xdg, &st) != 0 || !S_ISDIR(st.st_mode)) unsafe(xdg, "not a directory");
        if (st.st_uid != ::getuid()) unsafe(xdg, "it belongs to another user");
        if ((st.st_mode & 022) != 0) unsafe(xdg, "others can write to it");
    }
    fd_ = openPrivateDir(path_);
}

StateDir::~StateDir() {
    if (fd_ >= 0) ::close(fd_);
}

int StateDir::open(const char* name, int flags, mode_t mode) const {
    return ::openat(fd_, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

void StateDir::remove(const char* name) const { ::unlinkat(fd_, name, 0); }

void StateDir::writeAtomic(const char* name, const std::string& content) const {
    std::string tmp = std::string(name) + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return;
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (ok) ::renameat(fd_, tmp.c_str(), fd_, name);
    else ::unlinkat(fd_, tmp.c_str(), 0);
}

std::optional<std::string> StateDir::read(const char* name) const {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && out.size() < 4096) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

FileLock::FileLock(const StateDir& dir, const char* name) {
    fd_ = dir.open(name, O_RDWR | O_CREAT);
    if (fd_ < 0) throw Error("cannot open " + dir.path() + "/" + name + ": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<pid_t> runningPlayer(const StateDir& dir) {
    int fd = dir.open(PLAYER_LOCK, O_RDWR);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: whatever a killed player left is stale.
        dir.remove(STATUS_FILE);
        if (::ftruncate(fd, 0) != 0) {
        }
        ::close(fd);
        return std::nullopt;
    }
    pid_t pid = readPid(fd);
    ::close(fd);
    if (pid <= 0 || !ownedByUs(pid)) return std::nullopt;
    return pid;
}

StopResult stopPlayer(const StateDir& dir, int graceMs) {
    int fd = dir.open(PLAYER_LOCK, O_RDWR);
    if (fd < 0) return StopResult::NothingPlaying;
    StopResult result = StopResult::NothingPlaying;
    if (lockHeld(fd)) {
        pid_t pid = readPid(fd);
        // A player writes its pid as soon as it holds the lock; give it a moment.
        for (int i = 0; i < 40 && pid <= 0 && lockHeld(fd); ++i) {
            sleepMs(5);
            pid = readPid(fd);
        }
        if (pid > 0 && ownedByUs(pid)) {
            ::kill(pid, SIGTERM);
            result = StopResult::Stopped;
            if (!waitReleased(fd, graceMs)) {
                ::kill(pid, SIGKILL);
                result = StopResult::Killed;
                if (!waitReleased(fd, 2000)) {
                    ::close(fd);
                    throw Error("the player (pid " + std::to_string(pid) + ") does not stop");
                }
            }
        } else if (lockHeld(fd)) {
            ::close(fd);
            throw Error("the player's lock in " + dir.path() + " is held by an unknown process");
        }
    }
    dir.remove(STATUS_FILE);
    ::close(fd);
    return result;
}

}  // namespace trkplay
