// SPDX-License-Identifier: GPL-3.0-or-later
// state.cpp: the player's state folder, its locks, and telling the player to stop.
#include "trkplay/src/state.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "trkplay/src/file_kind.h"
#include "trkplay/src/player.h"

namespace trkplay {
namespace {

// Where the state folder is and what it sits in.
struct Location {
    std::string path;
    std::string parent;  // a runtime folder that must be the user's alone too
    bool given = false;  // named by TRKPLAY_STATE_DIR: used as it is, never made
    std::string home;    // without a runtime folder: the user's home, which holds the parent
};

bool ownFolder(const std::string& path, bool followLinks) {
    struct stat st {};
    int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

Location locate(std::string_view runUser) {
    const char* given = std::getenv(STATE_DIR_VARIABLE);
    if (given != nullptr && *given != '\0') return {given, "", true, ""};
    std::string uid = std::to_string(::getuid());
    // The one folder every login of the user shares, whichever variables its shell has.
    std::string own = std::string(runUser) + "/" + uid;
    if (ownFolder(own, false)) return {own + "/trkplay", own, false, ""};
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (xdg != nullptr && xdg[0] == '/' && ::stat(xdg, &st) == 0)
        return {std::string(xdg) + "/trkplay", xdg, false, ""};
    // No runtime folder: a fixed name in /tmp could be taken by anyone first, a folder in
    // the user's home by no one else.
    const char* home = std::getenv("HOME");
    std::string h = home != nullptr && home[0] == '/' ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) h = pw->pw_dir;
    if (h.empty() || h[0] != '/') h = "/nonexistent";
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    std::string cache = (h == "/" ? "" : h) + "/.cache";
    return {cache + "/trkplay", cache, false, h};
}

std::string modeText(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// brief says in a few words what is wrong, for a line that has no room for paths.
[[noreturn]] void refuse(const std::string& brief, const std::string& what, const std::string& fix) {
    throw StateError(brief, what + "; " + fix);
}

// The folders that hold the state folder in the user's home: the user's, and no one else's to write.
void checkHomeFolder(const std::string& path, const std::string& label) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse(label + " is not a directory", label + " " + path + " is not a directory",
               "set XDG_RUNTIME_DIR to a folder of yours with mode 0700");
    if (st.st_uid != ::getuid())
        refuse(label + " belongs to another user",
               label + " " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")",
               "set XDG_RUNTIME_DIR to a folder of yours with mode 0700");
    if ((st.st_mode & 022) != 0)
        refuse("others can write to " + label,
               "others can write to " + label + " " + path + " (mode " + modeText(st.st_mode) + ")",
               "make it yours alone with: chmod go-w " + path);
}

// How to remove what is in the way: a folder with rm -r, anything else with rm.
std::string removal(mode_t mode, const std::string& file) {
    return std::string("remove it: rm ") + (S_ISDIR(mode) ? "-r " : "") + file;
}

void sleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void checkRuntimeFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse("the runtime folder is not a directory", "the runtime folder " + path + " is not a directory",
               "unset XDG_RUNTIME_DIR or point it at one");
    if (st.st_uid != ::getuid())
        refuse("the runtime folder belongs to another user",
               "the runtime folder " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")",
               "unset XDG_RUNTIME_DIR or point it at a folder of yours");
    if ((st.st_mode & 022) != 0)
        refuse("others can write to the runtime folder",
               "others can write to the runtime folder " + path + " (mode " + modeText(st.st_mode) + ")",
               "make it private with: chmod 700 " + path);
}

// Opens the state folder, which must be a real directory of the user's with mode 0700
// and nothing in it but the user's own regular files. Nothing is ever changed to make
// it so: a folder someone else could write to may already hold their files.
common::UniqueFd openPrivateDir(const std::string& path) {
    common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::getuid())
            refuse("the state folder belongs to another user",
                   "the state folder " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")",
                   "have it removed by its owner or root");
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            refuse("the state folder is a symlink", "the state folder " + path + " is a symlink",
                   "remove it: rm " + path);
        if (err == ENOTDIR)
            refuse("the state folder is not a directory", "the state folder " + path + " is not a directory",
                   "remove it: rm " + path);
        refuse(std::string("the state folder cannot be opened (") + std::strerror(err) + ")",
               "cannot open the state folder " + path + ": " + std::strerror(err), "check the path");
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse("the state folder is not a directory", "the state folder " + path + " is not a directory",
               "remove it: rm " + path);
    if (st.st_uid != ::getuid())
        refuse("the state folder belongs to another user",
               "the state folder " + path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")",
               "have it removed by its owner or root");
    if ((st.st_mode & 07777) != 0700)
        refuse("the state folder has mode " + modeText(st.st_mode) + ", not 0700",
               "the state folder " + path + " has mode " + modeText(st.st_mode) + ", not 0700",
               "make it private with: chmod 700 " + path);

