// SPDX-License-Identifier: GPL-3.0-or-later
// child_process.cpp: running a program on a pseudo-terminal whose output the teletype
// draws on the menu screen.
//
// A key typed while the program runs waits in the PC's keyboard buffer, as it would on
// the PC, until the program reads its terminal: a process of the terminal's foreground
// group is blocked in read() on it (or in poll() and the like, with the terminal as its
// input), as /proc/PID/task/TID/syscall tells. Only then does the key go to the pty, whose
// line discipline echoes it if the program left echo on. Keys it never read are still in
// the buffer when it ends. Ctrl+C and Ctrl+Break go at once, as its interrupt, once the
// program is up.
#include "platform/host/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/pc/pc_keyboard.h"
#include "platform/pc/teletype.h"

namespace host {

namespace {

// What the child reports when the drive's folder cannot be entered (no errno is negative).
constexpr int FOLDER_GONE = -1;

// The process group of the program that runs; 0 when none. Read by signal handlers.
volatile std::sig_atomic_t runningGroup = 0;

// A file of /proc, whole (they are a few KB at most).
std::optional<std::string> readSmallFile(const std::string& path) {
    const common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > 65536) break;
    }
    return text;
}

bool isSyscall(long number, std::initializer_list<long> list) {
    for (const long n : list)
        if (n == number) return true;
    return false;
}

// The system calls with which a program waits for its terminal's input.
bool isRead(long number) { return isSyscall(number, {SYS_read, SYS_readv, SYS_pread64, SYS_preadv, SYS_preadv2}); }
bool isPollLike(long number) {
    return isSyscall(number, {
                                 SYS_ppoll,
                                 SYS_pselect6,
                                 SYS_epoll_pwait,
#ifdef SYS_poll
                                 SYS_poll,
#endif
#ifdef SYS_select
                                 SYS_select,
#endif
#ifdef SYS_epoll_wait
                                 SYS_epoll_wait,
#endif
                             });
}

bool fdIsTerminal(pid_t pid, long fd, dev_t terminal) {
    struct stat info {};
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == terminal;
}

// A thread blocked waiting for the terminal, and how often it had given up the processor
// then: when that count moves on, it has woken and taken what it was given.
struct Reader {
    pid_t tid = 0;
    long switches = 0;
};

long voluntarySwitches(pid_t pid, pid_t tid) {
    const auto status = readSmallFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    if (!status) return -1;
    const auto at = status->find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::atol(status->c_str() + at + 24);
}

std::vector<pid_t> numbersIn(const std::string& text) {
    std::vector<pid_t> numbers;
    const char* at = text.c_str();
    char* end = nullptr;
    for (long n; (n = std::strtol(at, &end, 10)), end != at; at = end) numbers.push_back(static_cast<pid_t>(n));
    return numbers;
}

// The program's processes: the one we started and its descendants, through each thread's
// list of children; else (no such lists in this kernel) every process there is.
std::vector<pid_t> programProcesses(pid_t leader) {
    constexpr std::size_t MOST = 512;
    std::vector<pid_t> found = {leader};
    bool listed = false;
    for (std::size_t i = 0; i < found.size() && found.size() < MOST; ++i) {
        const std::string tasks = "/proc/" + std::to_string(found[i]) + "/task";
        DIR* threads = ::opendir(tasks.c_str());
        if (!threads) continue;
        while (const dirent* task = ::readdir(threads)) {
            if (task->d_name[0] == '.') continue;
            const auto children = readSmallFile(tasks + "/" + task->d_name + "/children");
            if (!children) continue;
            listed = true;
            for (const pid_t child : numbersIn(*children)) found.push_back(child);
        }
        ::closedir(threads);
    }
    if (listed) return found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc))
        if (const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name)); pid > 0 && pid != leader)
            found.push_back(pid);
    ::closedir(proc);
    return found;
}

