// state.cpp: the player's state folder, its lock and its stale leftovers.
#include "state.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "disc.hpp"

namespace trkplay {
namespace {

[[noreturn]] void unsafe(const std::string& path, const std::string& why) {
    throw Error("refusing to use the state folder " + path + ": " + why);
}

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Opens (creating if need be) a folder that must be a real directory owned by us.
int open_private_dir(const std::string& path) {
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

pid_t read_pid(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return -1;
    char* end = nullptr;
    long v = std::strtol(buf, &end, 10);
    if (end == buf || v <= 1) return -1;
    return static_cast<pid_t>(v);
}

bool owned_by_us(pid_t pid) {
    struct stat st {};
    std::string proc = "/proc/" + std::to_string(pid);
    return ::stat(proc.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

// True while some process holds the lock.
bool lock_held(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool wait_released(int fd, int ms) {
    for (int waited = 0;; waited += 5) {
        if (!lock_held(fd)) return true;
        if (waited >= ms) return false;
        sleep_ms(5);
    }
}

}  // namespace

namespace {

const char* runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (xdg == nullptr || xdg[0] != '/' || ::stat(xdg, &st) != 0) return nullptr;
    return xdg;
}

}  // namespace

std::string state_dir_path() {
    if (const char* xdg = runtime_dir()) return std::string(xdg) + "/trkplay";
    return "/tmp/trkplay-" + std::to_string(::getuid());
}

StateDir::StateDir() : path_(state_dir_path()) {
    if (const char* xdg = runtime_dir()) {
        // The runtime folder must be ours alone too, or others could swap our folder.
        struct stat st {};
        if (::stat(xdg, &st) != 0 || !S_ISDIR(st.st_mode)) unsafe(xdg, "not a directory");
        if (st.st_uid != ::getuid()) unsafe(xdg, "it belongs to another user");
        if ((st.st_mode & 022) != 0) unsafe(xdg, "others can write to it");
    }
    fd_ = open_private_dir(path_);
}

StateDir::~StateDir() {
    if (fd_ >= 0) ::close(fd_);
}

int StateDir::open(const char* name, int flags, mode_t mode) const {
    return ::openat(fd_, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

void StateDir::remove(const char* name) const { ::unlinkat(fd_, name, 0); }

void StateDir::write_atomic(const char* name, const std::string& content) const {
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

std::optional<pid_t> running_player(const StateDir& dir) {
    int fd = dir.open(kPlayerLock, O_RDWR);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: whatever a killed player left is stale.
        dir.remove(kStatusFile);
        if (::ftruncate(fd, 0) != 0) {
        }
        ::close(fd);
        return std::nullopt;
    }
    pid_t pid = read_pid(fd);
    ::close(fd);
    if (pid <= 0 || !owned_by_us(pid)) return std::nullopt;
    return pid;
}

StopResult stop_player(const StateDir& dir, int grace_ms) {
    int fd = dir.open(kPlayerLock, O_RDWR);
    if (fd < 0) return StopResult::NothingPlaying;
    StopResult result = StopResult::NothingPlaying;
    if (lock_held(fd)) {
        pid_t pid = read_pid(fd);
        // A player writes its pid as soon as it holds the lock; give it a moment.
        for (int i = 0; i < 40 && pid <= 0 && lock_held(fd); ++i) {
            sleep_ms(5);
            pid = read_pid(fd);
        }
        if (pid > 0 && owned_by_us(pid)) {
            ::kill(pid, SIGTERM);
            result = StopResult::Stopped;
            if (!wait_released(fd, grace_ms)) {
                ::kill(pid, SIGKILL);
                result = StopResult::Killed;
                if (!wait_released(fd, 2000)) {
                    ::close(fd);
                    throw Error("the player (pid " + std::to_string(pid) + ") does not stop");
                }
            }
        } else if (lock_held(fd)) {
            ::close(fd);
            throw Error("the player's lock in " + dir.path() + " is held by an unknown process");
        }
    }
    dir.remove(kStatusFile);
    ::close(fd);
    return result;
}

}  // namespace trkplay
