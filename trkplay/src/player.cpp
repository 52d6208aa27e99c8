// SPDX-License-Identifier: GPL-3.0-or-later
// player.cpp: the background player: reads ahead of SDL audio, and is told to stop.
#include "trkplay/src/player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "trkplay/src/args.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/sdl_library.h"
#include "trkplay/src/state.h"

namespace trkplay {
namespace {

constexpr int RATE = 44100;
constexpr int NOTIFY_FD = 3;       // the player's end of the start-up pipe
constexpr int CHUNK_SECTORS = 25;  // one read: a third of a second
// Eight seconds queued, topped up below six: a slow disk or network folder may stall
// reading for seconds without a gap in the music.
constexpr uint32_t AHEAD_BYTES = 8 * RATE * 4;
constexpr uint32_t REFILL_BYTES = 6 * RATE * 4;
constexpr int SPAWN_TIMEOUT_MS = 10000;
constexpr int START_BUDGET_MS = 400;  // reading ahead before saying that it plays

std::string sdlHint() { return "; set SDL_AUDIODRIVER (e.g. disk or dummy) to choose one"; }

// Exactly CD-DA's format: no conversion, so samples pass through untouched.
void quietLog(void*, int, SDL_LogPriority, const char*) {}

// Sound libraries below SDL (ALSA's, on a machine with no sound card) write straight to
// standard error; while the output is opened that goes nowhere, and SDL_GetError says why.
class QuietStderr {
public:
    QuietStderr() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const common::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (saved_ && null) ::dup2(null.get(), STDERR_FILENO);
    }
    ~QuietStderr() {
        if (saved_) ::dup2(saved_.get(), STDERR_FILENO);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    common::UniqueFd saved_;
};

SDL_AudioDeviceID openAudio(SDL_AudioSpec& have) {
    const SdlLibrary& sdl = trkplay::sdl();
    // SDL's own chatter (the disk driver warns on every open) is not for the user.
    sdl.logSetOutputFunction(quietLog, nullptr);
    const QuietStderr quiet;
    if (sdl.initSubSystem(SDL_INIT_AUDIO) != 0)
        throw Error(std::string("no sound output (") + sdl.getError() + ")" + sdlHint());
    SDL_AudioSpec want{};
    want.freq = RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID dev = sdl.openAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        std::string why = sdl.getError();
        sdl.quitSubSystem(SDL_INIT_AUDIO);
        throw Error("cannot open the sound output for 44.1 kHz 16-bit stereo (" + why + ")" + sdlHint());
    }
    return dev;
}

void writeAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::write(fd, s.data() + off, s.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Sector number on the disc of the sector that is `index` sectors into the spans.
int32_t sectorAt(const std::vector<Span>& spans, int64_t index) {
    for (const Span& s : spans) {
        if (index < s.end - s.begin) return static_cast<int32_t>(s.begin + index);
        index -= s.end - s.begin;
    }
    return spans.empty() ? 0 : spans.back().end;
}

class Player {
public:
    Player(Disc& disc, std::vector<Span> spans, const StateDir& dir, const sigset_t& stopSignals)
        : sdl_(sdl()), disc_(disc), spans_(std::move(spans)), dir_(dir), stop_(stopSignals) {}

    void open() { dev_ = openAudio(have_); }

    // Queues audio up to `target` bytes ahead, or for at most budgetMs when
    // given (a drive spinning up must not hold up the start); false when a stop
    // signal arrived.
    bool fill(uint32_t target, int budgetMs = -1) {
        std::vector<uint8_t> buf(static_cast<size_t>(CHUNK_SECTORS) * SECTOR_BYTES);
        int64_t deadline = nowMs() + budgetMs;
        while (span_ < spans_.size() && sdl_.getQueuedAudioSize(dev_) < target) {
            if (budgetMs >= 0 && queued_ > 0 && nowMs() > deadline) return true;
            const Span& s = spans_[span_];
            int n = static_cast<int>(std::min<int32_t>(CHUNK_SECTORS, s.end - next_));
            disc_.read(next_, n, buf.data());
            auto bytes = static_cast<uint32_t>(n * SECTOR_BYTES);
            if (sdl_.queueAudio(dev_, buf.data(), bytes) != 0)
                throw Error(std::string("sound output failed: ") + sdl_.getError());
            queued_ += bytes;
            next_ += n;
            if (next_ >= s.end && ++span_ < spans_.size()) next_ = spans_[span_].begin;
            if (stopRequested(0)) return false;
        }
        return true;
    }

    void start() { next_ = spans_.empty() ? 0 : spans_.front().begin; }
    void unpause() { sdl_.pauseAudioDevice(dev_, 0); }

    // Plays to the end or until stopped.
    void run() {
        while (true) {
            reportPosition();
            bool doneReading = span_ >= spans_.size();
            if (doneReading && sdl_.getQueuedAudioSize(dev_) == 0) {
                // The last samples are in the device's own buffer: let them out.
                stopRequested(static_cast<int>(have_.samples) * 1000 / RATE + 20);
                return;
            }
            bool stopped = !doneReading && sdl_.getQueuedAudioSize(dev_) < REFILL_BYTES && !fill(AHEAD_BYTES);
            if (stopped || stopRequested(doneReading ? 50 : 250)) {
                sdl_.clearQueuedAudio(dev_);
                return;
            }
        }
    }

    void close() {
        if (dev_ != 0) sdl_.closeAudioDevice(dev_);
        dev_ = 0;
    }

    bool stopRequested(int waitMs) {
        timespec ts{waitMs / 1000, (waitMs % 1000) * 1000000L};
        int sig = sigtimedwait(&stop_, nullptr, &ts);
        return sig > 0;
    }

private:
    void reportPosition() {
        int64_t played = static_cast<int64_t>(queued_) - sdl_.getQueuedAudioSize(dev_);
        int32_t lsn = sectorAt(spans_, played / SECTOR_BYTES);
        const DiscInfo& info = disc_.info();
        const Track* at = &info.tracks.front();
        for (const Track& t : info.tracks)
            if (t.lsn <= lsn) at = &t;
        int32_t frames = lsn - at->lsn;
        int second = frames / FRAMES_PER_SECOND;
        if (at->number == lastTrack_ && second == lastSecond_) return;
        lastTrack_ = at->number;
        lastSecond_ = second;
        dir_.writeAtomic(STATUS_FILE, std::to_string(at->number) + " " + std::to_string(frames) + "\n");
    }

    const SdlLibrary& sdl_;
    Disc& disc_;
    std::vector<Span> spans_;
    const StateDir& dir_;
    sigset_t stop_;
    SDL_AudioDeviceID dev_ = 0;
    SDL_AudioSpec have_{};
    size_t span_ = 0;
    int32_t next_ = 0;
    uint64_t queued_ = 0;
    int lastTrack_ = -1, lastSecond_ = -1;
};

// SDL is done with; it was loaded if the player got this far, and need not be otherwise.
void quitSdl() noexcept {
    try {
        sdl().quit();
    } catch (const Error&) {
    }
}

// The environment the player starts with: like trkplay's, but with the disk sound
// output's file (SDL's sdlaudio.raw when none is named) made absolute, since the player
// runs in /.
std::vector<std::string> playerEnvironment() {
    constexpr std::string_view DISK_FILE = "SDL_DISKAUDIOFILE=";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, DISK_FILE.size()) != DISK_FILE) env.emplace_back(*e);
    const char* disk = std::getenv("SDL_DISKAUDIOFILE");
    env.push_back(std::string(DISK_FILE) + absolutePath(disk != nullptr && *disk != '\0' ? disk : "sdlaudio.raw"));
    return env;
}

}  // namespace

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code failed;
    std::filesystem::path here = std::filesystem::current_path(failed);
    if (failed) throw Error("cannot tell which folder " + echoed(path) + " is in: " + failed.message());
    return here.string() + "/" + path;
}

