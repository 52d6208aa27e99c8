// player.cpp: the background player: reads ahead of SDL audio, and is told to stop.
#include "trkplay/src/player.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "trkplay/src/disc.h"
#include "trkplay/src/state.h"

namespace trkplay {
namespace {

constexpr int RATE = 44100;
constexpr int NOTIFY_FD = 3;         // the player's end of the start-up pipe
constexpr int CHUNK_SECTORS = 25;    // one read: a third of a second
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
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

SDL_AudioDeviceID openAudio(SDL_AudioSpec& have) {
    // SDL's own chatter (the disk driver warns on every open) is not for the user.
    SDL_LogSetOutputFunction(quietLog, nullptr);
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw Error(std::string("no sound output (") + SDL_GetError() + ")" + sdlHint());
    SDL_AudioSpec want{};
    want.freq = RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
        : disc_(disc), spans_(std::move(spans)), dir_(dir), stop_(stopSignals) {}

    void open() { dev_ = openAudio(have_); }

    // Queues audio up to `target` bytes ahead, or for at most budgetMs when
    // given (a drive spinning up must not hold up the start); false when a stop
    // signal arrived.
    bool fill(uint32_t target, int budgetMs = -1) {
        std::vector<uint8_t> buf(static_cast<size_t>(CHUNK_SECTORS) * SECTOR_BYTES);
        int64_t deadline = nowMs() + budgetMs;
        while (span_ < spans_.size() && SDL_GetQueuedAudioSize(dev_) < target) {
            if (budgetMs >= 0 && queued_ > 0 && nowMs() > deadline) return true;
            const Span& s = spans_[span_];
            int n = static_cast<int>(std::min<int32_t>(CHUNK_SECTORS, s.end - next_));
            disc_.read(next_, n, buf.data());
            auto bytes = static_cast<uint32_t>(n * SECTOR_BYTES);
            if (SDL_QueueAudio(dev_, buf.data(), bytes) != 0)
                throw Error(std::string("sound output failed: ") + SDL_GetError());
            queued_ += bytes;
            next_ += n;
            if (next_ >= s.end && ++span_ < spans_.size()) next_ = spans_[span_].begin;
            if (stopRequested(0)) return false;
        }
        return true;
    }

    void start() {
        next_ = spans_.empty() ? 0 : spans_.front().begin;
    }
    void unpause() { SDL_PauseAudioDevice(dev_, 0); }

    // Plays to the end or until stopped.
    void run() {
        while (true) {
            reportPosition();
            bool doneReading = span_ >= spans_.size();
            if (doneReading && SDL_GetQueuedAudioSize(dev_) == 0) {
                // The last samples are in the device's own buffer: let them out.
                stopRequested(static_cast<int>(have_.samples) * 1000 / RATE + 20);
                return;
            }
            bool stopped = !doneReading && SDL_GetQueuedAudioSize(dev_) < REFILL_BYTES && !fill(AHEAD_BYTES);
            if (stopped || stopRequested(doneReading ? 50 : 250)) {
                SDL_ClearQueuedAudio(dev_);
                return;
            }
        }
    }

    void close() {
        if (dev_ != 0) SDL_CloseAudioDevice(dev_);
        dev_ = 0;
    }

    bool stopRequested(int waitMs) {
        timespec ts{waitMs / 1000, (waitMs % 1000) * 1000000L};
        int sig = sigtimedwait(&stop_, nullptr, &ts);
        return sig > 0;
    }

private:
    void reportPosition() {
        int64_t played = static_cast<int64_t>(queued_) - SDL_GetQueuedAudioSize(dev_);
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

}  // namespace

void checkAudio() {
    SDL_AudioSpec have{};
    SDL_AudioDeviceID dev = openAudio(have);
    SDL_CloseAudioDevice(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
}

void spawnPlayer(const std::string& device, int first, int last) {
    // Everything the children need is made before fork: after it, only
    // async-signal-safe calls until exec.
    std::string firstS = std::to_string(first), lastS = std::to_string(last);
    std::vector<char*> argv = {const_cast<char*>("trkplay"), const_cast<char*>(PLAYER_FLAG),
                               const_cast<char*>(device.c_str()), firstS.data(), lastS.data(), nullptr};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(std::string("cannot start the player: ") + std::strerror(errno));
    // Keep the pipe clear of 0..3 so the dup2s below cannot clobber it.
    int rd = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 10), wr = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[0]);
    ::close(fds[1]);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (rd < 0 || wr < 0 || devnull < 0) throw Error("cannot start the player: out of file descriptors");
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
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::dup2(wr, NOTIFY_FD);
        ::close_range(NOTIFY_FD + 1, ~0U, 0);  // nothing inherited stays open
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(s, &dfl, nullptr);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        if (::chdir("/") != 0) ::_exit(127);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(wr);
    ::close(devnull);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    std::string reply;
    int64_t deadline = nowMs() + SPAWN_TIMEOUT_MS;
    while (reply.find('\n') == std::string::npos) {
        int left = static_cast<int>(deadline - nowMs());
        if (left <= 0) break;
        pollfd p{rd, POLLIN, 0};
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[512];
        ssize_t n = ::read(rd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(rd);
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
    installCdioLog();

    int notify = NOTIFY_FD;
    auto tell = [&](const std::string& line) {
        if (notify < 0) return;
        writeAll(notify, line + "\n");
        ::close(notify);
        notify = -1;
    };
    if (argc != 3) {
        tell("ERR the player was started wrongly");
        return 2;
    }
    try {
        StateDir dir;
        int lock = dir.open(PLAYER_LOCK, O_RDWR | O_CREAT);
        if (lock < 0) throw Error("cannot open " + dir.path() + "/" + PLAYER_LOCK + ": " + std::strerror(errno));
        bool locked = false;
        for (int i = 0; i < 40 && !locked; ++i) {
            locked = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
            if (!locked) ::usleep(5000);
        }
        if (!locked) throw Error("another player is running");
        std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(lock, 0) != 0 || ::pwrite(lock, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
            throw Error("cannot write " + dir.path() + "/" + PLAYER_LOCK);
        // `lock` stays open until exit: the flock is what says a player runs.

        Disc disc(argv[0]);
        int first = std::atoi(argv[1]), last = std::atoi(argv[2]);
        checkRange(disc.info(), first, last);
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
        SDL_Quit();
        return 1;
    }
    SDL_Quit();
    return 0;
}

}  // namespace trkplay