// The first thread of the program's foreground group blocked reading the terminal.
std::optional<Reader> findReader(pid_t session, int master, dev_t terminal) {
    const pid_t foreground = ::tcgetpgrp(master);
    if (foreground <= 0) return std::nullopt;
    for (const pid_t pid : programProcesses(session)) {
        const auto stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) continue;
        // After the name in parentheses: state ppid pgrp session.
        const auto close = stat->rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, group = 0, sessionOf = 0;
        if (std::sscanf(stat->c_str() + close + 1, " %c %d %d %d", &state, &parent, &group, &sessionOf) != 4) continue;
        if (sessionOf != session || group != foreground) continue;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* threads = ::opendir(tasks.c_str());
        if (!threads) continue;
        std::optional<Reader> found;
        while (const dirent* task = ::readdir(threads)) {
            const pid_t tid = static_cast<pid_t>(std::atoi(task->d_name));
            if (tid <= 0) continue;
            const auto call = readSmallFile(tasks + "/" + task->d_name + "/syscall");
            if (!call || call->starts_with("running")) continue;
            long number = -1;
            unsigned long firstArgument = 0;
            if (std::sscanf(call->c_str(), "%ld %lx", &number, &firstArgument) != 2) continue;
            const bool waits = (isRead(number) && fdIsTerminal(pid, static_cast<long>(firstArgument), terminal)) ||
                               (isPollLike(number) && fdIsTerminal(pid, 0, terminal));
            if (waits) {
                found = Reader{tid, voluntarySwitches(pid, tid)};
                break;
            }
        }
        ::closedir(threads);
        if (found) return found;
    }
    return std::nullopt;
}

// Whether these bytes complete what a read of the terminal waits for: in canonical mode a
// line, otherwise anything.
bool endsARead(const std::string& bytes, const termios& modes) {
    if (!(modes.c_lflag & ICANON)) return true;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\n' || (u == '\r' && (modes.c_iflag & ICRNL) && !(modes.c_iflag & IGNCR))) return true;
        if (u == modes.c_cc[VEOF] || u == modes.c_cc[VEOL] || u == modes.c_cc[VEOL2]) return true;
    }
    return false;
}

bool isInterrupt(KeyWord word) { return word == CTRL_BREAK || (word & 0xFF) == 0x03; }

// Gives the program the keys it may have: Ctrl+C and Ctrl+Break at once (the line
// discipline makes them its interrupt), the others one by one while it reads.
class KeyFeed {
public:
    KeyFeed(int master, int slave, pid_t session, dev_t terminal)
        : master_(master), slave_(slave), session_(session), terminal_(terminal) {}

    // `up`: the program has had time to start, and an interrupt reaches it, not its start.
    void feed(Keyboard& keyboard, bool up) {
        while (up && keyboard.removeFirst(isInterrupt)) send(bytesForKey(CTRL_BREAK));
        while (!keyboard.empty()) {
            const auto reader = findReader(session_, master_, terminal_);
            if (!reader) return;
            // The last key that completed a read: wait until the reader has woken for it.
            if (reader->tid == delivered_.tid && reader->switches >= 0 && reader->switches == delivered_.switches)
                return;
            const KeyWord word = *keyboard.take();
            const std::string bytes = bytesForKey(word);
            if (bytes.empty()) continue;
            termios modes{};
            const bool known = ::tcgetattr(slave_, &modes) == 0;
            send(bytes);
            sent_.emplace_back(word, bytes.size());
            if (sent_.size() > SENT_KEPT) sent_.pop_front();
            delivered_ = !known || endsARead(bytes, modes) ? *reader : Reader{};
        }
    }

