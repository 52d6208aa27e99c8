// trkplay as the front end runs it: a separate program, with its output captured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "tests/trkplay/image.h"

using namespace trkplay::test;
using namespace std::chrono_literals;

namespace {

struct Result {
    int status = -1;  // exit status, or -1 if it did not end
    std::string out, err;
    bool hung = false;  // its output pipes were still open at the deadline
};

// Runs trkplay with extra environment; reads both pipes to EOF.
Result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        std::chrono::milliseconds deadline = 20s) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        std::string key = s.substr(0, s.find('='));
        if (!env.count(key)) envs.push_back(s);
    }
    for (const auto& [k, v] : env)
        if (v != "<unset>") envs.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bin = TRKPLAY_BIN;
    std::vector<std::string> a = args;
    argv.push_back(bin.data());
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(bin.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Result r;
    auto end = std::chrono::steady_clock::now() + deadline;
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.hung = true;
            break;
        }
        if (poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(p[i].fd);
                p[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& q : p)
        if (q.fd >= 0) close(q.fd);
    int st = 0;
    if (r.hung) kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    if (!r.hung && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        v.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

void expectScreenSafe(const std::string& text) {
    for (const auto& l : lines(text)) {
        EXPECT_LE(l.size(), 80u) << l;
        for (char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "non-printable in: " << l;
    }
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    if (s.empty()) return false;
    size_t paren = s.rfind(')');
    return paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] != 'Z';
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = makeTempDir();
        images = makeTempDir();
        sound = runtime + "/sound.raw";
        env = {{"XDG_RUNTIME_DIR", runtime}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound}};
    }
    void TearDown() override {
        run({"stop"}, env);  // never leave a player behind
        removeTree(runtime);
        removeTree(images);
    }

    std::string image(const std::string& name, const ImageLayout& layout) {
        std::string cue = writeImage(images, name, layout);
        env["TRKPLAY_DEVICE"] = cue;
        return cue;
    }

    std::string lockPath() const { return runtime + "/trkplay/player.lock"; }

    // The pid in the lock file if a process holds the lock.
    pid_t player() const {
        int fd = ::open(lockPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        pid_t pid = 0;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char buf[32] = {};
            if (pread(fd, buf, sizeof buf - 1, 0) > 0) pid = std::atoi(buf);
            if (pid == 0) pid = -1;
        }
        close(fd);
        return pid;
    }

    bool waitForEnd(std::chrono::milliseconds limit) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (player() != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // What reached the sound output must be SDL's silence, then exactly
    // `expected` (or, if `prefix`, a start of it), then silence.
    void expectSound(const std::vector<uint8_t>& expected, bool prefix) {
        std::vector<uint8_t> got = readFile(sound);
        size_t lead = 0;
        while (lead < got.size() && got[lead] == 0) ++lead;
        size_t music = 0;
        while (lead + music < got.size() && got[lead + music] != 0) ++music;
        EXPECT_EQ(lead % 4, 0u) << "music not on a sample frame";
        if (prefix) {
            ASSERT_GT(music, 0u) << "no music reached the sound output";
            ASSERT_LE(music, expected.size());
        } else {
            ASSERT_EQ(music, expected.size()) << "of " << got.size() << " bytes, " << lead << " silence first";
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(music),
                               got.begin() + static_cast<ptrdiff_t>(lead)));
        for (size_t i = lead + music; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0) << "sound after the music ended, at byte " << i;
    }

    std::string runtime, images, sound;
    std::map<std::string, std::string> env;
};

ImageLayout shortDisc() {
    ImageLayout s;
    s.catalog = "4006381333931";
    s.title = "Test Disc";
    s.performer = "Tester";
    // 0.4 s, a data track, 0.33 s after a 10-sector pregap, 0.27 s.
    s.tracks = {{true, 30, 0, "First", "Alpha"}, {false, 20, 0, "", ""}, {true, 25, 10, "Third", "Gamma"},
                {true, 20, 0, "Fourth", ""}};
    return s;
}

ImageLayout longDisc() {
    ImageLayout s;
    s.tracks = {{true, 75 * 30, 0, "Long", ""}, {true, 75 * 30, 0, "Longer", ""}};
    return s;
}

