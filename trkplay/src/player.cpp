// SPDX-License-Identifier: GPL-3.0-or-later
// player.cpp: the background player: reads ahead of SDL audio, and is told to stop.
#include "trkplay/src/player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "trkplay/src/args.h"
#include "trkplay/src/disc.h"
#include "trkplay/src/mpris.h"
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
constexpr int START_BUDGET_MS = 400;            // reading ahead before saying that it plays
constexpr uint32_t START_BYTES = RATE * 4 / 2;  // half a second queued: sure to play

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

// The output named by --output (or TRKPLAY_OUTPUT) must be one SDL lists: SDL's disk
// driver would take any name as a file to write.
void checkOutputName(const SdlLibrary& sdl, const std::string& output) {
    if (output.empty()) return;
    int n = sdl.getNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* name = sdl.getAudioDeviceName(i, 0);
        if (name != nullptr && output == name) return;
    }
    throw Error("there is no sound output '" + echoed(output) + "' (trkplay outputs lists them)");
}

SDL_AudioDeviceID openAudio(SDL_AudioSpec& have, const std::string& output) {
    const SdlLibrary& sdl = trkplay::sdl();
    // SDL's own chatter (the disk driver warns on every open) is not for the user.
    sdl.logSetOutputFunction(quietLog, nullptr);
    const QuietStderr quiet;
    if (sdl.initSubSystem(SDL_INIT_AUDIO) != 0)
        throw Error(std::string("no sound output (") + sdl.getError() + ")" + sdlHint());
    try {
        checkOutputName(sdl, output);
    } catch (const Error&) {
        sdl.quitSubSystem(SDL_INIT_AUDIO);
        throw;
    }
    SDL_AudioSpec want{};
    want.freq = RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioDeviceID dev = sdl.openAudioDevice(output.empty() ? nullptr : output.c_str(), 0, &want, &have, 0);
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

// How many sectors into the spans the disc's sector lsn is; -1 when it is in none.
int64_t indexOf(const std::vector<Span>& spans, int32_t lsn) {
    int64_t index = 0;
    for (const Span& s : spans) {
        if (lsn >= s.begin && lsn < s.end) return index + (lsn - s.begin);
        index += s.end - s.begin;
    }
    return -1;
}

constexpr int64_t US_PER_SECOND = 1000000;

class Player : public MprisControl {
public:
    Player(Disc& disc, std::vector<Span> spans, const StateDir& dir, int signals, std::string device)
        : sdl_(sdl()), disc_(disc), spans_(std::move(spans)), dir_(dir), signals_(signals), device_(std::move(device)) {
        for (const Track& t : disc_.info().tracks)
            if (t.audio && indexOf(spans_, t.lsn) >= 0) tracks_.push_back(t.number);
    }

    void open(const std::string& output) { dev_ = openAudio(have_, output); }

    // Queues audio up to `target` bytes ahead, or for at most budgetMs when
    // given (a drive spinning up must not hold up the start). A stop signal ends it.
    void fill(uint32_t target, int budgetMs = -1) {
        std::vector<uint8_t> buf(static_cast<size_t>(CHUNK_SECTORS) * SECTOR_BYTES);
        int64_t deadline = nowMs() + budgetMs;
        while (span_ < spans_.size() && sdl_.getQueuedAudioSize(dev_) < target && !stopping_) {
            if (budgetMs >= 0 && queued_ > 0 && nowMs() > deadline) return;
            const Span& s = spans_[span_];
            int n = static_cast<int>(std::min<int32_t>(CHUNK_SECTORS, s.end - next_));
            int good = readSectors(next_, n, buf.data());
            auto bytes = static_cast<uint32_t>(good * SECTOR_BYTES);
            if (bytes > 0 && sdl_.queueAudio(dev_, buf.data(), bytes) != 0)
                throw Error(std::string("sound output failed: ") + sdl_.getError());
            queued_ += bytes;
            next_ += good;
            if (good < n) {
                // The data ends here (a file cut short while it plays): what was read plays out.
                endedEarly_ = true;
                endedAt_.track = trackAtIndex(static_cast<int64_t>(queued_ / SECTOR_BYTES));
                endedAt_.frames = next_ - disc_.info().track(endedAt_.track)->lsn;
                span_ = spans_.size();
                return;
            }
            if (next_ >= s.end && ++span_ < spans_.size()) next_ = spans_[span_].begin;
            takeSignals(0);
        }
    }

    void start() { next_ = spans_.empty() ? 0 : spans_.front().begin; }
    void unpause() { sdl_.pauseAudioDevice(dev_, 0); }

    // Plays to the end or until stopped.
    void run() {
        mpris_ = Mpris::connect(*this);
        while (!stopping_) {
            reportPosition();
            bool doneReading = span_ >= spans_.size();
            if (doneReading && !paused_ && sdl_.getQueuedAudioSize(dev_) == 0) {
                // The last samples are in the device's own buffer: let them out.
                waitEvents(static_cast<int>(have_.samples) * 1000 / RATE + 20);
                if (!paused_) break;
            }
            if (!doneReading && !paused_ && sdl_.getQueuedAudioSize(dev_) < REFILL_BYTES) fill(AHEAD_BYTES);
            if (!stopping_) waitEvents(doneReading ? 50 : 250);
        }
        if (endedEarly_ && !stopping_) {
            PlayerStatus where = status();
            where.track = endedAt_.track;
            where.frames = endedAt_.frames;
            dir_.writeAtomic(ENDED_FILE, statusText(where));
        }
    }

    // The music goes silent at once; the device is closed later, by close().
    void silence() {
        if (dev_ == 0) return;
        sdl_.pauseAudioDevice(dev_, 1);
        sdl_.clearQueuedAudio(dev_);
        mpris_.reset();
    }

    void close() {
        if (dev_ != 0) sdl_.closeAudioDevice(dev_);
        dev_ = 0;
    }

    bool stopped() const { return stopping_; }

    // MprisControl: what the session bus (and the signals) ask.
    const DiscInfo& disc() const override { return disc_.info(); }
    int track() const override { return lastTrack_ > 0 ? lastTrack_ : (tracks_.empty() ? 0 : tracks_.front()); }
    bool paused() const override { return paused_; }
    int64_t positionUs() override {
        int64_t played = playedBytes();
        const Track* t = disc_.info().track(trackAtIndex(played / SECTOR_BYTES));
        int64_t start = t == nullptr ? 0 : std::max<int64_t>(indexOf(spans_, t->lsn), 0) * SECTOR_BYTES;
        return std::max<int64_t>(played - start, 0) / 4 * US_PER_SECOND / RATE;
    }
    bool canGoNext() const override { return neighbour(+1) != 0; }
    bool canGoPrevious() const override { return neighbour(-1) != 0; }
    void play() override {
        if (!paused_) return;
        sdl_.pauseAudioDevice(dev_, 0);
        paused_ = false;
        reportPosition(true);
    }
    void pause() override {
        if (paused_) return;
        sdl_.pauseAudioDevice(dev_, 1);
        paused_ = true;
        reportPosition(true);
    }
    void stop() override { stopping_ = true; }
    void next() override { goToTrack(neighbour(+1)); }
    void previous() override { goToTrack(neighbour(-1)); }
    void seek(int64_t offsetUs) override {
        int64_t target = positionUs() + offsetUs;
        const Track* t = disc_.info().track(track());
        if (t == nullptr) return;
        if (target < 0) target = 0;
        if (target >= static_cast<int64_t>(t->length()) * US_PER_SECOND / FRAMES_PER_SECOND) {
            // Past the track's end: the next track, or the end of what was asked.
            if (neighbour(+1) != 0) goToTrack(neighbour(+1));
            else stopping_ = true;
            return;
        }
        seekTo(*t, target);
    }
    void setPosition(int number, int64_t us) override {
        const Track* t = disc_.info().track(number);
        if (t == nullptr || number != track() || us < 0 ||
            us > static_cast<int64_t>(t->length()) * US_PER_SECOND / FRAMES_PER_SECOND)
            return;
        seekTo(*t, us);
    }

    // Reads what is waiting on the signal descriptor: stop, pause, resume.
    void takeSignals(int waitMs) {
        pollfd p{signals_, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return;
        handleSignals();
    }

private:
    // Reads n sectors, one at a time once a read fails; how many could be read.
    int readSectors(int32_t lsn, int n, uint8_t* out) {
        try {
            disc_.read(lsn, n, out);
            return n;
        } catch (const Error&) {
            if (queued_ == 0) throw;  // nothing plays yet: the start fails with the reason
        }
        int good = 0;
        try {
            for (; good < n; ++good) disc_.read(lsn + good, 1, out + static_cast<size_t>(good) * SECTOR_BYTES);
        } catch (const Error&) {
        }
        return good;
    }

    void handleSignals() {
        signalfd_siginfo info{};
        while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            auto sig = static_cast<int>(info.ssi_signo);
            if (sig == PAUSE_SIGNAL) pause();
            else if (sig == RESUME_SIGNAL) play();
            else stopping_ = true;
        }
    }

    // Waits up to ms for a signal or the bus, and answers them.
    void waitEvents(int ms) {
        pollfd p[2] = {{signals_, POLLIN, 0}, {-1, 0, 0}};
        if (mpris_) {
            p[1] = {mpris_->fd(), mpris_->events(), 0};
            int busMs = mpris_->timeoutMs();
            if (busMs >= 0 && busMs < ms) ms = busMs;
        }
        int r = ::poll(p, mpris_ ? 2 : 1, ms);
        if (r > 0 && (p[0].revents & POLLIN) != 0) handleSignals();
        // The bus gone (its daemon ended, the session closed): the music plays on without it.
        if (mpris_ && !mpris_->process()) mpris_.reset();
    }

    int64_t playedBytes() const { return static_cast<int64_t>(queued_) - sdl_.getQueuedAudioSize(dev_); }

    // The track that the sector `index` sectors into the spans belongs to.
    int trackAtIndex(int64_t index) const {
        int32_t lsn = sectorAt(spans_, index);
        const DiscInfo& info = disc_.info();
        int at = info.tracks.front().number;
        for (const Track& t : info.tracks)
            if (t.lsn <= lsn) at = t.number;
        return at;
    }

    // The track before (-1) or after (+1) the playing one, within what was asked; 0 if none.
    int neighbour(int step) const {
        int now = track();
        for (size_t i = 0; i < tracks_.size(); ++i) {
            if (tracks_[i] != now) continue;
            if (step < 0) return i > 0 ? tracks_[i - 1] : 0;
            return i + 1 < tracks_.size() ? tracks_[i + 1] : 0;
        }
        return 0;
    }

    void goToTrack(int number) {
        const Track* t = disc_.info().track(number);
        if (t != nullptr) seekTo(*t, 0);
    }

    // Plays from us into track t: what was queued is dropped and read again from there.
    void seekTo(const Track& t, int64_t us) {
        int64_t index = indexOf(spans_, t.lsn);
        if (index < 0) return;
        index += us * FRAMES_PER_SECOND / US_PER_SECOND;
        sdl_.clearQueuedAudio(dev_);
        span_ = 0;
        int64_t skip = index;
        while (span_ < spans_.size() && skip >= spans_[span_].end - spans_[span_].begin) {
            skip -= spans_[span_].end - spans_[span_].begin;
            ++span_;
        }
        if (span_ < spans_.size()) next_ = static_cast<int32_t>(spans_[span_].begin + skip);
        queued_ = static_cast<uint64_t>(index) * SECTOR_BYTES;
        endedEarly_ = false;
        fill(AHEAD_BYTES);
        reportPosition(true);
        if (mpris_) mpris_->seeked(positionUs());
    }

    PlayerStatus status() const {
        PlayerStatus s;
        s.track = lastTrack_;
        s.frames = lastFrames_;
        s.paused = paused_;
        s.device = device_;
        s.title = disc_.info().title;
        return s;
    }

    void reportPosition(bool force = false) {
        int64_t played = playedBytes();
        int32_t lsn = sectorAt(spans_, played / SECTOR_BYTES);
        const Track* at = disc_.info().track(trackAtIndex(played / SECTOR_BYTES));
        int32_t frames = lsn - at->lsn;
        int second = frames / FRAMES_PER_SECOND;
        bool trackChanged = at->number != lastTrack_;
        if (!force && !trackChanged && second == lastSecond_) return;
        lastTrack_ = at->number;
        lastSecond_ = second;
        lastFrames_ = frames;
        dir_.writeAtomic(STATUS_FILE, statusText(status()));
        if (mpris_ && (force || trackChanged)) mpris_->changed();
    }

    const SdlLibrary& sdl_;
    Disc& disc_;
    std::vector<Span> spans_;
    const StateDir& dir_;
    int signals_;
    std::string device_;
    std::vector<int> tracks_;  // the audio tracks asked for, in order
    std::unique_ptr<Mpris> mpris_;
    SDL_AudioDeviceID dev_ = 0;
    SDL_AudioSpec have_{};
    size_t span_ = 0;
    int32_t next_ = 0;
    uint64_t queued_ = 0;  // bytes queued since the start, counted from the seek when there was one
    int lastTrack_ = -1, lastSecond_ = -1;
    int32_t lastFrames_ = 0;
    bool paused_ = false, stopping_ = false, endedEarly_ = false;
    PlayerStatus endedAt_;  // where the data ended, when it ended early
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

std::vector<std::string> soundOutputs() {
    const SdlLibrary& lib = sdl();
    lib.logSetOutputFunction(quietLog, nullptr);
    std::vector<std::string> names;
    {
        const QuietStderr quiet;
        if (lib.initSubSystem(SDL_INIT_AUDIO) != 0)
            throw Error(std::string("no sound output (") + lib.getError() + ")" + sdlHint());
        int n = lib.getNumAudioDevices(0);
        for (int i = 0; i < n; ++i)
            if (const char* name = lib.getAudioDeviceName(i, 0)) names.emplace_back(name);
    }
    lib.quitSubSystem(SDL_INIT_AUDIO);
    lib.quit();
    return names;
}

void spawnPlayer(const std::string& device, int first, int last, const std::string& output) {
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
                               const_cast<char*>(output.c_str()),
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
    // Stop, pause and resume are read from a signalfd; blocked before SDL makes threads so
    // that they all inherit the mask.
    sigset_t taken;
    sigemptyset(&taken);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, PAUSE_SIGNAL, RESUME_SIGNAL}) sigaddset(&taken, sig);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    signal(SIGPIPE, SIG_IGN);

    common::UniqueFd notify(NOTIFY_FD);
    auto tell = [&](const std::string& line) {
        if (!notify) return;
        writeAll(notify.get(), line + "\n");
        notify.reset();
    };
    if (argc != 4) {
        tell("ERR the player was started wrongly");
        return 2;
    }
    common::UniqueFd signals(::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC));
    std::unique_ptr<Player> player;
    try {
        if (!signals) throw Error(std::string("cannot start the player: ") + std::strerror(errno));
        StateDir dir;
        // Held until the music is silent: the kernel's record of its holder is what says a player runs.
        common::UniqueFd lock = takePlayerLock(dir);
        dir.remove(ENDED_FILE);

        Disc disc(argv[0]);
        int first = std::atoi(argv[1]), last = std::atoi(argv[2]);
        checkRange(disc.info(), first, last);
        checkSound(disc.info(), first, last);
        player = std::make_unique<Player>(disc, playSpans(disc.info(), first, last), dir, signals.get(), argv[0]);
        player->open(argv[3]);
        player->start();
        // Sure to play once the first of it is queued; the rest is read while it plays.
        player->fill(START_BYTES, START_BUDGET_MS);
        player->unpause();
        tell("OK");
        player->fill(AHEAD_BYTES, START_BUDGET_MS);
        player->run();
        // Gone from the state as soon as the music is silent; closing the sound output
        // (tens of milliseconds) is no one's wait.
        player->silence();
        dir.remove(STATUS_FILE);
        lock.reset();
        player->close();
        player.reset();
    } catch (const std::exception& e) {
        if (player) player->silence();
        tell(std::string("ERR ") + e.what());
        player.reset();
        quitSdl();
        return 1;
    }
    quitSdl();
    return 0;
}

}  // namespace trkplay