    common::UniqueFd listing(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(listing ? ::fdopendir(listing.get()) : nullptr, ::closedir);
    if (!dir)
        refuse("the state folder cannot be listed",
               "cannot list the state folder " + path + ": " + std::strerror(errno), "check the folder");
    listing.release();  // the DIR owns it now
    while (const dirent* e = ::readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat f {};
        if (::fstatat(fd.get(), e->d_name, &f, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        std::string file = path + "/" + name;
        if (f.st_uid != ::getuid())
            refuse("the state folder holds a file of another user",
                   "the state folder " + path + " holds " + name + ", which belongs to another user (uid " +
                       std::to_string(f.st_uid) + ")",
                   "have it removed by root: rm " + file);
        if (!S_ISREG(f.st_mode))
            refuse("the state folder holds " + name + ", " + fileKind(f.st_mode),
                   file + " is " + fileKind(f.st_mode) + ", not a regular file", removal(f.st_mode, file));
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

std::string readProcFile(const std::string& path) {
    common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string out;
    if (!fd) return out;
    char buf[512];
    ssize_t n;
    while (out.size() < 65536 && (n = ::read(fd.get(), buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

bool sameFile(const char* a, const std::string& b) {
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(a, &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void clearStale(const StateDir& dir, int lockFd) {
    dir.remove(STATUS_FILE);
    if (::ftruncate(lockFd, 0) != 0) {
        // An unreadable pid is as stale as an old one.
    }
}

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfdSignal(int pidfd, int sig) { return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0; }

// Waits for the process behind pidfd to end; true if it did within ms.
bool waitExit(int pidfd, int ms) {
    pollfd p{pidfd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// The lock going is the sign that the player went (or, without pidfds, kernels before 5.3, is going).
bool waitReleased(int lockFd, pid_t pid, int ms) {
    for (int waited = 0;; ++waited) {
        std::optional<pid_t> holder = lockHolder(lockFd);
        if (!holder || *holder != pid) return true;
        if (waited >= ms) return false;
        sleepMs(1);
    }
}

std::string notAPlayer(const StateDir& dir, pid_t holder, pid_t named) {
    std::string lock = dir.path() + "/" + PLAYER_LOCK;
    if (holder <= 0)
        return lock + " is locked by a process the kernel does not name, not by a trkplay player; nothing was stopped";
    std::string what = lock + " is held by process " + std::to_string(holder);
    if (holder != named) return what + ", not by the player it names; nothing was stopped";
    return what + ", which is not a trkplay player of yours; nothing was stopped";
}

}  // namespace

StateError::StateError(std::string briefText, const std::string& full) : Error(full), brief(std::move(briefText)) {}

std::string stateDirPath(std::string_view runUser) { return locate(runUser).path; }

StateDir::StateDir(std::string_view runUser) {
    Location where = locate(runUser);
    path_ = where.path;
    if (where.given) {
        if (path_[0] != '/')
            refuse(std::string(STATE_DIR_VARIABLE) + " is not an absolute path",
                   std::string(STATE_DIR_VARIABLE) + " is " + path_ + ", not an absolute path",
                   "give the full path of a folder of yours with mode 0700");
        struct stat st {};
        if (::lstat(path_.c_str(), &st) != 0)
            refuse(std::string(STATE_DIR_VARIABLE) + " names no folder",
                   std::string(STATE_DIR_VARIABLE) + " names " + path_ + ", which does not exist",
                   "make it with: mkdir -m 700 " + path_);
    } else {
        if (!where.home.empty()) {
            checkHomeFolder(where.home, "the home folder");
            if (::mkdir(where.parent.c_str(), 0700) != 0 && errno != EEXIST) {
                std::string why = std::strerror(errno);
                refuse("the state folder cannot be made (" + why + ")", "cannot make " + where.parent + ": " + why,
                       "check the home folder");
            }
            checkHomeFolder(where.parent, "the cache folder");
        } else {
            checkRuntimeFolder(where.parent);
        }
        const bool made = ::mkdir(path_.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            std::string why = std::strerror(errno);
            refuse("the state folder cannot be made (" + why + ")",
                   "cannot make the state folder " + path_ + ": " + why, "check its parent folder");
        }
        // Said once, when the folder is made.
        if (!where.home.empty() && made)
            std::fprintf(stderr,
                         "trkplay: note: there is no runtime folder (/run/user/%u or XDG_RUNTIME_DIR); "
                         "what plays is kept in %s\n",
                         static_cast<unsigned>(::getuid()), path_.c_str());
    }
    fd_ = openPrivateDir(path_);
}

common::UniqueFd StateDir::open(const char* name, int flags) const {
    std::string file = path_ + "/" + name;
    common::UniqueFd fd(::openat(fd_.get(), name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd) {
        if (errno == ENOENT) return fd;
        if (errno == ELOOP)
            refuse(std::string("the state folder holds ") + name + ", a symlink",
                   file + " is a symlink, not a regular file", "remove it: rm " + file);
        if (errno == ENXIO)
            refuse(std::string("the state folder holds ") + name + ", a FIFO or a device",
                   file + " is a FIFO or a device, not a regular file", "remove it: rm " + file);
        refuse(std::string("the state folder's ") + name + " cannot be opened",
               "cannot open " + file + ": " + std::strerror(errno), "check the state folder");
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        refuse(std::string("the state folder's ") + name + " cannot be opened",
               "cannot open " + file + ": " + std::strerror(errno), "check it");
    if (!S_ISREG(st.st_mode))
        refuse(std::string("the state folder holds ") + name + ", " + fileKind(st.st_mode),
               file + " is " + fileKind(st.st_mode) + ", not a regular file", removal(st.st_mode, file));
    if (st.st_uid != ::getuid())
        refuse("the state folder holds a file of another user",
               file + " belongs to another user (uid " + std::to_string(st.st_uid) + ")",
               "have it removed by root: rm " + file);
    return fd;
}

void StateDir::remove(const char* name) const { ::unlinkat(fd_.get(), name, 0); }

void StateDir::writeAtomic(const char* name, const std::string& content) const {
    std::string tmp = std::string(name) + ".new";
    common::UniqueFd fd(
        ::openat(fd_.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    bool ok = ::write(fd.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size());
    fd.reset();
    if (ok) ::renameat(fd_.get(), tmp.c_str(), fd_.get(), name);
    else ::unlinkat(fd_.get(), tmp.c_str(), 0);
}

std::optional<std::string> StateDir::read(const char* name) const {
    common::UniqueFd fd = open(name, O_RDONLY);
    if (!fd) return std::nullopt;
    std::string out;
    char buf[512];
    ssize_t n;
    while (out.size() < 4096 && (n = ::read(fd.get(), buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

namespace {

std::int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A process's state letter from /proc (T: stopped, t: stopped by a tracer); 0 when gone.
char processState(pid_t pid) {
    std::string stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

}  // namespace

FileLock::FileLock(const StateDir& dir, const char* name) : fd_(dir.open(name, O_RDWR | O_CREAT)) {
    std::string file = dir.path() + "/" + name;
    if (!fd_) throw Error("cannot open " + file);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const std::int64_t start = monotonicMs();
    std::int64_t stoppedSince = -1;
    while (::fcntl(fd_.get(), F_OFD_SETLK, &whole) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw Error("cannot lock " + file + ": " + std::strerror(errno));
        // Open-file locks have no pid in the kernel's record: the holder wrote its own.
        pid_t holder = readPid(fd_.get());
        char st = holder > 0 ? processState(holder) : 0;
        bool stopped = st == 'T' || st == 't';
        std::int64_t now = monotonicMs();
        if (!stopped) stoppedSince = -1;
        else if (stoppedSince < 0) stoppedSince = now;
        std::string who = holder > 0 ? "process " + std::to_string(holder) : std::string("another process");
        if (stopped && now - stoppedSince >= CONTROL_WAIT_STOPPED_MS)
            throw StateError("stopped " + who + " holds " + name, file + " is held by " + who +
                                                                      ", which is stopped; continue it (kill -CONT " +
                                                                      std::to_string(holder) + ") or end it");
        if (now - start >= CONTROL_WAIT_MS)
            throw StateError(who + " holds " + name, file + " has been held for " +
                                                         std::to_string(CONTROL_WAIT_MS / 1000) + " s by " + who +
                                                         "; end it if it hangs");
        sleepMs(10);
    }
    // Always the same length, written over the last holder's: no truncation, which on
    // ext4 costs a journal commit and a flush at close (half of what index takes).
    char pid[24];
    int n = std::snprintf(pid, sizeof pid, "%-15d\n", static_cast<int>(::getpid()));
    if (::pwrite(fd_.get(), pid, static_cast<std::size_t>(n), 0) != n) {
        // Only the message about a holder that hangs loses its pid.
    }
}

std::string statusText(const PlayerStatus& status) {
    return std::to_string(status.track) + " " + std::to_string(status.frames) +
           (status.paused ? " paused" : " playing") + "\n" + status.device + "\n" + status.title + "\n";
}

std::optional<PlayerStatus> parseStatus(const std::string& text) {
    PlayerStatus status;
    char state[16] = {};
    int fields = std::sscanf(text.c_str(), "%d %d %15s", &status.track, &status.frames, state);
    if (fields < 2 || status.track <= 0 || status.frames < 0) return std::nullopt;
    status.paused = std::strcmp(state, "paused") == 0;
    std::size_t first = text.find('\n');
    std::size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    if (second != std::string::npos) {
        status.device = text.substr(first + 1, second - first - 1);
        std::size_t third = text.find('\n', second + 1);
        status.title = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    }
    return status;
}

common::UniqueFd takePlayerLock(const StateDir& dir) {
    common::UniqueFd fd = dir.open(PLAYER_LOCK, O_RDWR | O_CREAT);
    if (!fd) throw Error("cannot open " + dir.path() + "/" + PLAYER_LOCK);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    bool locked = false;
    // The player before this one may still be on its way out.
    for (int i = 0; i < 40 && !locked; ++i) {
        locked = ::fcntl(fd.get(), F_SETLK, &whole) == 0;
        if (!locked) sleepMs(5);
    }
    if (!locked) throw Error("another player is running");
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        throw Error("cannot write " + dir.path() + "/" + PLAYER_LOCK);
    return fd;
}

std::optional<pid_t> lockHolder(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return std::nullopt;
    return probe.l_pid;  // -1 for an open-file lock, whose holder has no pid
}

bool isPlayer(pid_t pid) {
    if (pid <= 1 || !ownedByUs(pid)) return false;
    std::string proc = "/proc/" + std::to_string(pid);
    std::string cmdline = readProcFile(proc + "/cmdline");
    std::size_t nul = cmdline.find('\0'), flag = std::strlen(PLAYER_FLAG) + 1;  // with its NUL
    if (nul == std::string::npos || cmdline.compare(nul + 1, flag, PLAYER_FLAG, flag) != 0) return false;
    if (sameFile("/proc/self/exe", proc + "/exe")) return true;
    // Another copy of trkplay (the build's beside the installed one), or this one since
    // replaced by an upgrade: known by its name.
    char link[4096];
    ssize_t n = ::readlink((proc + "/exe").c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    std::string exe(link, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    return exe.substr(exe.rfind('/') + 1) == "trkplay";
}

std::optional<pid_t> runningPlayer(const StateDir& dir) {
    common::UniqueFd fd = dir.open(PLAYER_LOCK, O_RDWR);
    if (!fd) return std::nullopt;
    std::optional<pid_t> holder = lockHolder(fd.get());
    if (!holder) {
        // Nobody holds it: whatever a killed player left is stale.
        clearStale(dir, fd.get());
        return std::nullopt;
    }
    pid_t pid = readPid(fd.get());
    if (*holder != pid || !isPlayer(pid)) return std::nullopt;
    return pid;
}

StopResult stopPlayer(const StateDir& dir, int graceMs, StopWait wait) {
    common::UniqueFd fd = dir.open(PLAYER_LOCK, O_RDWR);
    if (!fd) return StopResult::NothingPlaying;
    std::optional<pid_t> holder = lockHolder(fd.get());
    pid_t pid = readPid(fd.get());
    // A player writes its pid as soon as it holds the lock; give it a moment.
    for (int i = 0; i < 40 && holder && *holder != pid; ++i) {
        sleepMs(5);
        holder = lockHolder(fd.get());
        pid = readPid(fd.get());
    }
    if (!holder) {
        clearStale(dir, fd.get());
        return StopResult::NothingPlaying;
    }
    if (*holder != pid || !isPlayer(pid)) throw Error(notAPlayer(dir, *holder, pid));

    // From here the process is named by a pidfd, which a later process with the same pid
    // cannot take over; the lock still held by that pid shows it is still the player.
    common::UniqueFd pidfd(pidfdOpen(pid));
    if (pidfd) {
        holder = lockHolder(fd.get());
        if (!holder) {
            clearStale(dir, fd.get());
            return StopResult::NothingPlaying;  // it ended meanwhile
        }
        if (*holder != pid || !isPlayer(pid)) throw Error(notAPlayer(dir, *holder, pid));
    }
    auto signal = [&](int sig) { return pidfd ? pidfdSignal(pidfd.get(), sig) : ::kill(pid, sig) == 0; };
    // The player lets go of its lock once its music is silent, before it closes the sound
    // output (which may take a while); a process that has ended has let go too.
    auto ended = [&](int ms) {
        if (wait == StopWait::Released || !pidfd) return waitReleased(fd.get(), pid, ms);
        return waitExit(pidfd.get(), ms);
    };

    StopResult result = StopResult::Stopped;
    signal(SIGTERM);
    if (!ended(graceMs)) {
        signal(SIGKILL);
        result = StopResult::Killed;
        if (!ended(2000)) throw Error("the player (pid " + std::to_string(pid) + ") does not stop");
    }
    dir.remove(STATUS_FILE);
    return result;
}

bool signalPlayer(const StateDir& dir, int sig) {
    std::optional<pid_t> pid = runningPlayer(dir);
    if (!pid) return false;
    common::UniqueFd fd = dir.open(PLAYER_LOCK, O_RDWR);
    common::UniqueFd pidfd(pidfdOpen(*pid));
    // Named by a pidfd, the process is checked once more: still the lock's holder and a player.
    std::optional<pid_t> holder = fd ? lockHolder(fd.get()) : std::nullopt;
    if (!holder || *holder != *pid || !isPlayer(*pid)) return false;
    return pidfd ? pidfdSignal(pidfd.get(), sig) : ::kill(*pid, sig) == 0;
}

}  // namespace trkplay