TEST_F(Cli, IndexListsTracksTotalAndNothingPlaying) {
    image("short", shortDisc());
    Result r = run({"index"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectScreenSafe(r.out);
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 10u) << r.out;
    EXPECT_EQ(l[1], "Title: Test Disc / Tester");
    EXPECT_EQ(l[2], "Track  Type   Start     Length  Title / Performer");
    EXPECT_EQ(l[3], "File: short.bin");
    EXPECT_EQ(l[4], "    1  audio  00:02:00  00:00   First / Alpha");
    EXPECT_EQ(l[5], "    2  data   00:02:30  00:00");
    EXPECT_EQ(l[6], "    3  audio  00:02:60  00:00   Third / Gamma");
    EXPECT_EQ(l[7], "    4  audio  00:03:10  00:00   Fourth");
    EXPECT_EQ(l[8], "Total time 00:01, 4 tracks (3 audio)");
    EXPECT_EQ(l[9], "Nothing is playing.");
}

TEST_F(Cli, CatalogNumberOrNone) {
    image("with", shortDisc());
    Result r = run({"upc"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Catalog number (UPC/EAN): 4006381333931\n");
    ImageLayout bare;
    bare.tracks = {{true, 10, 0, "", ""}};
    image("without", bare);
    r = run({"upc"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "This disc has no catalog number (UPC/EAN).\n");
}

TEST_F(Cli, BadRequestsNameTheProblemAndShowUsage) {
    image("short", shortDisc());
    struct {
        std::vector<std::string> args;
        int status;
        const char* problem;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"eject"}, 2, "unknown command 'eject'"},
        {{"two"}, 2, "unknown command 'two'"},
        {{"1x"}, 2, "'1x' is not a track number"},
        {{"5"}, 2, "there is no track 5 (this disc has tracks 1 to 4)"},
        {{"0"}, 2, "no track 0"},
        {{"2"}, 2, "track 2 is a data track"},
        {{"4", "3"}, 2, "first track 4 comes after last track 3"},
        {{"1", "2", "3"}, 2, "too many arguments"},
        {{"--analog", "1"}, 2, "--analog needs a real drive"},
        {{"--quiet"}, 2, "unknown option '--quiet'"},
    };
    for (const auto& c : cases) {
        Result r = run(c.args, env);
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        auto l = lines(r.err);
        ASSERT_EQ(l.size(), 2u) << r.err;
        EXPECT_EQ(l[0].rfind("trkplay: ", 0), 0u);
        EXPECT_NE(l[0].find(c.problem), std::string::npos) << l[0];
        EXPECT_EQ(l[1].rfind("usage: trkplay", 0), 0u);
        expectScreenSafe(r.err);
        EXPECT_EQ(player(), 0) << "a player started after an error";
    }
}

TEST_F(Cli, HelpAndVersion) {
    Result h = run({"--help"}, env);
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("TRKPLAY_DEVICE"), std::string::npos);
    expectScreenSafe(h.out);
    Result v = run({"--version"}, env);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("trkplay ", 0), 0u);
}

TEST_F(Cli, DiscsThatCannotBeUsed) {
    ImageLayout s = shortDisc();
    std::string nobin = writeImage(images, "nobin", s);
    std::remove((images + "/nobin.bin").c_str());
    std::ofstream(images + "/broken.cue") << "FILE\nTRACK banana\n";
    std::ofstream(images + "/broken.bin") << std::string(2352 * 4, 'x');
    struct {
        std::string device;
        const char* problem;
    } cases[] = {
        {nobin, "nobin.cue:4: FILE \"nobin.bin\": no such file"},
        {images + "/broken.cue", "broken.cue:1: FILE: no file name"},
        {images + "/nowhere.cue", "TRKPLAY_DEVICE"},
        {"/dev/no-such-drive", "TRKPLAY_DEVICE"},
    };
    for (const auto& c : cases) {
        env["TRKPLAY_DEVICE"] = c.device;
        for (const char* cmd : {"index", "1"}) {
            Result r = run({cmd}, env);
            SCOPED_TRACE(c.device + " " + cmd);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
            expectScreenSafe(r.err);
        }
    }
}