void checkAudio() {
    SDL_AudioSpec have{};
    SDL_AudioDeviceID dev = openAudio(have);
    const SdlLibrary& lib = sdl();
    lib.closeAudioDevice(dev);
    lib.quitSubSystem(SDL_INIT_AUDIO);
    lib.quit();
}

void spawnPlayer(const std::string& device, int first, int last) {
    // Everything the children need is made before fork: after it, only
    // async-signal-safe calls until exec. The player changes to /, so every path it is
    // given must be absolute.
    std::string disc = absolutePath(device);
    std::string firstS = std::to_string(first), lastS = std::to_string(last);
    std::vector<char*> argv = {const_cast<char*>("trkplay"),
                               const_cast<char*>(PLAYER_FLAG),
                               disc.data(),
                               firstS.data(),
                               lastS.data(),
                               nullptr};
    std::vector<std::string> env = playerEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(std::string("cannot start the player: ") + std::strerror(errno));
    common::UniqueFd pipeRead(fds[0]), pipeWrite(fds[1]);
    // Keep the pipe clear of 0..3 so the dup2s below cannot clobber it.
    common::UniqueFd rd(::fcntl(pipeRead.get(), F_DUPFD_CLOEXEC, 10)),
        wr(::fcntl(pipeWrite.get(), F_DUPFD_CLOEXEC, 10));
    pipeRead.reset();
    pipeWrite.reset();
    common::UniqueFd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!rd || !wr || !devnull) throw Error("cannot start the player: out of file descriptors");
    sigset_t all;
    sigemptyset(&all);

    pid_t child = ::fork();
    if (child < 0) throw Error(std::string("cannot start the player: ") + std::strerror(errno));
    if (child == 0) {
        // New session, then fork again so the player is no session leader and can
        // never get a controlling terminal; the first child exits at once.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::dup2(devnull.get(), 0);
        ::dup2(devnull.get(), 1);
        ::dup2(devnull.get(), 2);
        ::dup2(wr.get(), NOTIFY_FD);
        ::close_range(NOTIFY_FD + 1, ~0U, 0);  // nothing inherited stays open
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(s, &dfl, nullptr);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        if (::chdir("/") != 0) ::_exit(127);
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    wr.reset();
    devnull.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    std::string reply;
    int64_t deadline = nowMs() + SPAWN_TIMEOUT_MS;
    while (reply.find('\n') == std::string::npos) {
        int left = static_cast<int>(deadline - nowMs());
        if (left <= 0) break;
        pollfd p{rd.get(), POLLIN, 0};
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[512];
        ssize_t n = ::read(rd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    if (reply.rfind("OK\n", 0) == 0) return;
    if (reply.rfind("ERR ", 0) == 0) {
        size_t nl = reply.find('\n');
        throw Error(reply.substr(4, nl == std::string::npos ? std::string::npos : nl - 4));
    }
    throw Error("the player did not start");
}

int playerMain(int argc, char** argv) {
    // Stop signals are taken synchronously; blocked before SDL makes threads so
    // that they all inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    common::UniqueFd notify(NOTIFY_FD);
    auto tell = [&](const std::string& line) {
        if (!notify) return;
        writeAll(notify.get(), line + "\n");
        notify.reset();
    };
    if (argc != 3) {
        tell("ERR the player was started wrongly");
        return 2;
    }
    try {
        StateDir dir;
        // Held until exit: the kernel's record of its holder is what says a player runs.
        const common::UniqueFd lock = takePlayerLock(dir);

        Disc disc(argv[0]);
        int first = std::atoi(argv[1]), last = std::atoi(argv[2]);
        checkRange(disc.info(), first, last);
        checkSound(disc.info(), first, last);
        Player player(disc, playSpans(disc.info(), first, last), dir, stop);
        player.open();
        player.start();
        bool go = player.fill(AHEAD_BYTES, START_BUDGET_MS);
        player.unpause();
        tell("OK");
        if (go) player.run();
        player.close();
        dir.remove(STATUS_FILE);
    } catch (const std::exception& e) {
        tell(std::string("ERR ") + e.what());
        quitSdl();
        return 1;
    }
    quitSdl();
    return 0;
}

}  // namespace trkplay