    // Once the program has ended: what it was given but never read (part of a line it did
    // not finish reading) goes back to the front of the keyboard buffer, in order, as keys
    // the PC would still hold.
    void takeBack(Keyboard& keyboard) {
        termios modes{};
        if (::tcgetattr(slave_, &modes) != 0) return;
        // Out of line mode a line not yet ended can be counted and read.
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        modes.c_cc[VMIN] = 0;
        modes.c_cc[VTIME] = 0;
        int unread = 0;
        if (::tcsetattr(slave_, TCSANOW, &modes) != 0 || ::ioctl(slave_, FIONREAD, &unread) != 0 || unread <= 0) return;
        char scratch[256];
        while (::read(slave_, scratch, sizeof scratch) > 0) {
        }
        // The unread bytes are the end of what was sent; whole keys only.
        std::deque<KeyWord> back;
        std::size_t counted = 0;
        for (auto it = sent_.rbegin(); it != sent_.rend() && counted + it->second <= static_cast<std::size_t>(unread);
             ++it) {
            counted += it->second;
            back.push_front(it->first);
        }
        while (const auto word = keyboard.take()) back.push_back(*word);
        for (const KeyWord word : back) keyboard.type(word);
    }

private:
    void send(const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t put = ::write(master_, bytes.data() + at, bytes.size() - at);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            at += static_cast<std::size_t>(put);
        }
    }

    // Enough of the keys sent, newest last, to put back what a program left unread.
    static constexpr std::size_t SENT_KEPT = 256;

    int master_, slave_;
    pid_t session_;
    dev_t terminal_;
    Reader delivered_;                                  // the reader a key that ended its read went to; tid 0: none
    std::deque<std::pair<KeyWord, std::size_t>> sent_;  // each key and its byte count
};