TEST_F(Cli, NoDriveSaysHowToNameOne) {
    for (const char* d : {"/dev/sr0", "/dev/cdrom"})
        if (access(d, F_OK) == 0) GTEST_SKIP() << "this machine has a drive";
    env["TRKPLAY_DEVICE"] = "<unset>";
    Result r = run({"index"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("TRKPLAY_DEVICE"), std::string::npos) << r.err;
    expectScreenSafe(r.err);
}

TEST_F(Cli, StopWithNothingPlayingIsFine) {
    Result r = run({"stop"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nothing was playing.\n");
}

TEST_F(Cli, PlayReturnsAtOnceAndStopEndsIt) {
    image("long", longDisc());
    // A descriptor the caller leaks to trkplay must not live on in the player.
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);
    // The output is read through pipes to EOF: a player holding them would hang this.
    Result r = run({"1"}, env, 5s);
    close(leak[1]);
    pollfd p{leak[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1) << "the player holds an inherited descriptor";
    close(leak[0]);
    ASSERT_FALSE(r.hung) << "the player kept trkplay's output open";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Playing track 1 (00:30).\n");
    pid_t pid = player();
    ASSERT_GT(pid, 0);
    EXPECT_NE(getsid(pid), getsid(0)) << "player still in the caller's session";

    std::this_thread::sleep_for(2000ms);
    Result idx = run({"index"}, env);
    bool one = idx.out.find("Now playing: track 1, 00:01 into it") != std::string::npos;
    bool two = idx.out.find("Now playing: track 1, 00:02 into it") != std::string::npos;
    EXPECT_TRUE(one || two) << idx.out;

    Result s = run({"stop"}, env);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "Stopped.\n");
    EXPECT_EQ(player(), 0);
    EXPECT_FALSE(alive(pid));
    struct stat before {};
    ASSERT_EQ(stat(sound.c_str(), &before), 0);
    std::this_thread::sleep_for(300ms);
    struct stat after {};
    ASSERT_EQ(stat(sound.c_str(), &after), 0);
    EXPECT_EQ(before.st_size, after.st_size) << "sound went on after stop";
    expectSound(imageBytes(0, 75 * 30), true);
    EXPECT_EQ(run({"index"}, env).out.find("Now playing"), std::string::npos);
}

TEST_F(Cli, APlayReplacesAPlay) {
    image("long", longDisc());
    ASSERT_EQ(run({"1"}, env).status, 0);
    pid_t first = player();
    ASSERT_GT(first, 0);
    Result r = run({"2"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    pid_t second = player();
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(alive(first)) << "the old player is still there";
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(run({"index"}, env).out.find("Now playing: track 2"), std::string::npos);
    // Only track 2's samples after the restart.
    ASSERT_EQ(run({"stop"}, env).status, 0);
    expectSound(imageBytes(75 * 30, 75 * 60), true);
}

TEST_F(Cli, SamplesReachTheSoundOutputUnchanged) {
    image("short", shortDisc());
    // Sectors: 1 = [0,30), 2 = data [30,50), 3 = pregap [50,60) + [60,85), 4 = [85,105).
    struct {
        std::vector<std::string> args;
        std::vector<std::pair<int32_t, int32_t>> spans;
    } cases[] = {
        {{"1"}, {{0, 30}}},
        {{"3"}, {{60, 85}}},
        {{"3", "4"}, {{60, 105}}},
        {{"all"}, {{0, 30}, {60, 105}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::remove(sound.c_str());
        Result r = run(c.args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(waitForEnd(10s)) << "the player did not end by itself";
        std::vector<uint8_t> expected;
        for (auto [b, e] : c.spans) {
            auto part = imageBytes(b, e);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        expectSound(expected, false);
    }
}

TEST_F(Cli, StaleStateIsClearedAndHarmless) {
    image("short", shortDisc());
    // A killed player left its lock file and status; its pid now belongs to
    // some other process of ours, which must not be touched.
    pid_t bystander = fork();
    if (bystander == 0) {
        pause();
        _exit(0);
    }
    std::string dir = runtime + "/trkplay";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(lockPath()) << bystander << "\n";
    std::ofstream(dir + "/status") << "3 500\n";

    Result idx = run({"index"}, env);
    EXPECT_EQ(idx.status, 0);
    EXPECT_NE(idx.out.find("Nothing is playing."), std::string::npos) << idx.out;
    Result s = run({"stop"}, env);
    EXPECT_EQ(s.out, "Nothing was playing.\n");
    EXPECT_TRUE(alive(bystander));
    EXPECT_NE(access((dir + "/status").c_str(), F_OK), 0) << "stale status kept";

    Result p = run({"1"}, env);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(waitForEnd(10s));
    EXPECT_TRUE(alive(bystander));
    kill(bystander, SIGKILL);
    waitpid(bystander, nullptr, 0);
}

TEST_F(Cli, StopKillsAPlayerThatWillNotListen) {
    std::string dir = runtime + "/trkplay";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t stubborn = fork();
    if (stubborn == 0) {
        signal(SIGTERM, SIG_IGN);
        int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        std::string pid = std::to_string(getpid()) + "\n";
        if (write(fd, pid.data(), pid.size()) < 0) _exit(1);
        if (write(ready[1], "x", 1) < 0) _exit(1);
        for (;;) pause();
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    Result s = run({"stop"}, env);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "Stopped.\n");
    int st = 0;
    ASSERT_EQ(waitpid(stubborn, &st, 0), stubborn);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
}

TEST_F(Cli, NoSoundOutputIsReportedByTrkplayItself) {
    image("short", shortDisc());
    env["SDL_AUDIODRIVER"] = "no-such-driver";
    Result r = run({"1"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("SDL_AUDIODRIVER"), std::string::npos) << r.err;
    expectScreenSafe(r.err);
    EXPECT_EQ(player(), 0);
}

}  // namespace