void sleepMilliseconds(long milliseconds) {
    timespec pause{0, milliseconds * 1'000'000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void onEndingSignal(int signal) {
    endRunningProgram();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

std::string bytesForKey(KeyWord word) {
    const char code = static_cast<char>(word & 0xFF);
    if (word == CTRL_BREAK) return "\x03";
    if (code != 0 && static_cast<unsigned char>(code) != 0xE0) return std::string(1, code);
    switch (word >> 8) {
    case scan::UP: return "\x1b[A";
    case scan::DOWN: return "\x1b[B";
    case scan::RIGHT: return "\x1b[C";
    case scan::LEFT: return "\x1b[D";
    case scan::HOME: return "\x1b[H";
    case scan::END: return "\x1b[F";
    case scan::PGUP: return "\x1b[5~";
    case scan::PGDN: return "\x1b[6~";
    case scan::INS: return "\x1b[2~";
    case scan::DEL: return "\x1b[3~";
    case scan::function(1): return "\x1bOP";
    case scan::function(2): return "\x1bOQ";
    case scan::function(3): return "\x1bOR";
    case scan::function(4): return "\x1bOS";
    default: return {};
    }
}

std::string signalMessage(int signal, bool coreDumped) {
    struct Row {
        int signal;
        const char* message;
    };
    static constexpr Row MESSAGES[] = {
        {SIGHUP, "Hangup"},
        {SIGQUIT, "Quit"},
        {SIGILL, "Illegal instruction"},
        {SIGTRAP, "Trace/breakpoint trap"},
        {SIGABRT, "Aborted"},
        {SIGBUS, "Bus error"},
        {SIGFPE, "Floating point exception"},
        {SIGKILL, "Killed"},
        {SIGUSR1, "User defined signal 1"},
        {SIGSEGV, "Segmentation fault"},
        {SIGUSR2, "User defined signal 2"},
        {SIGALRM, "Alarm clock"},
        {SIGTERM, "Terminated"},
        {SIGSTKFLT, "Stack fault"},
        {SIGXCPU, "CPU time limit exceeded"},
        {SIGXFSZ, "File size limit exceeded"},
        {SIGVTALRM, "Virtual timer expired"},
        {SIGPROF, "Profiling timer expired"},
        {SIGIO, "I/O possible"},
        {SIGPWR, "Power failure"},
        {SIGSYS, "Bad system call"},
    };
    // The shell is silent about the interrupt the user gave and a reader gone away.
    if (signal == SIGINT || signal == SIGPIPE) return {};
    std::string message = "Signal " + std::to_string(signal);
    for (const Row& row : MESSAGES)
        if (row.signal == signal) message = row.message;
    return coreDumped ? message + " (core dumped)" : message;
}

void endRunningProgram() {
    const pid_t group = static_cast<pid_t>(runningGroup);
    if (group <= 0) return;
    runningGroup = 0;
    ::kill(-group, SIGHUP);
    ::kill(-group, SIGCONT);
    // A short grace to end as asked; the leader is our child and must be reaped to go.
    for (int i = 0; i < 20; ++i) {
        ::waitpid(group, nullptr, WNOHANG);
        if (::kill(-group, 0) != 0 && errno == ESRCH) return;
        sleepMilliseconds(10);
    }
    ::kill(-group, SIGKILL);
    ::waitpid(group, nullptr, 0);
}

void catchEndingSignals() {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (a background job's interrupt) stays so.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

StartError runOnTerminal(Machine& m, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const auto directory = m.drives.hostCurrentDirectory();

    // The child reports a failed exec through a close-on-exec pipe, so that a missing
    // program is told from one that ran.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return StartError::OutOfMemory;
    common::UniqueFd reportRead(ends[0]), reportWrite(ends[1]);
    int masterFd = -1, slaveFd = -1;
    winsize size{25, 80, 0, 0};
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) return StartError::OutOfMemory;
    common::UniqueFd master(masterFd), slave(slaveFd);
    // Only the child's dup of the slave, on its standard descriptors, outlives its exec.
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(slave.get(), F_SETFD, FD_CLOEXEC);
    struct stat slaveInfo {};
    ::fstat(slave.get(), &slaveInfo);

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        return error == ENOMEM || error == EAGAIN ? StartError::OutOfMemory : StartError::CannotStart;
    }
    if (child == 0) {
        // A session of its own, the pty its terminal and standard input, output and error.
        if (::login_tty(slave.get()) != 0) _exit(127);
        // A drive folder that went away must not leave the program running somewhere else.
        int error = FOLDER_GONE;
        if (!directory || ::chdir(directory->c_str()) == 0) {
            ::execve(args[0], args.data(), env.data());
            error = errno;
        }
        (void)::write(reportWrite.get(), &error, sizeof error);
        _exit(127);
    }
    runningGroup = child;
    reportWrite.reset();
    int execError = 0;
    ssize_t got;
    while ((got = ::read(reportRead.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (got == sizeof execError) {
        runningGroup = 0;
        ::waitpid(child, nullptr, 0);
        if (execError == FOLDER_GONE) return StartError::FolderGone;
        return execError == ENOMEM ? StartError::OutOfMemory : StartError::CannotStart;
    }

    m.trace("run " + [&] {
        std::string line;
        for (std::size_t i = 1; i < argv.size(); ++i) line += (i > 1 ? " [" : "[") + argv[i] + "]";
        return line;
    }());
    Teletype teletype(m.adapter, [&m] { m.bell(); });
    KeyFeed keys(master.get(), slave.get(), child, slaveInfo.st_rdev);
    m.adapter.setCursorVisible(true);
    bool running = true;
    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    auto lastOutput = started;
    bool spoken = false;
    for (;;) {
        m.display->pollHostInput();
        // A program is up once it has printed something or had a second to start.
        if (running)
            keys.feed(m.keyboard, spoken || std::chrono::steady_clock::now() - started > std::chrono::seconds(1));
        pollfd fd{master.get(), POLLIN, 0};
        const int readable = ::poll(&fd, 1, 15);
        if (readable > 0) {
            char buffer[4096];
            const ssize_t count = ::read(master.get(), buffer, sizeof buffer);
            if (count > 0) {
                teletype.write(std::string_view(buffer, static_cast<std::size_t>(count)));
                spoken = true;
                lastOutput = std::chrono::steady_clock::now();
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (!running) {
                break;
            }
        }
        if (running) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                running = false;
                runningGroup = 0;
                lastOutput = std::chrono::steady_clock::now();
            }
        } else if (readable == 0 && std::chrono::steady_clock::now() - lastOutput > std::chrono::milliseconds(50)) {
            break;  // it has ended and said all it had to say
        }
        m.display->present();
    }
    keys.takeBack(m.keyboard);
    // As sh does, a program ended by a signal leaves a line saying so.
    if (WIFSIGNALED(status)) {
        const std::string message = signalMessage(WTERMSIG(status), WCOREDUMP(status));
        if (!message.empty()) teletype.write(message + "\r\n");
    }
    m.adapter.setCursorVisible(false);
    // The menu prints on from here; off the text window, it starts a new line first.
    if (m.adapter.cursorRow() == 25) m.adapter.endOfLine();
    m.display->present();
    return StartError::None;
}

}  // namespace host
